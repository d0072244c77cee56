// What the reader fuzz targets share: reader limits below the fuzzer's memory budget, so that
// a lying header meets the guard instead of an out-of-memory kill, and a read of every row of
// a decoded bitmap, so that a short allocation shows up.
#pragma once

#include <cstdint>

#include "io/reader_guard.h"
#include "raster/bitmap.h"

inline void QVFuzzLowerReaderLimits() {
  QVReaderLimits().MaxDimension = 1 << 14;
  QVReaderLimits().MaxBitmapBytes = int64_t{64} << 20;
  QVReaderLimits().ShortDataSlack = int64_t{1} << 20;
}

inline void QVFuzzTouchRows(TQVBitmap& bitmap) {
  if (bitmap.IsEmpty()) return;
  volatile uint8_t sink = 0;
  for (int32_t y = 0; y < bitmap.Height(); ++y)
    sink = sink ^ static_cast<const uint8_t*>(bitmap.Scanline(y))[bitmap.RowLen() - 1];
}
