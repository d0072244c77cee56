// The wrappers of RenderToTQVBitmap, the copy-with-alpha StretchRectTo and the drawing onto a
// platform canvas.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "geometry/resample.h"
#include "platform/core/canvas.h"
#include "platform/core/platform_bitmap.h"
#include "raster/bitmap.h"

// Forwards to RenderToTQVBitmap with no caller-supplied scanline list, lookup tables or update
// rectangle, no solid background and FreeTables set, so callers choose only geometry, alpha,
// transparency, filter, operation and opacity.
void TQVBitmap::RenderToTQVBitmapEx(TQVBitmap* Dest, int32_t xDst, int32_t yDst, int32_t dxDst,
                                    int32_t dyDst, int32_t xSrc, int32_t ySrc, int32_t dxSrc,
                                    int32_t dySrc, bool EnableAlpha, int32_t Transparency,
                                    TResampleFilter Filter, TQVRenderOperation RenderOperation,
                                    double Opacity) {
  RenderToTQVBitmap(Dest, nullptr, nullptr, nullptr, nullptr, xDst, yDst, dxDst, dyDst, xSrc, ySrc,
                    dxSrc, dySrc, EnableAlpha, false, Transparency, Filter, true, RenderOperation,
                    Opacity);
}

// Draws the whole bitmap at (x, y) unscaled, with alpha enabled, Transparency 255, no filter,
// normal operation and opacity 1.
void TQVBitmap::DrawToTQVBitmap(TQVBitmap* Dest, int32_t x, int32_t y) {
  RenderToTQVBitmapEx(Dest, x, y, Width(), Height(), 0, 0, Width(), Height(), true, 255, rfNone,
                      qvlNormal, 1);
}

void TQVBitmap::DrawToTQVBitmap(TQVBitmap* Dest, int32_t x, int32_t y, const TRect& SrcRect) {
  // Clips the source rectangle to the bitmap's right and bottom edges; e.g. width 100,
  // SrcRect.Left 80 and SrcRect.Width() 50 give w = 20, and the destination takes the same clipped
  // size so nothing is stretched.
  const int32_t w = std::min(SrcRect.Width(), Width() - SrcRect.Left);
  const int32_t h = std::min(SrcRect.Height(), Height() - SrcRect.Top);
  if (w <= 0 || h <= 0) return;
  RenderToTQVBitmapEx(Dest, x, y, w, h, SrcRect.Left, SrcRect.Top, w, h, true, 255, rfNone,
                      qvlNormal, 1);
}

void TQVBitmap::DrawToTQVBitmap(TQVBitmap* Dest, const TRect& DestRect, const TRect& SrcRect,
                                TResampleFilter Filter) {
  // Only the source is clipped here; the destination keeps DestRect's size, so a clipped source is
  // stretched over the whole DestRect by the chosen filter.
  const int32_t w = std::min(SrcRect.Width(), Width() - SrcRect.Left);
  const int32_t h = std::min(SrcRect.Height(), Height() - SrcRect.Top);
  if (w <= 0 || h <= 0 || DestRect.Width() <= 0 || DestRect.Height() <= 0) return;
  RenderToTQVBitmapEx(Dest, DestRect.Left, DestRect.Top, DestRect.Width(), DestRect.Height(),
                      SrcRect.Left, SrcRect.Top, w, h, true, 255, Filter, qvlNormal, 1);
}

void TQVBitmap::RenderToTBitmap(TPlatformBitmap* ABitmap, std::vector<uint8_t*>* ABitmapScanline,
                                std::vector<int32_t>* XLUT, std::vector<int32_t>* YLUT,
                                const TRect* UpdRect, int32_t xDst, int32_t yDst, int32_t dxDst,
                                int32_t dyDst, int32_t xSrc, int32_t ySrc, int32_t dxSrc,
                                int32_t dySrc, bool EnableAlpha, bool SolidBackground,
                                int32_t Transparency, TResampleFilter Filter, bool FreeTables,
                                TQVRenderOperation RenderOperation, double Opacity) {
  // An absent or empty platform bitmap draws nothing; otherwise a TQVBitmap laid over it for this
  // call receives the render with every parameter passed through.
  if (ABitmap == nullptr || ABitmap->Empty()) return;
  TQVBitmap wrapper;
  wrapper.EncapsulateTBitmap(ABitmap, false);
  RenderToTQVBitmap(&wrapper, ABitmapScanline, XLUT, YLUT, UpdRect, xDst, yDst, dxDst, dyDst, xSrc,
                    ySrc, dxSrc, dySrc, EnableAlpha, SolidBackground, Transparency, Filter,
                    FreeTables, RenderOperation, Opacity);
}

