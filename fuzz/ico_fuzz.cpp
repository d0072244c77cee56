// The icon and cursor readers on arbitrary bytes, directly and through the I/O component.
// The first byte picks the options (icon or cursor, preview, resource data, alpha ignored,
// native pixel format, large-icon validation) and the second the image index; the reader
// limits are lowered so that a lying header cannot exhaust the fuzzer's memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "io/ico/read_ico.h"
#include "io/quorvex_io.h"
#include "io/reader_guard.h"
#include "raster/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QVReaderLimits().MaxDimension = 1 << 14;
  QVReaderLimits().MaxBitmapBytes = int64_t{64} << 20;
  QVReaderLimits().ShortDataSlack = int64_t{1} << 20;
  if (size < 2) return 0;
  const uint8_t options = data[0];
  const int32_t index = data[1] % 8;
  data += 2;
  size -= 2;
  const bool cursor = (options & 1) != 0;

  {
    TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
    TQVBitmap bitmap;
    TIOParams params;
    params.IsNativePixelFormat = (options & 2) != 0;
    params.IsResource = (options & 4) != 0;
    params.SetImageIndex(index);
    TQVStandaloneProgress progress;
    std::unique_ptr<TQVMask> alpha;
    const bool preview = (options & 8) != 0, ignoreAlpha = (options & 16) != 0;
    try {
      if (cursor) {
        CURReadStream(stream, bitmap, params, preview, progress.rec, alpha, ignoreAlpha);
      } else {
        ICOReadStream(stream, bitmap, params, preview, progress.rec, alpha, ignoreAlpha,
                      (options & 32) != 0);
      }
    } catch (const EQVException&) {
      // "Unsupported pixel format" and "Not valid 256x256 Icon" are the readers' own.
    }
    // Touch every row of a successful read so that a short allocation shows up.
    if (!progress.aborting && !bitmap.IsEmpty()) {
      volatile uint8_t sink = 0;
      for (int32_t y = 0; y < bitmap.Height(); ++y)
        sink = sink ^ static_cast<const uint8_t*>(bitmap.Scanline(y))[bitmap.RowLen() - 1];
      if (alpha) sink = sink ^ alpha->GetScanLine(alpha->Height() - 1)[alpha->Width() - 1];
    }
  }

  // The component's road: staging, alpha channel, parameters, detection by content; the
  // image the options pick, then every other one of the directory (up to the eighth), as the
  // dialog's frame strip reads them.
  TQVBitmap target;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);
  const TIOFileType type = (options & 64) != 0 ? ioUnknown : (cursor ? ioCUR : ioICO);
  auto load = [&](int32_t image) {
    TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
    io.Params().SetImageIndex(image);
    try {
      io.LoadFromStream(stream, type);
    } catch (const EQVException&) {
    }
  };
  load(index);
  for (int32_t image = 0; image < std::min<int32_t>(io.Params().ImageCount(), 8); ++image)
    if (image != index) load(image);
  return 0;
}
