// RenderToTQVBitmap: clipping, the filtered road through the resampler, lookup tables and
// the dispatch to the renderer family (render_rows.cpp).
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "geometry/resample.h"
#include "raster/bitmap.h"
#include "render/render_rows.h"

namespace {

// Restores the source's data-access mode on every exit.
struct TAccessGuard {
  TQVBitmap* bitmap;
  TQVDataAccess saved;
  // Forces read-only access while rendering; the destructor puts the saved mode back on every
  // return and on exceptions.
  explicit TAccessGuard(TQVBitmap* b) : bitmap(b), saved(b->Access) { b->Access = {qvdRead}; }
  ~TAccessGuard() { bitmap->Access = saved; }
};

// Copies the rectangle (x, y, w, h) of `source` (clipped to it) into `dest` in the source's
// format; rows of virtual sources are asked for one by one.
bool CopySourceRect(TQVBitmap* source, TQVBitmap* dest, int32_t x, int32_t y, int32_t w, int32_t h) {
  const TQVPixelFormat format = source->PixelFormat();
  if (!dest->Allocate(w, h, format)) return false;
  if (format == qv8p) source->CopyPaletteTo(dest);
  // A 1-bit pixel is no whole byte (BitCount/8 is 0), so non-virtual 1-bit sources are copied by
  // CopyRectTo.
  if (format == qv1g && !source->IsVirtual()) {
    source->CopyRectTo(dest, x, y, 0, 0, w, h);
    return true;
  }
  const int64_t pixelBytes = source->BitCount() / 8;
  for (int32_t r = 0; r < h; ++r) {
    // A virtual segment already starts at column x; a real row starts at column 0 and is offset
    // below.
    const uint8_t* s = static_cast<const uint8_t*>(source->IsVirtual() ? source->GetSegment(y + r, x, w)
                                                                       : source->Scanline(y + r));
    if (!source->IsVirtual()) s += x * pixelBytes;
    std::memcpy(dest->Scanline(r), s, static_cast<size_t>(w * pixelBytes));
  }
  return true;
}

}  // namespace

