/*
 * Builds TIFF inputs in memory for the reader tests and reads them back through the reader.
 * YCbCrFile packs subsampled YCbCr samples into a one-page TFile, while Samples, Coded, Deflate
 * and Differenced prepare sample values and strip data for pages built elsewhere. ReadTiff copies
 * its options into the read's params before calling TIFFReadStream and takes the outcome from a
 * progress record. RGBA and Pixel flatten the result after copying any alpha mask into the bitmap,
 * so Pixel converts the whole picture on every call.
 */
#include "tests/io/tiff_test_builder.h"

#include <zlib.h>

#include <algorithm>

#include "io/tiff/read_tiff.h"
#include "raster/bitmap_rgba.h"
#include "raster/stream.h"

namespace tifftest {

// Block counts round up, so with w = 5 and sh = 2 there are 3 blocks per row and luma is also
// asked for x = 5, past the width: every block always carries sh x sv luma samples, and the
// callbacks must accept the padded coordinates.
TFile YCbCrFile(int w, int h, int sh, int sv, const std::function<int(int, int)>& luma,
                const std::function<int(int, int)>& cb, const std::function<int(int, int)>& cr) {
  Bytes data;
  for (int by = 0; by < (h + sv - 1) / sv; ++by)
    for (int bx = 0; bx < (w + sh - 1) / sh; ++bx) {
      for (int dy = 0; dy < sv; ++dy)
        for (int dx = 0; dx < sh; ++dx)
          data.push_back(static_cast<uint8_t>(luma(bx * sh + dx, by * sv + dy)));
      data.push_back(static_cast<uint8_t>(cb(bx, by)));
      data.push_back(static_cast<uint8_t>(cr(bx, by)));
    }
  TFile f;
  f.pages.push_back(Page(w, h, 3, 8, 6, 1, {data}));
  // Tag 530 is YCbCrSubSampling, written as two SHORTs (type 3) so the reader groups the samples
  // the same way they were packed above.
  f.pages[0].Add(530, 3, {static_cast<uint64_t>(sh), static_cast<uint64_t>(sv)});
  return f;
}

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
  // The reader reports failure through the progress record, not a return value.
  out.aborted = progress.aborting;
  out.error = progress.error;
}

Bytes RGBA(TRead& read) {
  // The reader keeps alpha in a separate mask; without this copy RGBA would not show it.
  if (read.alpha) read.bitmap.AlphaChannel()->CopyFromTQVMask(read.alpha.get());
  return QVBitmapToRGBA(read.bitmap);
}

uint32_t Pixel(TRead& read, int32_t x, int32_t y) {
  const Bytes rgba = RGBA(read);
  // Four bytes per pixel, row by row: pixel (2, 1) of a 10-wide read starts at byte (1 x 10 + 2) x
  // 4 = 48.
  const size_t at = (static_cast<size_t>(y) * read.bitmap.Width() + x) * 4;
  return uint32_t{rgba[at + 3]} << 24 | uint32_t{rgba[at]} << 16 | uint32_t{rgba[at + 1]} << 8 |
         rgba[at + 2];
}

std::vector<uint32_t> Samples(int w, int h, int spp, const std::function<uint32_t(int, int, int)>& f) {
  std::vector<uint32_t> s;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < spp; ++c) s.push_back(f(x, y, c));
  return s;
}

// A sample that depends on x, y and the sample index, wrapped to 8 bits: (1, 2, 1) gives 7 + 26 +
// 50 = 83.
uint32_t Coded(int x, int y, int c) { return static_cast<uint32_t>((x * 7 + y * 13 + c * 50) & 255); }

uint32_t Argb(int a, int r, int g, int b) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 |
         static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

Bytes Deflate(const Bytes& data, int level) {
  // compressBound gives the worst-case size; compress2 lowers size to the bytes it wrote, which
  // the resize then keeps.
  uLongf size = compressBound(data.size());
  Bytes out(size);
  compress2(out.data(), &size, data.data(), data.size(), level);
  out.resize(size);
  return out;
}

// Each row is walked from its end so that every sample is reduced by its still-unchanged left
// neighbour; walking forward would subtract values already differenced. The first pixel of a row
// stays as it is. With 8 bits and spp 3, the row 10 20 30 15 25 35 becomes 10 20 30 5 5 5.
Bytes Differenced(Bytes rows, int width, int spp, int bits) {
  const size_t bytes = static_cast<size_t>(bits / 8);
  const size_t rowBytes = static_cast<size_t>(width) * spp * bytes, step = spp * bytes;
  for (size_t start = 0; start < rows.size(); start += rowBytes)
    for (size_t i = rowBytes; i-- > step;) {
      if (bytes == 1) {
        rows[start + i] = static_cast<uint8_t>(rows[start + i] - rows[start + i - step]);
      } else if (i % 2 == 1) {
        uint8_t* p = &rows[start + i - 1];
        const uint8_t* before = p - step;
        const unsigned v = (p[0] | p[1] << 8) - (before[0] | before[1] << 8);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
      }
    }
  return rows;
}

}  // namespace tifftest
