// Large render areas drawn by several threads: each takes a band of whole destination rows,
// reading the shared source and writing rows no other band writes, so the pixels do not
// depend on the number of bands.
#include <algorithm>

#include "geometry/resample.h"
#include "geometry/resample_threads.h"
#include "raster/bitmap.h"
#include "render/render_rows.h"

namespace {

// Fewer rows than this a band are not worth a thread.
constexpr int32_t kMinBandRows = 16;

bool ReadableByThreads(TQVBitmap* source, const TQVRenderArea& area) {
  if (!source->GetConcurrentReads()) return false;
  TQVBitmap* alpha = area.alphaNeeded ? source->AlphaChannelOpt() : nullptr;
  if (alpha == nullptr) return true;
  // Beside a source drawn pixel by pixel a virtual alpha is asked in bulk too; beside any
  // other it is asked a row at a time, into the one row buffer it has.
  const bool sourceByPixels =
      source->IsVirtual() && static_cast<bool>(source->OnRenderVirtualPixel);
  return alpha->GetConcurrentReads() && (sourceByPixels || !alpha->IsVirtual());
}

}  // namespace

bool QVRenderAreaInBands(TQVBitmap* source, const TQVRenderArea& area) {
  const int32_t width = area.x1 - area.x0 + 1, rows = area.y1 - area.y0 + 1;
  if (width <= 0 || rows <= 0) return true;
  const int32_t bands = std::min(QVGetRequiredThreads(width, rows), rows / kMinBandRows);
  if (bands <= 1 || !ReadableByThreads(source, area)) return QVRenderArea(source, area);
  bool drawn = true;
  QVShareRowBands(rows, bands, [&](int32_t first, int32_t end, int32_t) {
    TQVRenderArea band = area;
    band.y0 = area.y0 + first;
    band.y1 = area.y0 + end - 1;
    band.ylut = area.ylut + first;
    // Every band draws the same source: the answer is the same in all of them.
    if (!QVRenderArea(source, band) && first == 0) drawn = false;
  });
  return drawn;
}
