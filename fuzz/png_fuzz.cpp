// Feeds arbitrary bytes to the PNG reader, with and without the native pixel formats.
#include <cstddef>
#include <cstdint>

#include "io/png/read_png.h"
#include "io/reader_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once per process through a static initializer, so later inputs skip it: 48 << 20 caps a
  // bitmap at 50,331,648 bytes.
  static const bool limited = [] {
    QVReaderLimits().MaxBitmapBytes = int64_t{48} << 20;
    QVReaderLimits().MaxDimension = 16384;
    return true;
  }();
  (void)limited;
  TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
  TQVBitmap bitmap;
  TIOParams params;
  // Options come from the input's length, not its bytes; an odd size such as 101 picks the native
  // formats.
  params.IsNativePixelFormat = (size & 1) != 0;
  TQVStandaloneProgress progress;
  // The last flag is set only when size % 7 == 3, for example at 10 or 17 bytes.
  ReadPNGStream(stream, bitmap, params, progress.rec, size % 7 == 3);
  if (!bitmap.IsEmpty()) {
    volatile uint8_t sink = 0;
    // Reads the first byte of each row and of each alpha row, so a missing allocation is caught.
    for (int32_t y = 0; y < bitmap.Height(); ++y)
      sink = sink ^ static_cast<const uint8_t*>(bitmap.Scanline(y))[0];
    if (TQVBitmap* alpha = bitmap.AlphaChannelOpt())
      for (int32_t y = 0; y < alpha->Height(); ++y)
        sink = sink ^ static_cast<const uint8_t*>(alpha->Scanline(y))[0];
  }
  return 0;
}
