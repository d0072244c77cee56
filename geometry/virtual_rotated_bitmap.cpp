/*
 * Presents a rotated view of a source bitmap, with no pixel storage of its own. Rows, segments and
 * pixels are computed on request from the rotation's tables. The view is an 8-bit grey alpha plane
 * or a 24-bit image. When the source has that same format, the direct path renders from borrowed
 * rows; any other source format is read pixel by pixel through Pixels. Every rendering entry
 * checks fReady, which is set only at the end of a complete constructor, and GetSegment renders
 * into the single row buffer fRow.
 */
#include "geometry/virtual_rotated_bitmap.h"

#include <algorithm>
#include <cstring>

#include "geometry/rotate_span.h"

TQVVirtualRotatedBitmap::TQVVirtualRotatedBitmap(TQVBitmap* source, double rotation,
                                                 TColor background, bool freeSourceOnDestroy)
    : Source(source), FreeSourceOnDestroy(freeSourceOnDestroy), Rotation(rotation) {
  // Degrees are converted to radians.
  RotationRad = static_cast<Extended>(rotation) * QV_PI / 180;
  BackgroundRGB = TColor2TRGB(background);
  // The grey background is the low byte of the colour.
  BackgroundGray = static_cast<uint8_t>(background & 0xFF);
  // No pixel storage of its own: its rows are rendered on request.
  fLocation = qvMemory;
  fBitAlignment = 8;
  OnRenderVirtualPixel = [this](TObject*, int32_t x, int32_t y, void* pixel) {
    RenderPixel(x, y, static_cast<uint8_t*>(pixel));
  };
  // Returning here leaves fReady false and the size at its defaults, so every render call is a
  // no-op.
  if (Source == nullptr || Source->IsEmpty() || !std::isfinite(rotation)) return;

  SourceWidth = Source->Width();
  SourceHeight = Source->Height();
  SourcePixelFormat = Source->PixelFormat();
  // An alpha source is shown as alpha only when it holds bytes.
  fIsAlpha = Source->IsAlpha() && SourcePixelFormat == qv8g;
  fPixelFormat = fIsAlpha ? qv8g : qv24RGB;
  fBitCount = fIsAlpha ? 8 : 24;
  fChannelCount = fIsAlpha ? 1 : 3;
  // The renderer applies the source's adjustments to what it shows.
  Contrast = Source->Contrast;
  std::copy(std::begin(Source->ChannelOffset), std::end(Source->ChannelOffset), ChannelOffset);
  BlackValue = Source->BlackValue;
  WhiteValue = Source->WhiteValue;

  // For an alpha view this is always true, since fIsAlpha requires qv8g. A colour view is direct
  // only for a 24-bit source.
  fDirect = fIsAlpha ? SourcePixelFormat == qv8g : SourcePixelFormat == qv24RGB;
  const uint8_t rgb[3] = {BackgroundRGB.b, BackgroundRGB.g, BackgroundRGB.r};
  const uint8_t* pixel = fIsAlpha ? &BackgroundGray : rgb;
  TQVPlane plane{nullptr, SourceWidth, SourceHeight, fBitCount};
  if (fDirect) {
    if (!fLoan.Borrow(Source)) return;
    plane = fLoan.Plane();
  } else {
    // The tables only: pixels are read through Pixels.
    static uint8_t* const noRows[1] = {nullptr};
    // The plane passed to Prepare then has one null row pointer, so only the tables are built.
    plane.Rows = const_cast<uint8_t* const*>(noRows);
  }
  if (!fRotation.Prepare(plane, rotation, pixel)) return;
  // For a full alpha source, covered pixels are written as 255 without reading the source.
  fCoverageOnly = fIsAlpha && fDirect && Source->Full();
  fWidth = fRotation.Width();
  fHeight = fRotation.Height();
  fRowLen = QVBitmapRowLen(fWidth, fBitCount, 8);
  try {
    fRow.resize(static_cast<size_t>(fRowLen) + 16);
  } catch (const std::bad_alloc&) {
    fWidth = fHeight = 0;
    fRowLen = 0;
    return;
  }
  fReady = true;
}

