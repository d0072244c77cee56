// TIFF on the I/O component's roads: pages by ImageIndex, detection by content, stream
// headers, a failed load that leaves the shown image alone, and the EXIF block of a JPEG
// file read by the TIFF reader's EXIF mode (GPS group, thumbnail).
#include <gtest/gtest.h>

#include "io/quorvex_io.h"
#include "raster/bitmap_rgba.h"
#include "raster/stream.h"
#include "tests/io/codec_test_support.h"
#include "tests/io/io_test_util.h"
#include "tests/io/tiff_codec_test_support.h"
#include "tests/io/tiff_test_builder.h"

using namespace tifftest;

namespace {

Bytes ThreePages() {
  TFile f;
  for (int page = 0; page < 3; ++page)
    f.pages.push_back(
        Page(2 + page, 2, 1, 8, 1, 1,
             {Bytes(static_cast<size_t>(4 + 2 * page), static_cast<uint8_t>(50 * page))}));
  return f.Build();
}

}  // namespace

TEST(TiffLoading, PagesByImageIndexAndDetectionByContent) {
  iotest::TTempDir dir;
  const std::string tif = dir.Write("pages.tif", ThreePages());
  const std::string misnamed = dir.Write("pages.png", ThreePages());
  for (const std::string& name : {tif, misnamed}) {
    TQVBitmap target;
    TQuorvexIO io;
    io.SetAttachedQVBitmap(&target);
    io.Params().SetImageIndex(1);
    ASSERT_TRUE(io.LoadFromFile(name, true)) << io.LastError();
    EXPECT_EQ(io.Params().FileType, ioTIFF);
    EXPECT_EQ(io.Params().ImageCount(), 3);
    EXPECT_EQ(io.Params().ImageIndex(), 1);
    EXPECT_EQ(target.Width(), 3);
    EXPECT_EQ(io.Params().FileName, name);
  }
}

TEST(TiffLoading, AFailedLoadLeavesTheShownImageAlone) {
  TQVBitmap target;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);
  TFile good;
  good.pages.push_back(Page(3, 2, 1, 8, 1, 1, {Bytes(6, 123)}));
  const Bytes goodFile = good.Build();
  TReadOnlyMemoryStream goodStream(goodFile.data(), static_cast<int64_t>(goodFile.size()));
  ASSERT_TRUE(io.LoadFromStream(goodStream, ioTIFF));
  const Bytes shown = QVBitmapToRGBA(target);
  // A file whose LZW data goes wrong (a code after a clear code that is not in the table).
  TFile bad;
  bad.pages.push_back(
      Page(40, 40, 1, 8, 1, 5, {qvtest::PackCodesMsb({{256, 9}, {300, 9}, {257, 9}})}));
  const Bytes badFile = bad.Build();
  TReadOnlyMemoryStream badStream(badFile.data(), static_cast<int64_t>(badFile.size()));
  EXPECT_FALSE(io.LoadFromStream(badStream, ioTIFF));
  EXPECT_TRUE(io.Aborting());
  EXPECT_NE(io.LastError().find("LZW"), std::string::npos) << io.LastError();
  EXPECT_EQ(QVBitmapToRGBA(target), shown);
  EXPECT_EQ(target.Width(), 3);
}

TEST(TiffLoading, StreamHeadersCarryTheTiffAndItsLength) {
  // Streams with headers count the offsets of their TIFF data from the stream's start.
  TFile f;
  f.lead = 12;
  f.pages.push_back(Page(3, 2, 1, 8, 1, 1, {Bytes(6, 99)}));
  Bytes stream = f.Build();
  const size_t length = stream.size() - 12;
  const Bytes header = {'T',
                        'I',
                        'F',
                        'F',
                        0,
                        0,
                        0,
                        0,
                        static_cast<uint8_t>(length),
                        static_cast<uint8_t>(length >> 8),
                        0,
                        0};
  std::copy(header.begin(), header.end(), stream.begin());
  stream.insert(stream.end(), {'n', 'e', 'x', 't'});
  TReadOnlyMemoryStream in(stream.data(), static_cast<int64_t>(stream.size()));
  TQVBitmap target;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);
  io.StreamHeaders = true;
  EXPECT_EQ(io.LoadFromStreamTIFF(in), 1) << io.LastError();
  EXPECT_EQ(in.Position(), static_cast<int64_t>(12 + length));
  EXPECT_EQ(iotest::PixelAt(QVBitmapToRGBA(target), 3, 2, 1), 0xFF636363u);
  Bytes wrong = stream;
  wrong[0] = 'X';
  TReadOnlyMemoryStream in2(wrong.data(), static_cast<int64_t>(wrong.size()));
  EXPECT_EQ(io.LoadFromStreamTIFF(in2), -1);
  EXPECT_TRUE(io.Aborting());
}

