// The thumbnail of a JPEG's EXIF block when it is JPEG-compressed (the common case): the
// EXIF decoder hands its stream over, the JPEG reader decodes it and turns it upright with
// the image; one larger than a thumbnail, or one the block cannot hold, is left out while
// the EXIF fields are still read.
#include <gtest/gtest.h>

#include <vector>

#include "raster/bitmap_rgba.h"
#include "tests/io/codec_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// "Exif\0\0" and a little-endian TIFF: IFD0 with the orientation, IFD1 with a JPEG thumbnail
// (compression 6 and its interchange offset and length, which may lie).
Bytes ExifWithJpegThumbnail(int orientation, const Bytes& thumbnail, uint32_t lengthDelta = 0) {
  Bytes b = {'E', 'x', 'i', 'f', 0, 0};
  const size_t base = b.size();
  auto u16 = [&](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  b.insert(b.end(), {'I', 'I', 42, 0});
  u32(8);
  // IFD0 at 8: one entry, then the offset of IFD1 at 26.
  u16(1);
  u16(0x0112), u16(3), u32(1), u16(static_cast<uint32_t>(orientation)), u16(0);
  u32(26);
  // IFD1 at 26: three entries; the thumbnail follows at 26 + 2 + 36 + 4 = 68.
  u16(3);
  u16(0x0103), u16(3), u32(1), u16(6), u16(0);
  u16(0x0201), u16(4), u32(1), u32(68);
  u16(0x0202), u16(4), u32(1), u32(static_cast<uint32_t>(thumbnail.size()) + lengthDelta);
  u32(0);
  EXPECT_EQ(b.size() - base, 68u);
  b.insert(b.end(), thumbnail.begin(), thumbnail.end());
  return b;
}

Bytes JpegOf(int width, int height) {
  qvtest::TJpegSpec spec;
  spec.width = width;
  spec.height = height;
  return qvtest::EncodeJpeg(spec);
}

TEST(ExifThumbnail, AJpegThumbnailIsDecodedAndTurnedUprightWithItsImage) {
  const Bytes thumbnail = JpegOf(24, 16);
  qvtest::TReadResult alone;
  qvtest::ReadJpeg(thumbnail, alone);
  ASSERT_FALSE(alone.aborted) << alone.error;
  for (const int orientation : {1, 6}) {
    SCOPED_TRACE(orientation);
    qvtest::TJpegSpec spec;
    spec.markers.push_back({0xE1, ExifWithJpegThumbnail(orientation, thumbnail)});
    qvtest::TReadResult r;
    qvtest::ReadJpeg(qvtest::EncodeJpeg(spec), r);
    ASSERT_FALSE(r.aborted) << r.error;
    EXPECT_TRUE(r.params.EXIF_HasEXIFData);
    EXPECT_EQ(r.params.EXIF_Orientation, orientation);
    ASSERT_TRUE(r.params.EXIF_Bitmap);
    TQVBitmap& shown = *r.params.EXIF_Bitmap;
    const Bytes rgba = QVBitmapToRGBA(shown);
    const Bytes own = QVBitmapToRGBA(alone.bitmap);
    if (orientation == 1) {
      EXPECT_EQ(rgba, own);
      continue;
    }
    // A quarter turn clockwise: the stored left column becomes the top row, read from the
    // bottom up.
    ASSERT_EQ(shown.Width(), 16);
    ASSERT_EQ(shown.Height(), 24);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 16; ++x)
        for (int c = 0; c < 4; ++c)
          ASSERT_EQ(rgba[(static_cast<size_t>(y) * 16 + x) * 4 + c],
                    own[(static_cast<size_t>(15 - x) * 24 + y) * 4 + c])
              << x << ", " << y;
  }
}

TEST(ExifThumbnail, ThumbnailsThatAreNotOneAreLeftOutAndTheFieldsStillRead) {
  struct TCase {
    const char* name;
    Bytes block;
  };
  const Bytes small = JpegOf(24, 16);
  const TCase cases[] = {
      {"wider than a thumbnail", ExifWithJpegThumbnail(3, JpegOf(408, 8))},
      {"cut short by its length", ExifWithJpegThumbnail(3, small, static_cast<uint32_t>(-static_cast<int64_t>(small.size()) + 40))},
      {"not a JPEG stream", ExifWithJpegThumbnail(3, Bytes(64, 0x55))},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::TJpegSpec spec;
    spec.markers.push_back({0xE1, c.block});
    qvtest::TReadResult r;
    qvtest::ReadJpeg(qvtest::EncodeJpeg(spec), r);
    ASSERT_FALSE(r.aborted) << r.error;
    EXPECT_TRUE(r.params.EXIF_HasEXIFData);
    EXPECT_EQ(r.params.EXIF_Orientation, 3);
    EXPECT_FALSE(r.params.EXIF_Bitmap && !r.params.EXIF_Bitmap->IsEmpty());
  }
}

}  // namespace
