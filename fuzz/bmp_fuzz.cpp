// The BMP reader on arbitrary bytes, directly and through the I/O component. The first
// byte picks the options (preview, no file header, alpha ignored, native pixel format);
// the reader limits are lowered so that a lying header cannot exhaust the fuzzer's memory.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "io/bmp/read_bmp.h"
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
    params.IsNativePixelFormat = (options & 8) != 0;
    params.IsResource = (options & 16) != 0;
    TQVStandaloneProgress progress;
    std::unique_ptr<TQVMask> alpha;
    const int32_t blockDim = (options & 32) != 0 ? static_cast<int32_t>(size / 2) : 0;
    BMPReadStream(stream, bitmap, blockDim, params, progress.rec, (options & 1) != 0,
                  (options & 2) != 0, alpha, (options & 4) != 0);
    // Touch every row of a successful read so that a short allocation shows up.
    if (!progress.aborting && !bitmap.IsEmpty()) {
      volatile uint8_t sink = 0;
      for (int32_t y = 0; y < bitmap.Height(); ++y)
        sink = sink ^ static_cast<const uint8_t*>(bitmap.Scanline(y))[bitmap.RowLen() - 1];
      if (alpha) sink = sink ^ alpha->GetScanLine(alpha->Height() - 1)[0];
    }
  }

  // The component's road: staging, alpha channel, parameters.
  TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
  TQVBitmap target;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);
  io.Params().BMP_HandleTransparency = (options & 64) != 0;
  io.LoadFromStream(stream, (options & 128) != 0 ? ioUnknown : ioBMP);
  return 0;
}
