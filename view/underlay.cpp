#include "view/underlay.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "geometry/resample.h"
#include "geometry/resample_threads.h"
#include "raster/bitmap.h"

namespace {

// Rows copied by the cores, a band each: a buffer of a large screen is tens of megabytes.
template <class Copy>
void CopyRows(int32_t width, int32_t height, const Copy& copy) {
  QVShareRowBands(height, QVGetRequiredThreads(width, height), [&](int32_t first, int32_t end, int32_t) {
    for (int32_t y = first; y < end; ++y) copy(y);
  });
}

}  // namespace

void TQVUnderlay::Take(TQVBitmap* buffer, const TQVUnderlayKey& key, int32_t layers, bool anyDrawn) {
  Clear();
  const int32_t w = buffer->Width(), h = buffer->Height();
  const int64_t rowBytes = int64_t{w} * 3;
  try {
    fPixels.resize(static_cast<size_t>(rowBytes * h));
  } catch (const std::bad_alloc&) {
    // Without room for it every step composes the whole buffer, as without a drag.
    Clear();
    return;
  }
  CopyRows(w, h, [&](int32_t y) {
    std::memcpy(fPixels.data() + rowBytes * y, buffer->Scanline(y), static_cast<size_t>(rowBytes));
  });
  fRowBytes = rowBytes;
  fDrawnOver = {Rect(0, 0, w, h)};
  fKey = key;
  fLayers = layers;
  fAnyDrawn = anyDrawn;
}

void TQVUnderlay::Put(TQVBitmap* buffer) const {
  const int32_t w = buffer->Width(), h = buffer->Height();
  if (fLayers <= 0 || int64_t{w} * 3 != fRowBytes || static_cast<int64_t>(fPixels.size()) != fRowBytes * h) return;
  // Rectangles that overlap are copied twice, which costs less than finding their union.
  for (const TRect& area : fDrawnOver) {
    const int32_t left = std::clamp(area.Left, 0, w), right = std::clamp(area.Right, left, w);
    const int32_t top = std::clamp(area.Top, 0, h), bottom = std::clamp(area.Bottom, top, h);
    const int64_t offset = int64_t{left} * 3;
    const size_t bytes = static_cast<size_t>(right - left) * 3;
    if (bytes == 0 || bottom <= top) continue;
    CopyRows(right - left, bottom - top, [&](int32_t y) {
      std::memcpy(static_cast<uint8_t*>(buffer->Scanline(top + y)) + offset,
                  fPixels.data() + fRowBytes * (top + y) + offset, bytes);
    });
  }
  buffer->Changed();
}

void TQVUnderlay::Clear() {
  fLayers = 0;
  fDrawnOver.clear();
  fAnyDrawn = false;
  fRowBytes = 0;
  std::vector<uint8_t>().swap(fPixels);
}
