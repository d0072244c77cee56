#include "tests/io/tiff_test_builder.h"

#include "io/tiff/read_tiff.h"
#include "raster/bitmap_rgba.h"
#include "raster/stream.h"

namespace tifftest {

void ReadTiff(const Bytes& file, TRead& out, const TReadOptions& options) {
  TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
  out.params.IsNativePixelFormat = options.native;
  out.params.TIFF_EnableAdjustOrientation = options.adjustOrientation;
  out.params.SetImageIndex(options.index);
  out.params.TIFF_SubIndex = options.subIndex;
  out.params.TIFF_GetTile = options.tile;
  TQVStandaloneProgress progress;
  TIFFReadStream(out.bitmap, stream, out.pages, out.params, progress.rec, options.preview,
                 out.alpha, true, options.ignoreAlpha, false, false, nullptr);
  out.aborted = progress.aborting;
  out.error = progress.error;
}

Bytes RGBA(TRead& read) {
  if (read.alpha) read.bitmap.AlphaChannel()->CopyFromTQVMask(read.alpha.get());
  return QVBitmapToRGBA(read.bitmap);
}

uint32_t Pixel(TRead& read, int32_t x, int32_t y) {
  const Bytes rgba = RGBA(read);
  const size_t at = (static_cast<size_t>(y) * read.bitmap.Width() + x) * 4;
  return uint32_t{rgba[at + 3]} << 24 | uint32_t{rgba[at]} << 16 | uint32_t{rgba[at + 1]} << 8 |
         rgba[at + 2];
}

}  // namespace tifftest
