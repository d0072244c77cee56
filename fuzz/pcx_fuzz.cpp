// The PCX reader on arbitrary bytes, directly and through the I/O component. The first byte
// picks the options (preview, a block size shorter than the data, stream headers, detection
// by content); the reader limits are lowered so that a lying header cannot exhaust the
// fuzzer's memory.
#include <cstddef>
#include <cstdint>

#include "fuzz/reader_fuzz_support.h"
#include "io/pcx/read_pcx.h"
#include "io/quorvex_io.h"
#include "raster/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QVFuzzLowerReaderLimits();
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
    if (!progress.aborting) QVFuzzTouchRows(bitmap);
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
