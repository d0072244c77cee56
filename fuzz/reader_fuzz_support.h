// What the reader fuzz targets share: reader limits below the fuzzer's memory budget, so that
// a lying header meets the guard instead of an out-of-memory kill; one direct read of the
// bytes whose rows are all touched afterwards, so that a short allocation shows up; and the
// same bytes loaded through the I/O component (staging, alpha channel, parameters).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "io/io_params.h"
#include "io/progress.h"
#include "io/quorvex_io.h"
#include "io/reader_guard.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

inline void QVFuzzLowerReaderLimits() {
  QVReaderLimits().MaxDimension = 1 << 14;
  QVReaderLimits().MaxBitmapBytes = int64_t{64} << 20;
  QVReaderLimits().ShortDataSlack = int64_t{1} << 20;
}

// Lowers the limits and takes the first byte of the input as the options; false when there
// is no byte to take.
inline bool QVFuzzBegin(const uint8_t*& data, size_t& size, uint8_t& options) {
  QVFuzzLowerReaderLimits();
  if (size < 1) return false;
  options = data[0];
  ++data;
  --size;
  return true;
}

inline void QVFuzzTouchRows(TQVBitmap& bitmap) {
  if (bitmap.IsEmpty()) return;
  volatile uint8_t sink = 0;
  for (int32_t y = 0; y < bitmap.Height(); ++y)
    sink = sink ^ static_cast<const uint8_t*>(bitmap.Scanline(y))[bitmap.RowLen() - 1];
}

// A reader called on the bytes, with fresh parameters and progress context; the rows of a
// successful read are touched when the call returns.
struct TQVFuzzRead {
  TReadOnlyMemoryStream stream;
  TQVBitmap bitmap;
  TIOParams params;
  TQVStandaloneProgress progress;
  TQVFuzzRead(const uint8_t* data, size_t size) : stream(data, static_cast<int64_t>(size)) {}
  ~TQVFuzzRead() {
    if (!progress.aborting) QVFuzzTouchRows(bitmap);
  }
};

// The bytes loaded through the component as fileType (0: found by content), after setup.
inline void QVFuzzLoad(const uint8_t* data, size_t size, TIOFileType fileType,
                       const std::function<void(TQuorvexIO&)>& setup = {}) {
  TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
  TQVBitmap target;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);
  if (setup) setup(io);
  io.LoadFromStream(stream, fileType);
}