// Copies a rectangle of this bitmap into a qv24RGB Dest and writes Dest's alpha from this bitmap's
// alpha, or a uniform value, scaled by Transparency and Opacity; colours are overwritten, not
// blended.
void TQVBitmap::StretchRectTo(TQVBitmap* Dest, int32_t xDst, int32_t yDst, int32_t dxDst,
                              int32_t dyDst, int32_t xSrc, int32_t ySrc, int32_t dxSrc,
                              int32_t dySrc, TResampleFilter Filter, int32_t Transparency,
                              double Opacity) {
  if (Dest == nullptr || Dest == this || Dest->PixelFormat() != qv24RGB || Dest->IsEmpty() || IsEmpty()) return;
  if (dxDst <= 0 || dyDst <= 0 || dxSrc <= 0 || dySrc <= 0) return;
  // The source origin is clamped inside the bitmap and the extent cut to what remains, so the row
  // and column lookups below stay in range.
  xSrc = Clamp(xSrc, 0, Width() - 1);
  ySrc = Clamp(ySrc, 0, Height() - 1);
  dxSrc = std::min(dxSrc, Width() - xSrc);
  dySrc = std::min(dySrc, Height() - ySrc);
  // With a filter and a real size change, the rectangle is resampled to exactly dxDst by dyDst,
  // and the recursive call with rfNone then maps one to one because its source and destination
  // sizes match.
  if (Filter != rfNone && (dxSrc != dxDst || dySrc != dyDst)) {
    // Resample the source rectangle to the destination size, then copy it one to one.
    TQVBitmap part(this, Rect(xSrc, ySrc, xSrc + dxSrc - 1, ySrc + dySrc - 1));
    TQVBitmap scaled;
    // qv1g is resampled as qv24RGB; a qv8p copy needs the palette before resampling.
    const TQVPixelFormat format = part.PixelFormat() == qv1g ? qv24RGB : part.PixelFormat();
    if (part.IsEmpty() || !scaled.Allocate(dxDst, dyDst, format)) return;
    if (format == qv8p) part.CopyPaletteTo(&scaled);
    _QVResampleQVBitmap(&part, &scaled, Filter);
    scaled.StretchRectTo(Dest, xDst, yDst, dxDst, dyDst, 0, 0, dxDst, dyDst, rfNone, Transparency, Opacity);
    return;
  }
  // Source step per destination pixel in 14-bit fixed point; e.g. dxSrc 100 and dxDst 200 give
  // zx16 = 8192, so destination offset 3 maps to (3 * 8192) >> 14 = 1 column past xSrc.
  const int64_t zx16 = Trunc(static_cast<double>(dxSrc) / dxDst * 16384);
  const int64_t zy16 = Trunc(static_cast<double>(dySrc) / dyDst * 16384);
  // The destination rectangle is clipped to Dest with the sum taken in 64 bits so xDst + dxDst
  // cannot overflow; a negative xDst starts the copy at column 0 while the mapping still counts
  // from xDst.
  const int32_t x0 = std::max(xDst, 0), x1 = std::min<int64_t>(int64_t{xDst} + dxDst, Dest->Width()) - 1;
  const int32_t y0 = std::max(yDst, 0), y1 = std::min<int64_t>(int64_t{yDst} + dyDst, Dest->Height()) - 1;
  if (x1 < x0 || y1 < y0) return;
  std::vector<int32_t> cols(static_cast<size_t>(x1 - x0 + 1));
  // The column table is computed once and shared by every row; min keeps the last column inside
  // the source.
  for (int32_t x = x0; x <= x1; ++x)
    cols[x - x0] = static_cast<int32_t>(std::min<int64_t>(xSrc + (((x - xDst) * zx16) >> 14), Width() - 1));
  TQVBitmap* alpha = AlphaChannelOpt();
  // Source alpha is read only when it has exactly the bitmap's size; otherwise each destination
  // alpha byte gets the uniform value.
  const bool useAlpha = alpha != nullptr && alpha->Width() == Width() && alpha->Height() == Height();
  TQVBitmap* destAlpha = Dest->AlphaChannel();
  const int32_t tr = Clamp(Transparency, 0, 255);
  const double op = Clamp(Opacity, 0.0, 1.0);
  uint8_t alphaOf[256];
  // Destination alpha is opacity times the smaller of Transparency and source alpha, truncated;
  // e.g. opacity 0.5 and Transparency 200 give 100 for source alpha 255 and 30 for source alpha
  // 60.
  for (int32_t a = 0; a < 256; ++a) alphaOf[a] = static_cast<uint8_t>(Trunc(op * std::min(tr, a)));
  const uint8_t uniform = static_cast<uint8_t>(Trunc(op * tr));
  const TQVPixelFormat format = PixelFormat();
  for (int32_t y = y0; y <= y1; ++y) {
    const int32_t sy = static_cast<int32_t>(std::min<int64_t>(ySrc + (((y - yDst) * zy16) >> 14), Height() - 1));
    uint8_t* d = static_cast<uint8_t*>(Dest->Scanline(y));
    if (format == qv24RGB) {
      const uint8_t* s = static_cast<const uint8_t*>(Scanline(sy));
      for (int32_t x = x0; x <= x1; ++x) std::memcpy(d + 3 * x, s + 3 * cols[x - x0], 3);
    } else {
      // Other formats (a qv1g source expands to black and white) through Pixels.
      for (int32_t x = x0; x <= x1; ++x) {
        const TRGB p = Pixels(cols[x - x0], sy);
        std::memcpy(d + 3 * x, &p, 3);
      }
    }
    uint8_t* da = static_cast<uint8_t*>(destAlpha->Scanline(y));
    if (useAlpha) {
      const uint8_t* sa = static_cast<const uint8_t*>(alpha->Scanline(sy));
      for (int32_t x = x0; x <= x1; ++x) da[x] = alphaOf[sa[cols[x - x0]]];
    } else {
      std::memset(da + x0, uniform, static_cast<size_t>(x1 - x0 + 1));
    }
  }
  // Alpha is synced and Dest notified only after all rows are written.
  destAlpha->SyncFull();
  Dest->Changed();
}

