// The TIFF reader on arbitrary bytes (every compression, layout and conversion the bytes
// reach), directly and through the I/O component, page by page. The first byte picks the options: preview,
// alpha ignored, native pixel formats, upright turning, the page, a sub-directory, a single
// tile, and an offset of the data in its stream. Reader limits stay below the fuzzer's memory
// budget so that lying headers hit our guards.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "io/quorvex_io.h"
#include "io/reader_guard.h"
#include "io/tiff/read_tiff.h"
#include "raster/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QVReaderLimits().MaxDimension = 1 << 14;
  QVReaderLimits().MaxBitmapBytes = int64_t{48} << 20;
  QVReaderLimits().ShortDataSlack = int64_t{1} << 20;
  if (size < 2) return 0;
  const uint8_t options = data[0], more = data[1];
  data += 2;
  size -= 2;

  {
    // The data after a few bytes of something else, offsets counted from its start.
    const size_t lead = more & 3;
    std::vector<uint8_t> bytes(lead, 0x55);
    bytes.insert(bytes.end(), data, data + size);
    TReadOnlyMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(static_cast<int64_t>(lead));
    TQVBitmap bitmap;
    TIOParams params;
    params.IsNativePixelFormat = (options & 4) != 0;
    params.TIFF_EnableAdjustOrientation = (options & 8) != 0;
    params.SetImageIndex((options >> 4) & 3);
    params.TIFF_SubIndex = (options & 64) != 0 ? (more >> 2) & 3 : -1;
    params.TIFF_GetTile = (options & 128) != 0 ? (more >> 4) & 7 : -1;
    TQVStandaloneProgress progress;
    std::unique_ptr<TQVMask> alpha;
    int32_t pages = 0;
    TIFFReadStream(bitmap, stream, pages, params, progress.rec, (options & 1) != 0, alpha, true,
                   (options & 2) != 0, (more & 128) != 0, false, nullptr);
    // Touch the last byte of every row and of the mask so that a short allocation shows up.
    if (!progress.aborting && !bitmap.IsEmpty()) {
      volatile uint8_t sink = 0;
      for (int32_t y = 0; y < bitmap.Height(); ++y)
        sink = sink ^ static_cast<const uint8_t*>(bitmap.Scanline(y))[bitmap.RowLen() - 1];
      if (alpha && alpha->Height() > 0) sink = sink ^ alpha->GetScanLine(alpha->Height() - 1)[0];
    }
  }

  // The EXIF mode that the JPEG reader uses, on the same bytes.
  {
    TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
    TQVBitmap unused;
    TIOParams params;
    TQVStandaloneProgress progress;
    std::unique_ptr<TQVMask> alpha;
    int32_t directories = 0;
    TIFFReadStream(unused, stream, directories, params, progress.rec, false, alpha, true, true,
                   false, true, nullptr);
  }

  // The component's road: staging, alpha channel, parameters; then the pages after the first
  // (up to the fourth), as the dialog's frame strip reads them.
  TQVBitmap target;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);
  const TIOFileType type = (more & 64) != 0 ? ioUnknown : ioTIFF;
  int32_t pages = 1;
  for (int32_t page = 0; page < pages; ++page) {
    TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
    io.Params().SetImageIndex(page);
    io.LoadFromStream(stream, type);
    if (page == 0) pages = std::clamp(io.Params().ImageCount(), 1, 4);
  }
  return 0;
}
