#include "view/underlay.h"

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
  fKey = key;
  fLayers = layers;
  fAnyDrawn = anyDrawn;
}

void TQVUnderlay::Put(TQVBitmap* buffer) const {
  const int32_t w = buffer->Width(), h = buffer->Height();
  if (fLayers <= 0 || int64_t{w} * 3 != fRowBytes || static_cast<int64_t>(fPixels.size()) != fRowBytes * h) return;
  CopyRows(w, h, [&](int32_t y) {
    std::memcpy(buffer->Scanline(y), fPixels.data() + fRowBytes * y, static_cast<size_t>(fRowBytes));
  });
  buffer->Changed();
}

void TQVUnderlay::Clear() {
  fLayers = 0;
  fAnyDrawn = false;
  fRowBytes = 0;
  std::vector<uint8_t>().swap(fPixels);
}
