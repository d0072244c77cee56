// Feeds arbitrary bytes to the JPEG reader. The options (scale, native formats, upright
// turning, colour management) are taken from the input's length so that every path gets
// exercised without changing the bytes the library sees.
#include <cstddef>
#include <cstdint>

#include "io/jpeg/read_jpeg.h"
#include "io/reader_guard.h"
#include "raster/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool limited = [] {
    // Keep single inputs within a fuzzer's memory and time budget.
    QVReaderLimits().MaxBitmapBytes = int64_t{48} << 20;
    QVReaderLimits().MaxDimension = 16384;
    return true;
  }();
  (void)limited;
  const size_t pick = size % 16;
  QVGlobalSettings().EnableCMS = (pick & 8) != 0;
  TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
  TQVBitmap bitmap;
  TIOParams params;
  params.JPEG_Scale = static_cast<TIOJPEGScale>(pick % 5);
  params.Width = 64;
  params.Height = 48;
  params.JPEG_EnableAdjustOrientation = (pick & 1) != 0;
  TQVStandaloneProgress progress;
  const bool native = (pick & 2) != 0;
  const bool preview = pick == 15;
  const int32_t rows =
      ReadJpegStream(stream, nullptr, bitmap, params, progress.rec, preview, (pick & 4) != 0, true,
                     native && (pick & 4) != 0, true, true, -1, native);
  // Every row reported as read must be addressable.
  if (!bitmap.IsEmpty() && rows > 0) {
    volatile uint8_t sink = 0;
    for (int32_t y = 0; y < bitmap.Height(); ++y)
      sink = sink ^ static_cast<const uint8_t*>(bitmap.Scanline(y))[0];
  }
  return 0;
}