TQVVirtualRotatedBitmap::~TQVVirtualRotatedBitmap() {
  if (FreeSourceOnDestroy) delete Source;
}

void TQVVirtualRotatedBitmap::RenderPixel(int32_t x, int32_t y, uint8_t* out) {
  // Coordinates outside the view leave the caller's pixel untouched.
  if (!fReady || x < 0 || y < 0 || x >= fWidth || y >= fHeight) return;
  RenderSegmentInto(y, x, 1, out);
}

void TQVVirtualRotatedBitmap::RenderSegmentInto(int32_t row, int32_t col, int32_t width,
                                                uint8_t* out) {
  if (fDirect) {
    fRotation.RenderSegment(row, col, col + width, out);
    return;
  }
  // Any other source format, read as B, G, R through Pixels.
  const TQVSpan covered = QVIntersect(fRotation.CoveredSpan(row), TQVSpan{col, col + width});
  const int32_t r1 = fRotation.R1()[row], r2 = fRotation.R2()[row];
  for (int32_t x = col; x < col + width; ++x, out += 3) {
    TRGB rgb = BackgroundRGB;
    if (x >= covered.Begin && x < covered.End)
      rgb = Source->Pixels(fRotation.X1()[x] - r1, fRotation.X2()[x] + r2);
    out[0] = rgb.b;
    out[1] = rgb.g;
    out[2] = rgb.r;
  }
}

void* TQVVirtualRotatedBitmap::GetSegment(int32_t row, int32_t col, int32_t width) {
  // When the view is not ready, the buffer is returned without rendering, or null if it was never
  // allocated.
  if (!fReady) return fRow.empty() ? nullptr : fRow.data();
  // Clipped to the bitmap: callers address pixels inside it.
  col = std::clamp(col, 0, fWidth);
  // The request is clipped to the view. For example, with width 100, col 90 and width 20 render 10
  // pixels.
  width = std::clamp(width, 0, fWidth - col);
  row = std::clamp(row, 0, fHeight - 1);
  RenderSegmentInto(row, col, width, fRow.data());
  return fRow.data();
}

void* TQVVirtualRotatedBitmap::GetScanLine(int32_t row) { return GetSegment(row, 0, fWidth); }

bool TQVVirtualRotatedBitmap::GetConcurrentReads() {
  // Concurrent reads are allowed only on the direct path, and only when the source itself allows
  // them.
  return fReady && fDirect && Source != nullptr && Source->GetConcurrentReads();
}

bool TQVVirtualRotatedBitmap::RenderVirtualPixels(const int32_t* xs, int32_t count,
                                                  const int32_t* ys, int32_t rows,
                                                  uint8_t* const* out) {
  // False sends the caller back to per-pixel callbacks.
  if (!fReady || !fDirect || count < 0 || rows < 0) return false;
  // Pixels outside the bitmap are left alone by the callback; leave them to it.
  for (int32_t i = 0; i < count; ++i)
    if (xs[i] < 0 || xs[i] >= fWidth) return false;
  for (int32_t k = 0; k < rows; ++k)
    if (ys[k] < 0 || ys[k] >= fHeight) return false;
  if (fCoverageOnly) {
    // Columns asked in order (as a scaled view asks them) meet the covered span in one run.
    const bool increasing = std::is_sorted(xs, xs + count);
    for (int32_t k = 0; k < rows; ++k) {
      const TQVSpan covered = fRotation.CoveredSpan(ys[k]);
      uint8_t* o = out[k];
      if (increasing) {
        const TQVSpan run = QVMonotoneSpan(xs, count, true, covered.Begin, covered.End);
        std::memset(o, BackgroundGray, static_cast<size_t>(run.Begin));
        std::memset(o + run.Begin, 255, static_cast<size_t>(run.End - run.Begin));
        std::memset(o + run.End, BackgroundGray, static_cast<size_t>(count - run.End));
        continue;
      }
      // Unsorted columns are tested one by one.
      for (int32_t i = 0; i < count; ++i)
        o[i] = xs[i] >= covered.Begin && xs[i] < covered.End ? 255 : BackgroundGray;
    }
    return true;
  }
  fRotation.RenderPixels(xs, count, ys, rows, out);
  return true;
}
