// JPEG and PNG files through the I/O component: dispatch by extension, then by content,
// the buffered JPEG file load, the background colour of PNG files, and previews.
#include <gtest/gtest.h>
#include <png.h>

#include "io/quorvex_io.h"
#include "raster/bitmap.h"
#include "tests/io/codec_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace qvtest;

// A file of the given name in a folder of its own.
class TempFile {
 public:
  // The member dir_ is declared before path_, so it is constructed first and already exists when
  // path_ is set from dir_.Write; swapping the two declarations would call Write on an
  // unconstructed folder.
  TempFile(const std::string& name, const std::vector<uint8_t>& bytes) : path_(dir_.Write(name, bytes)) {}
  const std::string& Path() const { return path_; }

 private:
  TTempDir dir_;
  std::string path_;
};

// Each file's extension names the other format, so loading succeeds only if the content decides
// the reader.
TEST(JpegPngLoading, WrongExtensionsAreReadByContent) {
  TJpegSpec spec;
  spec.width = 40;
  spec.height = 24;
  const TempFile jpegAsPng("jpeg.png", EncodeJpeg(spec));
  const TempFile pngAsJpg("png.jpg", EncodePng(PngPicture(PNG_COLOR_TYPE_RGBA, 8)));
  TQVBitmap bitmap;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&bitmap);
  ASSERT_TRUE(io.LoadFromFile(jpegAsPng.Path(), true)) << io.LastError();
  EXPECT_EQ(io.Params().FileType, ioJPEG);
  EXPECT_EQ(bitmap.Width(), 40);
  ASSERT_TRUE(io.LoadFromFile(pngAsJpg.Path(), true)) << io.LastError();
  EXPECT_EQ(io.Params().FileType, ioPNG);
  // The bitmap now holds the PNG's picture, replacing the 40 columns of the JPEG loaded before it.
  EXPECT_EQ(bitmap.Width(), 32);
  EXPECT_TRUE(bitmap.HasAlphaChannel());
  EXPECT_EQ(io.Params().FileName, pngAsJpg.Path());
}

TEST(JpegPngLoading, JpegFileLoadIsBufferedAndChecksResolution) {
  TJpegSpec spec;  // density unit 0, 1:1, no EXIF
  const TempFile file("plain.jpg", EncodeJpeg(spec));
  TQVBitmap bitmap;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&bitmap);
  ASSERT_TRUE(io.LoadFromFile(file.Path(), true));
  // The reader reports 1 for an aspect-only density (the reader test's "aspect only" case), and
  // the file load lifts that to 300.
  EXPECT_EQ(io.Params().DpiX(), 300);
  EXPECT_EQ(io.Params().DpiY(), 300);
  EXPECT_EQ(bitmap.PixelFormat(), qv24RGB);
}

TEST(JpegPngLoading, FailedReadsLeaveTheShownImageAlone) {
  TJpegSpec spec;
  spec.width = 30;
  const TempFile good("good.jpg", EncodeJpeg(spec));
  // The IDAT chunk's CRC is spoiled, so the PNG reader must fail partway through the file.
  const TempFile bad("bad.png", PngWithBadCrc(EncodePng(PngPicture(PNG_COLOR_TYPE_GRAY, 1)), "IDAT"));
  TQVBitmap bitmap;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&bitmap);
  ASSERT_TRUE(io.LoadFromFile(good.Path(), true));
  EXPECT_FALSE(io.LoadFromFile(bad.Path(), true));
  EXPECT_TRUE(io.Aborting());
  EXPECT_NE(io.LastError().find("PNG"), std::string::npos) << io.LastError();
  // Still 30 columns: the failed load did not replace or clear the JPEG loaded first.
  EXPECT_EQ(bitmap.Width(), 30);
}

TEST(JpegPngLoading, PngBackgroundChunkBecomesTheComponentsBackground) {
  TPngSpec yellow = PngPicture(PNG_COLOR_TYPE_RGBA, 16);
  yellow.background = {65535, 65535, 0};
  const TempFile file("bg.png", EncodePng(yellow));
  TQVBitmap bitmap;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&bitmap);
  // Preset to a value unlike the file's colour, so the check below can only pass if the load
  // overwrote it.
  io.Background = 0x123456;
  ASSERT_TRUE(io.LoadFromFile(file.Path(), true));
  // The 16-bit background (65535, 65535, 0) is full red and green; with blue in the high byte that
  // makes 0x00FFFF.
  EXPECT_EQ(io.Background, static_cast<TColor>(0x00FFFF));  // yellow as 0x00BBGGRR
}

// The open dialog's road: the wanted size with automatic scaling gives a reduced decode;
// reading the parameters only leaves the pixels alone.
TEST(JpegPngLoading, PreviewLoadsScaleAndParameterReadsFillTheRecord) {
  TJpegSpec spec;
  spec.width = 320;
  spec.height = 240;
  const TempFile file("preview.jpg", EncodeJpeg(spec));
  TQVBitmap bitmap;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&bitmap);
  io.Params().Width = 80;
  io.Params().Height = 60;
  io.Params().JPEG_Scale = ioJPEG_AUTOCALC;
  ASSERT_TRUE(io.LoadFromFileAuto(file.Path()));
  // 320 x 240 divided by 4 is exactly 80 x 60. A scale of 8 would give 40 x 30, smaller than
  // wanted, so 4 is the largest scale that still covers the size.
  EXPECT_EQ(io.Params().JPEG_Scale_Used, 4);
  EXPECT_EQ(bitmap.Width(), 80);
  EXPECT_EQ(io.Params().OriginalWidth, 320);

  TQVBitmap untouched;
  // A second component with its own bitmap, so a parameters-only read can be checked to leave that
  // bitmap empty.
  TQuorvexIO info;
  info.SetAttachedQVBitmap(&untouched);
  ASSERT_TRUE(info.ParamsFromFile(file.Path(), ioUnknown));
  EXPECT_EQ(info.Params().FileType, ioJPEG);
  EXPECT_EQ(info.Params().Width, 320);
  EXPECT_TRUE(untouched.IsEmpty());
  TPngSpec fifteen = PngPicture(PNG_COLOR_TYPE_PALETTE, 4, true);
  fifteen.palette.resize(15 * 3);
  // (x + y) % 15 keeps every index below 15, inside the 15-entry palette.
  fifteen.sample = [](int x, int y, int) { return (x + y) % 15; };
  const TempFile png("info.png", EncodePng(fifteen));
  ASSERT_TRUE(info.ParamsFromFile(png.Path(), ioUnknown));
  EXPECT_EQ(info.Params().FileType, ioPNG);
  EXPECT_EQ(info.Params().BitsPerSample, 4);
  EXPECT_EQ(info.Params().ColorMapCount(), 15);
  EXPECT_TRUE(info.Params().PNG_Interlaced);
}

}  // namespace