void TQVBitmap::RenderToTQVBitmap(TQVBitmap* ABitmap, std::vector<uint8_t*>* ABitmapScanline,
                                  std::vector<int32_t>* XLUT, std::vector<int32_t>* YLUT,
                                  const TRect* UpdRect, int32_t xDst, int32_t yDst, int32_t dxDst,
                                  int32_t dyDst, int32_t xSrc, int32_t ySrc, int32_t dxSrc,
                                  int32_t dySrc, bool EnableAlpha, bool SolidBackground,
                                  int32_t Transparency, TResampleFilter Filter, bool FreeTables,
                                  TQVRenderOperation RenderOperation, double Opacity) {
  // The destination must be a separate, non-empty 24-bit RGB bitmap.
  if (ABitmap == nullptr || ABitmap == this || ABitmap->PixelFormat() != qv24RGB || ABitmap->IsEmpty()) return;
  // A virtual source may have no storage of its own and still render.
  if (IsEmpty() && !IsVirtual()) return;
  const int32_t W = ABitmap->Width(), H = ABitmap->Height();
  const int32_t srcW = Width(), srcH = Height();
  if (srcW <= 0 || srcH <= 0) return;
  // Negative sizes draw nothing, like empty ones.
  if (dxDst <= 0 || dyDst <= 0 || dxSrc <= 0 || dySrc <= 0) return;
  if (yDst > H - 1 || xDst > W - 1) return;
  TAccessGuard access(this);

  // Source pixels per destination pixel: dxSrc 200 over dxDst 100 gives zx 2.
  const double zy = static_cast<double>(dySrc) / dyDst;
  const double zx = static_cast<double>(dxSrc) / dxDst;
  // 64-bit intermediates: far-off rectangles must not overflow.
  int64_t yd = yDst, xd = xDst, dyd = dyDst, dxd = dxDst, ys = ySrc, xs = xSrc, dys = dySrc, dxs = dxSrc;
  // Clipping k destination rows above the top drops about k*zy source rows: yDst -10 with zy 2
  // moves ys by 20, shortens dys by 20 and dyd by 10.
  if (yd < 0) {
    const int64_t k = -yd, m = Round(k * zy);
    ys += m; dys -= m; dyd -= k; yd = 0;
  }
  if (xd < 0) {
    const int64_t k = -xd, m = Round(k * zx);
    xs += m; dxs -= m; dxd -= k; xd = 0;
  }
  // Overhang past the bottom shrinks both sides: H 100, yd 90, dyd 20 and zy 0.5 cut dys by 5 and
  // set dyd to 10.
  if (yd + dyd > H) {
    dys -= Trunc((yd + dyd - H) * zy);
    dyd = H - yd;
  }
  if (xd + dxd > W) {
    dxs -= Trunc((xd + dxd - W) * zx);
    dxd = W - xd;
  }
  // A source rectangle lying wholly outside the source shows none of it.
  if (xs >= srcW || ys >= srcH || xs + dxs <= 0 || ys + dys <= 0) return;
  // After the clipping above the values fit; clamping keeps them in int32 and within the bitmaps.
  const int32_t xDst1 = static_cast<int32_t>(Clamp<int64_t>(xd, 0, W - 1));
  const int32_t yDst1 = static_cast<int32_t>(Clamp<int64_t>(yd, 0, H - 1));
  const int32_t dxDst1 = static_cast<int32_t>(Clamp<int64_t>(dxd, 0, W));
  const int32_t dyDst1 = static_cast<int32_t>(Clamp<int64_t>(dyd, 0, H));
  const int32_t xSrc1 = static_cast<int32_t>(Clamp<int64_t>(xs, 0, srcW - 1));
  const int32_t ySrc1 = static_cast<int32_t>(Clamp<int64_t>(ys, 0, srcH - 1));
  const int32_t w = static_cast<int32_t>(Clamp<int64_t>(dxs, 0, srcW));
  const int32_t h = static_cast<int32_t>(Clamp<int64_t>(dys, 0, srcH));
  if (dxDst1 == 0 || dyDst1 == 0 || w == 0 || h == 0) return;

  const bool alphaPresent = HasAlphaChannel();
  // The resampling road is taken only when a filter is set and the size changes.
  if (Filter != rfNone && (dxDst1 != w || dyDst1 != h)) {
    // Filtered: resample the visible source rectangle, then draw it one to one.
    const int32_t cw = std::min(w, srcW - xSrc1), ch = std::min(h, srcH - ySrc1);
    TQVBitmap scaled;
    try {
      const bool alpha = EnableAlpha && alphaPresent;
      // The dedicated 1-bit subsampler is used only when a 1-bit source is not enlarged
      // horizontally, has no alpha in use and no projection filter is set; every other case copies
      // the visible part and resamples it.
      if (w < dxDst1 || PixelFormat() != qv1g || alpha || Filter == rfProjectBW || Filter == rfProjectWB) {
        TQVBitmap part;
        if (!CopySourceRect(this, &part, xSrc1, ySrc1, cw, ch)) return;
        TQVBitmap* sourceAlpha = AlphaChannelOpt();
        // The alpha part is copied only when the alpha plane matches the source size.
        if (alpha && sourceAlpha->Width() == srcW && sourceAlpha->Height() == srcH) {
          TQVBitmap* partAlpha = part.AlphaChannel();
          CopySourceRect(sourceAlpha, partAlpha, xSrc1, ySrc1, cw, ch);
          partAlpha->SetIsAlpha(true);
          partAlpha->SetFull(sourceAlpha->Full());
        }
        // 1-bit parts are resampled into 24-bit RGB, except with projection filters, which keep
        // the part's own format.
        const TQVPixelFormat target = (part.PixelFormat() == qv1g && Filter != rfProjectBW && Filter != rfProjectWB)
                                          ? qv24RGB : part.PixelFormat();
        if (!scaled.Allocate(dxDst1, dyDst1, target)) return;
        if (target == qv8p) part.CopyPaletteTo(&scaled);
        _QVResampleQVBitmap(&part, &scaled, Filter);
      } else {
        if (!scaled.Allocate(dxDst1, dyDst1, qv24RGB)) return;
        _SubResample1bitFilteredEx(this, &scaled, xSrc1, ySrc1, xSrc1 + cw - 1, ySrc1 + ch - 1);
      }
    } catch (const std::exception&) {
      // A failed resample draws nothing but still marks the destination changed.
      ABitmap->Changed();
      return;
    }
    scaled.CopyAdjustmentsFrom(*this);
    // The recursive call has equal sizes and rfNone, so it takes the unfiltered road; its tables
    // are its own and freed.
    scaled.RenderToTQVBitmap(ABitmap, ABitmapScanline, nullptr, nullptr, UpdRect, xDst1, yDst1,
                             scaled.Width(), scaled.Height(), 0, 0, scaled.Width(), scaled.Height(),
                             EnableAlpha, SolidBackground, Transparency, rfNone, true,
                             RenderOperation, Opacity);
    return;
  }

  // Destination row table: the caller's when it still fits the destination.
  std::vector<uint8_t*> ownRows;
  std::vector<uint8_t*>* rows = ABitmapScanline;
  // A caller's table sized for another height is refilled in place, so the caller can reuse it
  // next time.
  if (rows == nullptr || static_cast<int32_t>(rows->size()) != H) {
    if (rows == nullptr) rows = &ownRows;
    rows->resize(static_cast<size_t>(H));
    for (int32_t y = 0; y < H; ++y) (*rows)[static_cast<size_t>(y)] = static_cast<uint8_t*>(ABitmap->Scanline(y));
  }

  // The drawn area, inside the destination and the update rectangle (inclusive).
  const TRect upd = UpdRect ? *UpdRect : Rect(-2147483646, -2147483646, 2147483646, 2147483646);
  int32_t x0 = std::max(xDst1, upd.Left), y0 = std::max(yDst1, upd.Top);
  int32_t x1 = std::min({xDst1 + dxDst1 - 1, W - 1, upd.Right});
  int32_t y1 = std::min({yDst1 + dyDst1 - 1, H - 1, upd.Bottom});
  x0 = Clamp(x0, 0, W - 1);
  y0 = Clamp(y0, 0, H - 1);
  // The ends may clamp to -1 so that an empty range shows as x1 < x0 below.
  x1 = Clamp(x1, -1, W - 1);
  y1 = Clamp(y1, -1, H - 1);
  const bool callerX = XLUT != nullptr && !XLUT->empty();
  const bool callerY = YLUT != nullptr && !YLUT->empty();
  // A caller's table entry k belongs to column x0 + k (row y0 + k); entries past its end
  // or at or past the source size drop their columns (rows).
  if (callerX) {
    int32_t last = x0 - 1;
    // With x0 5, x1 9 and XLUT {3, 7, srcW}, columns 5 and 6 map, the third entry is out of range,
    // and x1 becomes 6.
    while (last + 1 <= x1 && last + 1 - x0 < static_cast<int32_t>(XLUT->size()) &&
           (*XLUT)[static_cast<size_t>(last + 1 - x0)] < srcW && (*XLUT)[static_cast<size_t>(last + 1 - x0)] >= 0)
      ++last;
    x1 = last;
  }
  if (callerY) {
    int32_t last = y0 - 1;
    while (last + 1 <= y1 && last + 1 - y0 < static_cast<int32_t>(YLUT->size()) &&
           (*YLUT)[static_cast<size_t>(last + 1 - y0)] < srcH && (*YLUT)[static_cast<size_t>(last + 1 - y0)] >= 0)
      ++last;
    y1 = last;
  }
  if (x1 < x0 || y1 < y0) {
    ABitmap->Changed();
    return;
  }

  TQVBitmap* alpha = AlphaChannelOpt();
  const bool alphaNeeded = EnableAlpha && alpha != nullptr && !alpha->Full() &&
                           alpha->Width() == srcW && alpha->Height() == srcH;
  // One to one when each ratio is exactly 1 at a precision of 1/16384: w 1000 over dxDst1 1000
  // gives 16384.
  const bool oneToOne = Trunc(static_cast<double>(w) / dxDst1 * 16384) == 16384 &&
                        Trunc(static_cast<double>(h) / dyDst1 * 16384) == 16384;
  // The fast path copies 24-bit source rows as contiguous runs, so it needs no scaling, caller
  // tables, adjustments, blending or reads past the source.
  const bool fastPath = oneToOne && !callerX && !callerY && PixelFormat() == qv24RGB && !IsVirtual() &&
                        Transparency >= 255 && Opacity >= 1 && !alphaNeeded && !EnableChannelOffset &&
                        Contrast == 0 && RenderOperation == qvlNormal && BlackValue == 0 && WhiteValue == 0 &&
                        xSrc1 + w <= srcW && ySrc1 + h <= srcH;

  std::vector<int32_t> ownX, ownY;
  // A filled caller table is used as given; an empty one is filled and kept when FreeTables is
  // false; otherwise local tables are used.
  std::vector<int32_t>* xt = callerX ? XLUT : (XLUT != nullptr && !FreeTables ? XLUT : &ownX);
  std::vector<int32_t>* yt = callerY ? YLUT : (YLUT != nullptr && !FreeTables ? YLUT : &ownY);
  if (!callerX) {
    xt->resize(static_cast<size_t>(x1 - x0 + 1));
    for (int32_t x = x0; x <= x1; ++x)
      (*xt)[static_cast<size_t>(x - x0)] = fastPath ? x - xDst1 + xSrc1
          : static_cast<int32_t>(Clamp<int64_t>(Trunc(static_cast<Extended>(x - xDst1) * zx + xSrc1), 0, srcW - 1));
  }
  if (!callerY) {
    yt->resize(static_cast<size_t>(y1 - y0 + 1));
    for (int32_t y = y0; y <= y1; ++y)
      (*yt)[static_cast<size_t>(y - y0)] = fastPath ? y - yDst1 + ySrc1
          : static_cast<int32_t>(Clamp<int64_t>(Trunc(static_cast<Extended>(y - yDst1) * zy + ySrc1), 0, srcH - 1));
  }

  TQVRenderArea area;
  area.x0 = x0;
  area.y0 = y0;
  area.x1 = x1;
  area.y1 = y1;
  area.xlut = xt->data();
  area.ylut = yt->data();
  area.dstRows = rows->data();
  area.transparency = Clamp(Transparency, 0, 255);
  area.opacity = Opacity;
  area.alphaNeeded = alphaNeeded;
  // Blending is needed for partial transparency, opacity below 1 or an alpha plane in use.
  area.alphaMember = Transparency < 255 || Opacity < 1 || alphaNeeded;
  area.solidBackground = SolidBackground;
  area.op = RenderOperation;
  area.contiguous = fastPath;
  try {
    // An exception stops the drawing; the rows drawn before it stay.
    QVRenderAreaInBands(this, area);
  } catch (const std::exception&) {
    // What was drawn stays; the tables go with this frame.
  }
  // Only tables filled by this call are cleared; a caller's filled tables are left as they were.
  if (FreeTables) {
    if (XLUT != nullptr && !callerX) XLUT->clear();
    if (YLUT != nullptr && !callerY) YLUT->clear();
  }
  // Every path that reached the drawing marks the destination changed.
  ABitmap->Changed();
}
