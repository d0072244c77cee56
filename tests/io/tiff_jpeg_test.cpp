// JPEG strips and tiles inside TIFF (compression 7): each is decoded once, by the JPEG
// reader's row target, straight into the row sink. Every band of the image equals the JPEG
// read on its own, in memory and in a file-backed bitmap, whether the rows are the bitmap's
// own (blue, green, red; grey) or go through a conversion (RGB samples as stored, tiles
// cut at the image's edge); rows and columns the stream does not reach are black.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/settings.h"
#include "tests/io/codec_test_support.h"
#include "tests/io/tiff_test_builder.h"
#include "tests/raster/raster_test_util.h"

namespace {

using tifftest::Bytes;
using tifftest::TFile;
using tifftest::TRead;

constexpr int kPhotometricGrey = 1, kPhotometricRGB = 2, kPhotometricYCbCr = 6;

struct TCase {
  const char* name;
  qvtest::TJpegSpace space;
  int photometric;
  int width, height;      // of the image
  int chunkW, chunkH;     // of a strip (chunkW = width) or tile
  bool tiled;
  int jpegW, jpegH;       // of each chunk's stream (the chunk's own size unless it lies)
  bool withTables;        // abbreviated streams, the tables in tag 347
  bool native;
};

TEST(TiffJpeg, EveryBandEqualsItsJpegReadAlone) {
  const TCase cases[] = {
      {"YCbCr strips", qvtest::TJpegSpace::YCbCr, kPhotometricYCbCr, 48, 40, 48, 16, false, 48, 16, false, false},
      {"YCbCr strips with shared tables", qvtest::TJpegSpace::YCbCr, kPhotometricYCbCr, 48, 32, 48, 16, false,
       48, 16, true, false},
      {"RGB samples as stored", qvtest::TJpegSpace::RGB, kPhotometricRGB, 40, 24, 40, 8, false, 40, 8, false, false},
      {"grey strips, native", qvtest::TJpegSpace::Grey, kPhotometricGrey, 40, 24, 40, 16, false, 40, 16, false, true},
      {"tiles cut at the edges", qvtest::TJpegSpace::YCbCr, kPhotometricYCbCr, 40, 24, 32, 16, true, 32, 16, false,
       false},
      {"a stream narrower than its strip", qvtest::TJpegSpace::YCbCr, kPhotometricYCbCr, 48, 16, 48, 16, false, 40,
       16, false, false},
      {"a stream shorter than its strip", qvtest::TJpegSpace::YCbCr, kPhotometricYCbCr, 48, 32, 48, 16, false, 48,
       8, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::TJpegSpec spec;
    spec.space = c.space;
    spec.width = c.jpegW;
    spec.height = c.jpegH;
    spec.jfif = false;
    Bytes tables;
    const Bytes jpeg = qvtest::EncodeJpeg(spec, c.withTables ? &tables : nullptr);
    const int across = (c.width + c.chunkW - 1) / c.chunkW, down = (c.height + c.chunkH - 1) / c.chunkH;
    const int chunks = c.tiled ? across * down : down;
    const int samples = c.space == qvtest::TJpegSpace::Grey ? 1 : 3;
    TFile file;
    file.pages.push_back(
        tifftest::Page(c.width, c.height, samples, 8, c.photometric, 7, std::vector<Bytes>(chunks, jpeg), c.chunkH));
    tifftest::TDir& page = file.pages[0];
    if (c.tiled) {
      page.tiled = true;
      page.Remove(278).Add(322, 3, {static_cast<uint64_t>(c.chunkW)}).Add(323, 3, {static_cast<uint64_t>(c.chunkH)});
    }
    if (c.withTables) page.Raw(347, 7, tables);
    const Bytes tiff = file.Build();

    // The chunk's own stream, read alone, for comparison (with its tables when abbreviated).
    qvtest::TReadResult alone;
    if (c.withTables)
      qvtest::ReadJpegWithTables(tables, jpeg, alone);
    else
      qvtest::ReadJpeg(jpeg, alone);
    ASSERT_FALSE(alone.aborted) << alone.error;
    const Bytes own = qvtest::ToRGBA(alone.bitmap);
    auto expected = [&](int x, int y) -> uint32_t {
      const int cx = c.tiled ? x % c.chunkW : x, cy = y % c.chunkH;
      if (cx >= c.jpegW || cy >= c.jpegH) return 0xFF000000u;
      const size_t i = (static_cast<size_t>(cy) * c.jpegW + cx) * 4;
      return 0xFF000000u | uint32_t{own[i]} << 16 | uint32_t{own[i + 1]} << 8 | own[i + 2];
    };

    for (const bool fileBacked : {false, true}) {
      SCOPED_TRACE(fileBacked ? "file-backed bitmap" : "bitmap in memory");
      rastertest::SettingsGuard guard;
      if (fileBacked) QVGlobalSettings().DefMinFileSize = 1;
      TRead read;
      tifftest::TReadOptions options;
      options.native = c.native;
      tifftest::ReadTiff(tiff, read, options);
      ASSERT_FALSE(read.aborted) << read.error;
      EXPECT_EQ(read.bitmap.Location() == qvFile, fileBacked);
      EXPECT_EQ(read.bitmap.PixelFormat(), c.native ? qv8g : qv24RGB);
      ASSERT_EQ(read.bitmap.Width(), c.width);
      ASSERT_EQ(read.bitmap.Height(), c.height);
      const Bytes got = tifftest::RGBA(read);
      int wrong = 0;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
          const size_t i = (static_cast<size_t>(y) * c.width + x) * 4;
          const uint32_t pixel = uint32_t{got[i + 3]} << 24 | uint32_t{got[i]} << 16 | uint32_t{got[i + 1]} << 8 | got[i + 2];
          if (pixel != expected(x, y) && ++wrong <= 3)
            ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << pixel << ", not " << expected(x, y);
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

}  // namespace
