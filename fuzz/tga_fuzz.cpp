// The Targa reader on arbitrary bytes, directly and through the I/O component. The first
// byte picks the options (preview, alpha ignored, detection by content); the reader limits
// are lowered so that a lying header cannot exhaust the fuzzer's memory.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/reader_fuzz_support.h"
#include "io/quorvex_io.h"
#include "io/tga/read_tga.h"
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
    std::unique_ptr<TQVMask> alpha;
    ReadTGAStream(stream, bitmap, params, progress.rec, (options & 1) != 0, alpha,
                  (options & 2) != 0);
    if (!progress.aborting) QVFuzzTouchRows(bitmap);
    // The mask's rows too.
    volatile uint8_t sink = 0;
    if (!progress.aborting && alpha)
      for (int32_t y = 0; y < alpha->Height(); ++y)
        sink = sink ^ alpha->GetScanLine(y)[alpha->Width() - 1];
  }

  // The component's road: staging, alpha channel, parameters, detection.
  TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
  TQVBitmap target;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);
  io.LoadFromStream(stream, (options & 4) != 0 ? ioUnknown : ioTGA);
  return 0;
}
