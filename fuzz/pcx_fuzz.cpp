// The PCX reader on arbitrary bytes, directly and through the I/O component. The first byte
// picks the options (preview, a block size shorter than the data, stream headers, detection
// by content); the reader limits are lowered so that a lying header cannot exhaust the
// fuzzer's memory.
#include <cstddef>
#include <cstdint>

#include "io/pcx/read_pcx.h"
#include "io/quorvex_io.h"
#include "io/reader_guard.h"
#include "raster/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QVReaderLimits().MaxDimension = 1 << 14;
  QVReaderLimits().MaxBitmapBytes = int64_t{64} << 20;
  QVReaderLimits().ShortDataSlack = int64_t{1} << 20;
  if (size < 1) return 0;
  const uint8_t options = data[0];
  ++data;
  --size;

  {
    TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
    TQVBitmap bitmap;
    TIOParams params;
    TQVStandaloneProgress progress;
    const auto blockSize = static_cast<int32_t>((options & 2) != 0 ? size / 2 : size);
    ReadPcxStream(stream, bitmap, params, blockSize, progress.rec, (options & 1) != 0);
    // Touch every row of a successful read so that a short allocation shows up.
    if (!progress.aborting && !bitmap.IsEmpty()) {
      volatile uint8_t sink = 0;
      for (int32_t y = 0; y < bitmap.Height(); ++y)
        sink = sink ^ static_cast<const uint8_t*>(bitmap.Scanline(y))[bitmap.RowLen() - 1];
    }
  }

  // The component's road: staging, stream headers, detection.
  TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
  TQVBitmap target;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);
  io.StreamHeaders = (options & 4) != 0;
  io.LoadFromStream(stream, (options & 8) != 0 ? ioUnknown : ioPCX);
  return 0;
}