// Optionally resamples the whole picture once, then per strip renders rows into a black qv24RGB
// bitmap, copies them into a 24-bit platform bitmap with gamma applied and draws that at the
// strip's offset.
void TQVBitmap::RenderToCanvas(TCanvas* DestCanvas, int32_t xDst, int32_t yDst, int32_t dxDst,
                               int32_t dyDst, TResampleFilter Filter, double Gamma) {
  if (DestCanvas == nullptr || IsEmpty() || dxDst <= 0 || dyDst <= 0) return;
  uint8_t gamma[256];
  const bool applyGamma = Gamma > 0 && Gamma != 1;
  // Table out = round((i / 255)^(1 / Gamma) * 255); e.g. Gamma 2 maps 64 to 128. It is applied
  // only when Gamma is positive and not 1.
  for (int32_t i = 0; i < 256; ++i)
    gamma[i] = static_cast<uint8_t>(Clamp<int64_t>(Round(std::pow(i / 255.0, 1 / Gamma) * 255), 0, 255));
  // Strips of bounded height keep the temporary bitmaps small for large outputs.
  const int32_t strip = std::max(1, std::min(dyDst, static_cast<int32_t>((int64_t{16} << 20) / (int64_t{dxDst} * 3 + 4))));
  TQVBitmap scaled;
  // Resampling is done once for the whole picture rather than per strip, and the copy takes this
  // bitmap's display adjustments so it renders the same way.
  if (Filter != rfNone && (dxDst != Width() || dyDst != Height())) {
    const TQVPixelFormat format = PixelFormat() == qv1g ? qv24RGB : PixelFormat();
    if (!scaled.Allocate(dxDst, dyDst, format)) return;
    if (format == qv8p) CopyPaletteTo(&scaled);
    _QVResampleQVBitmap(this, &scaled, Filter);
    scaled.CopyAdjustmentsFrom(*this);
  }
  // scaled stays empty when no resampling happened, so the original is drawn.
  TQVBitmap* source = scaled.IsEmpty() ? this : &scaled;
  for (int32_t top = 0; top < dyDst; top += strip) {
    const int32_t rows = std::min(strip, dyDst - top);
    TQVBitmap part;
    if (!part.Allocate(dxDst, rows, qv24RGB)) return;
    part.Fill(0.0);
    // zy is 1 for the resampled copy, whose height equals dyDst; for the original, height 50 and
    // dyDst 100 give zy 0.5, so output row 7 reads source row 3.
    const double zy = static_cast<double>(source->Height()) / dyDst;
    // Nearest pixel (or one to one from the resampled copy), row by row so the vertical
    // mapping stays that of the whole picture.
    for (int32_t r = 0; r < rows; ++r) {
      const int32_t sy = std::min<int32_t>(static_cast<int32_t>(Trunc((top + r) * zy)), source->Height() - 1);
      // Each output row is one call mapping the whole source row onto dxDst pixels with alpha off,
      // leaving horizontal scaling to RenderToTQVBitmap.
      source->RenderToTQVBitmap(&part, nullptr, nullptr, nullptr, nullptr, 0, r, dxDst, 1, 0, sy,
                                source->Width(), 1, false, false, 255, rfNone, true, qvlNormal, 1);
    }
    TPlatformBitmap platform;
    platform.SetPixelFormat(pf24bit);
    platform.SetSize(dxDst, rows);
    for (int32_t r = 0; r < rows; ++r) {
      uint8_t* d = platform.ScanLine(r);
      std::memcpy(d, part.Scanline(r), static_cast<size_t>(dxDst) * 3);
      if (applyGamma)
        for (int32_t k = 0; k < dxDst * 3; ++k) d[k] = gamma[d[k]];
    }
    // Each strip lands top rows below yDst, so the strips join into one picture.
    DestCanvas->Draw(xDst, yDst + top, &platform);
  }
}

void TQVBitmap::DrawToCanvas(TCanvas* DestCanvas, int32_t x, int32_t y) {
  // Gamma 1 turns gamma correction off and rfNone skips resampling.
  RenderToCanvas(DestCanvas, x, y, Width(), Height(), rfNone, 1);
}