// A JPEG whose EXIF block holds a GPS directory and a thumbnail of raw RGB strips.
TEST(TiffLoading, ExifOfAJpegThroughTheTiffReadersExifMode) {
  TFile exif;
  TDir ifd0;
  ifd0.Add(274, 3, {6})
      .Rational(282, 72, 1)
      .Rational(283, 72, 1)
      .Add(296, 3, {2})
      .Text(271, "camera");
  TDir gps;
  gps.Text(1, "S").Add(2, 5, {12, 1, 30, 1, 0, 1});
  ifd0.subDirs[34853] = {gps};
  TDir sub;
  sub.Text(36867, "2020:02:02 02:02:02");
  ifd0.subDirs[34665] = {sub};
  exif.pages.push_back(ifd0);
  // The thumbnail: 3 x 2 RGB, red in the top-left corner.
  Bytes thumb(18, 0);
  thumb[0] = 255;
  exif.pages.push_back(Page(3, 2, 3, 8, 2, 1, {thumb}));
  const Bytes block = exif.Build();
  Bytes payload = {'E', 'x', 'i', 'f', 0, 0};
  payload.insert(payload.end(), block.begin(), block.end());
  qvtest::TJpegSpec spec;
  spec.markers.push_back({0xE1, payload});
  qvtest::TReadResult r;
  qvtest::ReadJpeg(qvtest::EncodeJpeg(spec), r);
  ASSERT_FALSE(r.aborted) << r.error;
  const TIOParams& p = r.params;
  EXPECT_TRUE(p.EXIF_HasEXIFData);
  EXPECT_EQ(p.EXIF_Make, "camera");
  EXPECT_EQ(p.EXIF_Orientation, 6);
  EXPECT_EQ(p.EXIF_DateTimeOriginal, "2020:02:02 02:02:02");
  EXPECT_EQ(p.EXIF_GPSLatitudeRef, "S");
  EXPECT_DOUBLE_EQ(p.EXIF_GPSLatitudeDegrees, 12);
  EXPECT_DOUBLE_EQ(p.EXIF_GPSLatitudeMinutes, 30);
  // The JPEG's own parameters are its own, not the thumbnail's.
  EXPECT_EQ(p.Width, spec.width);
  EXPECT_EQ(p.ImageCount(), 1);
  // The thumbnail is turned upright like its image: orientation 6 makes it 2 x 3 with the
  // stored top-left corner at the top right.
  ASSERT_TRUE(p.EXIF_Bitmap);
  EXPECT_EQ(p.EXIF_Bitmap->Width(), 2);
  EXPECT_EQ(p.EXIF_Bitmap->Height(), 3);
  const Bytes rgba = QVBitmapToRGBA(*p.EXIF_Bitmap);
  EXPECT_EQ(iotest::PixelAt(rgba, 2, 1, 0), 0xFFFF0000u);
  EXPECT_EQ(iotest::PixelAt(rgba, 2, 0, 0), 0xFF000000u);
  // In thumbnail mode the reader hands out that thumbnail instead of the image.
  qvtest::TReadResult thumbnail;
  thumbnail.params.JPEG_GetExifThumbnail = true;
  qvtest::ReadJpeg(qvtest::EncodeJpeg(spec), thumbnail);
  ASSERT_FALSE(thumbnail.aborted) << thumbnail.error;
  EXPECT_EQ(QVBitmapToRGBA(thumbnail.bitmap), rgba);
  EXPECT_TRUE(thumbnail.params.JPEG_GetExifThumbnail);
}
