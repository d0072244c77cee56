// The JPEG reader on small files encoded in memory with libjpeg (each case states what it
// holds) and on the conformance suites.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include <jpeglib.h>

#include "io/jpeg/read_jpeg.h"
#include "raster/color_cmyk.h"
#include "raster/settings.h"
#include "tests/io/codec_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace qvtest;

// One suite file mislabelled .jpg holds a PNG; dispatch would hand it to the PNG reader.
void ReadByContent(const std::vector<uint8_t>& data, TReadResult& r) {
  if (data.size() > 4 && data[0] == 0x89 && data[1] == 'P')
    ReadPng(data, r);
  else
    ReadJpeg(data, r);
}

// The pattern as the reader should show it: B, G, R bytes per pixel.
std::vector<uint8_t> ExpectedBGR(const TJpegSpec& spec) {
  std::vector<uint8_t> out;
  for (int y = 0; y < spec.height; ++y)
    for (int x = 0; x < spec.width; ++x) {
      if (spec.space == TJpegSpace::Grey) {
        const uint8_t v = PatternSample(x, y, 0);
        out.insert(out.end(), {v, v, v});
      } else if (spec.space == TJpegSpace::CMYK || spec.space == TJpegSpace::YCCK) {
        const TCMYK c{PatternSample(x, y, 0), PatternSample(x, y, 1), PatternSample(x, y, 2),
                      PatternSample(x, y, 3)};
        const TRGB p = QVCMYK2RGBFormula(c);
        out.insert(out.end(), {p.b, p.g, p.r});
      } else {
        out.insert(out.end(),
                   {PatternSample(x, y, 2), PatternSample(x, y, 1), PatternSample(x, y, 0)});
      }
    }
  return out;
}

std::vector<uint8_t> RowsOf(TQVBitmap& b, int bytesPerPixel) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < b.Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(b.Scanline(y));
    out.insert(out.end(), row, row + static_cast<size_t>(b.Width()) * bytesPerPixel);
  }
  return out;
}

struct TDecodeCase {
  const char* name;
  TJpegSpec spec;
  TIOJPEGColorspace colorSpace;
  int samples;
};

TJpegSpec Spec(TJpegSpace space, int h, int v) {
  TJpegSpec s;
  s.space = space;
  s.hSamp = h;
  s.vSamp = v;
  return s;
}

// Each colour space, sampling and coding decodes to qv24RGB within a few levels of the
// encoded picture, with the parameters that describe it.
TEST(JpegReader, ColourSpacesSamplingsAndCodingsDecodeToThePicture) {
  TJpegSpec progressive = Spec(TJpegSpace::YCbCr, 2, 2);
  progressive.progressive = true;
  TJpegSpec restarts = Spec(TJpegSpace::YCbCr, 2, 1);
  restarts.restartRows = 1;
  TJpegSpec odd = Spec(TJpegSpace::YCbCr, 2, 2);
  odd.width = 37;
  odd.height = 19;
  const TDecodeCase cases[] = {
      {"grey", Spec(TJpegSpace::Grey, 1, 1), ioJPEG_GRAYLEV, 1},
      {"4:2:0", Spec(TJpegSpace::YCbCr, 2, 2), ioJPEG_YCbCr, 3},
      {"4:2:2", Spec(TJpegSpace::YCbCr, 2, 1), ioJPEG_YCbCr, 3},
      {"4:4:4", Spec(TJpegSpace::YCbCr, 1, 1), ioJPEG_YCbCr, 3},
      {"odd size 4:2:0", odd, ioJPEG_YCbCr, 3},
      {"progressive", progressive, ioJPEG_YCbCr, 3},
      {"restart markers", restarts, ioJPEG_YCbCr, 3},
      {"RGB-coded", Spec(TJpegSpace::RGB, 1, 1), ioJPEG_RGB, 3},
      {"CMYK (Adobe)", Spec(TJpegSpace::CMYK, 1, 1), ioJPEG_CMYK, 4},
      {"YCCK (Adobe)", Spec(TJpegSpace::YCCK, 2, 2), ioJPEG_YCbCrK, 4},
  };
  for (const TDecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TReadResult r;
    ReadJpeg(EncodeJpeg(c.spec), r);
    ASSERT_FALSE(r.aborted) << r.error;
    EXPECT_EQ(r.rows, c.spec.height);
    ASSERT_EQ(r.bitmap.PixelFormat(), qv24RGB);
    EXPECT_EQ(r.bitmap.Width(), c.spec.width);
    EXPECT_EQ(r.bitmap.Height(), c.spec.height);
    EXPECT_EQ(r.params.JPEG_ColorSpace, c.colorSpace);
    EXPECT_EQ(r.params.SamplesPerPixel, c.samples);
    EXPECT_EQ(r.params.JPEG_Progressive, c.spec.progressive);
    EXPECT_EQ(r.params.JPEG_WarningTot, 0);
    const std::vector<uint8_t> expected = ExpectedBGR(c.spec);
    EXPECT_LE(MaxDifference(RowsOf(r.bitmap, 3), expected), 24);
    EXPECT_LT(MeanDifference(RowsOf(r.bitmap, 3), expected), 3.0);
  }
}

// Native format keeps grey as qv8g and CMYK as qvCMYK (stored inverted, Adobe's way);
// non-inverted CMYK data read with invertCMYK ends up the same.
TEST(JpegReader, NativeFormatsAndCMYKInversion) {
  TReadResult grey;
  const TJpegSpec greySpec = Spec(TJpegSpace::Grey, 1, 1);
  ReadJpeg(EncodeJpeg(greySpec), grey, true);
  ASSERT_EQ(grey.bitmap.PixelFormat(), qv8g);
  std::vector<uint8_t> greyExpected;
  for (int y = 0; y < greySpec.height; ++y)
    for (int x = 0; x < greySpec.width; ++x) greyExpected.push_back(PatternSample(x, y, 0));
  EXPECT_LE(MaxDifference(RowsOf(grey.bitmap, 1), greyExpected), 8);

  for (TJpegSpace space : {TJpegSpace::CMYK, TJpegSpace::YCCK}) {
    SCOPED_TRACE(space == TJpegSpace::CMYK ? "CMYK" : "YCCK");
    TJpegSpec spec = Spec(space, 1, 1);
    std::vector<uint8_t> stored;
    for (int y = 0; y < spec.height; ++y)
      for (int x = 0; x < spec.width; ++x)
        for (int ch = 0; ch < 4; ++ch) stored.push_back(PatternSample(x, y, ch));
    TReadResult native;
    ReadJpeg(EncodeJpeg(spec), native, true);
    ASSERT_EQ(native.bitmap.PixelFormat(), qvCMYK);
    EXPECT_LE(MaxDifference(RowsOf(native.bitmap, 4), stored), 12);

    // The same picture with plain (not inverted) samples and no Adobe marker.
    TJpegSpec plain = spec;
    plain.adobeMarker = false;
    std::vector<uint8_t> data = EncodeJpeg(plain);
    TReadResult adobe, inverted;
    ReadJpeg(EncodeJpeg(spec), adobe);
    ReadJpeg(data, inverted, false, false, true);
    ASSERT_FALSE(inverted.aborted) << inverted.error;
    // Without the Adobe marker the encoder wrote the samples as given: reading them as
    // non-inverted turns every sample over, so the colours are those of 255 - sample.
    std::vector<uint8_t> flipped;
    for (int y = 0; y < spec.height; ++y)
      for (int x = 0; x < spec.width; ++x) {
        const TCMYK c{static_cast<uint8_t>(255 - PatternSample(x, y, 0)),
                      static_cast<uint8_t>(255 - PatternSample(x, y, 1)),
                      static_cast<uint8_t>(255 - PatternSample(x, y, 2)),
                      static_cast<uint8_t>(255 - PatternSample(x, y, 3))};
        const TRGB p = QVCMYK2RGBFormula(c);
        flipped.insert(flipped.end(), {p.b, p.g, p.r});
      }
    if (space == TJpegSpace::CMYK) {
      EXPECT_LE(MaxDifference(RowsOf(inverted.bitmap, 3), flipped), 24);
      // Kept natively, plain samples are turned over too: qvCMYK always holds them inverted.
      TReadResult nativePlain;
      ReadJpeg(data, nativePlain, true, false, true);
      ASSERT_EQ(nativePlain.bitmap.PixelFormat(), qvCMYK);
      std::vector<uint8_t> turned = stored;
      for (uint8_t& v : turned) v = static_cast<uint8_t>(255 - v);
      EXPECT_LE(MaxDifference(RowsOf(nativePlain.bitmap, 4), turned), 12);
    }
    EXPECT_LE(MaxDifference(RowsOf(adobe.bitmap, 3), ExpectedBGR(spec)), 24);
  }
}

TEST(JpegReader, LeadingDataUpTo149BytesIsSkipped) {
  const std::vector<uint8_t> jpeg = EncodeJpeg(TJpegSpec{});
  TReadResult plain;
  ReadJpeg(jpeg, plain);
  ASSERT_FALSE(plain.aborted);
  for (size_t junk : {size_t{1}, size_t{20}, size_t{149}, size_t{150}, size_t{400}}) {
    SCOPED_TRACE(junk);
    std::vector<uint8_t> data(junk, 0x5A);
    data.insert(data.end(), jpeg.begin(), jpeg.end());
    TReadResult r;
    ReadJpeg(data, r);
    if (junk < 150) {
      ASSERT_FALSE(r.aborted) << r.error;
      EXPECT_EQ(RowsOf(r.bitmap, 3), RowsOf(plain.bitmap, 3));
    } else {
      EXPECT_TRUE(r.aborted);
      EXPECT_EQ(r.rows, 0);
      EXPECT_NE(r.error.find("150"), std::string::npos) << r.error;
    }
  }
}

// Scaled decoding: the size rounds up, and each pixel is close to the average of the
// full-size pixels it covers.
TEST(JpegReader, ScaledDecodingAtHalfQuarterAndEighth) {
  TJpegSpec spec;
  spec.width = 100;
  spec.height = 60;
  const std::vector<uint8_t> data = EncodeJpeg(spec);
  TReadResult full;
  ReadJpeg(data, full);
  const std::pair<TIOJPEGScale, int> scales[] = {
      {ioJPEG_HALF, 2}, {ioJPEG_QUARTER, 4}, {ioJPEG_EIGHTH, 8}};
  for (const auto& [scale, d] : scales) {
    SCOPED_TRACE(d);
    TReadResult r;
    r.params.JPEG_Scale = scale;
    ReadJpeg(data, r);
    ASSERT_FALSE(r.aborted) << r.error;
    EXPECT_EQ(r.params.JPEG_Scale_Used, d);
    EXPECT_EQ(r.bitmap.Width(), (spec.width + d - 1) / d);
    EXPECT_EQ(r.bitmap.Height(), (spec.height + d - 1) / d);
    EXPECT_EQ(r.params.Width, r.bitmap.Width());
    EXPECT_EQ(r.params.OriginalWidth, spec.width);
    double worst = 0;
    for (int y = 0; y < spec.height / d; ++y)
      for (int x = 0; x < spec.width / d; ++x) {
        double sum = 0;
        for (int j = 0; j < d; ++j)
          for (int i = 0; i < d; ++i) sum += full.bitmap.Pixels_qv24RGB(x * d + i, y * d + j).g;
        worst = std::max(worst, std::abs(sum / (d * d) - r.bitmap.Pixels_qv24RGB(x, y).g));
      }
    EXPECT_LT(worst, 12.0);
  }
}

TEST(JpegReader, AutoCalcPicksTheLargestScaleThatCoversTheWantedSize) {
  EXPECT_EQ(QVJpegAutoScale(4000, 3000, 300, 300), 8);
  EXPECT_EQ(QVJpegAutoScale(2000, 1000, 300, 300), 2);
  EXPECT_EQ(QVJpegAutoScale(1199, 1200, 300, 300), 2);
  EXPECT_EQ(QVJpegAutoScale(1200, 1200, 300, 300), 4);
  EXPECT_EQ(QVJpegAutoScale(200, 200, 300, 300), 1);
  EXPECT_EQ(QVJpegAutoScale(4000, 3000, 0, 300), 1);
  TJpegSpec spec;
  spec.width = 200;
  spec.height = 100;
  TReadResult r;
  r.params.JPEG_Scale = ioJPEG_AUTOCALC;
  r.params.Width = 50;
  r.params.Height = 40;
  ReadJpeg(EncodeJpeg(spec), r);
  EXPECT_EQ(r.params.JPEG_Scale_Used, 2);
  EXPECT_EQ(r.bitmap.Width(), 100);
  EXPECT_EQ(r.bitmap.Height(), 50);
}

TEST(JpegReader, ResolutionFromJfifDensityAndExif) {
  struct {
    const char* name;
    bool jfif;
    int unit, x, y;
    double exifRes;  // 0: no EXIF
    int exifUnit;
    int dpiX, dpiY;
  } cases[] = {
      {"aspect only", true, 0, 1, 1, 0, 2, 1, 1},  // the loader's CheckDPI turns 1 into 300
      {"aspect only, EXIF 72", true, 0, 1, 1, 72, 2, 72, 72},
      {"inches beat EXIF", true, 1, 96, 96, 72, 2, 96, 96},
      {"centimetres", true, 2, 118, 118, 0, 2, 299, 299},
      {"EXIF in centimetres", true, 0, 1, 1, 40, 3, 101, 101},
      {"aspect 2:1 kept", true, 0, 2, 1, 72, 2, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TJpegSpec spec;
    spec.jfif = c.jfif;
    spec.densityUnit = c.unit;
    spec.xDensity = c.x;
    spec.yDensity = c.y;
    if (c.exifRes > 0)
      spec.markers.push_back({JPEG_APP0 + 1, ExifPayload(1, c.exifRes, c.exifRes, c.exifUnit)});
    TReadResult r;
    ReadJpeg(EncodeJpeg(spec), r);
    ASSERT_FALSE(r.aborted) << r.error;
    EXPECT_EQ(r.params.DpiX(), c.dpiX);
    EXPECT_EQ(r.params.DpiY(), c.dpiY);
  }
}

// Every EXIF orientation turns the picture upright: the same decode as stored, mapped as the
// orientation defines (2 to 4 mirror or turn it half way, 5 to 8 swap its width and height).
TEST(JpegReader, ExifOrientationsTurnThePictureUpright) {
  const int w = 24, h = 16;
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    TJpegSpec spec;
    spec.width = w;
    spec.height = h;
    spec.markers.push_back({JPEG_APP0 + 1, ExifPayload(orientation, 72, 72, 2)});
    const std::vector<uint8_t> data = EncodeJpeg(spec);
    TReadResult stored, upright;
    upright.params.JPEG_EnableAdjustOrientation = true;
    ReadJpeg(data, stored);
    ReadJpeg(data, upright);
    ASSERT_FALSE(stored.aborted || upright.aborted);
    EXPECT_EQ(stored.params.EXIF_Orientation, orientation);
    EXPECT_EQ(upright.params.EXIF_Orientation, 1);
    const bool turned = orientation >= 5;
    ASSERT_EQ(upright.bitmap.Width(), turned ? h : w);
    ASSERT_EQ(upright.bitmap.Height(), turned ? w : h);
    const std::vector<uint8_t> from = ToRGBA(stored.bitmap), to = ToRGBA(upright.bitmap);
    const int uw = upright.bitmap.Width(), uh = upright.bitmap.Height();
    for (int y = 0; y < uh; ++y)
      for (int x = 0; x < uw; ++x) {
        // The stored pixel that shows at upright (x, y).
        int sx = x, sy = y;
        switch (orientation) {
          case 2: sx = w - 1 - x; break;
          case 3: sx = w - 1 - x; sy = h - 1 - y; break;
          case 4: sy = h - 1 - y; break;
          case 5: sx = y; sy = x; break;
          case 6: sx = y; sy = h - 1 - x; break;
          case 7: sx = w - 1 - y; sy = h - 1 - x; break;
          case 8: sx = w - 1 - y; sy = x; break;
          default: break;
        }
        const size_t a = (static_cast<size_t>(y) * uw + x) * 4, b = (static_cast<size_t>(sy) * w + sx) * 4;
        ASSERT_TRUE(std::equal(to.begin() + a, to.begin() + a + 4, from.begin() + b))
            << "upright " << x << "," << y;
      }
  }
}

TEST(JpegReader, MarkersXmpIptcAndTheIccProfileAreKept) {
  TJpegSpec spec;
  const std::string xmp = "<x:xmpmeta>hello</x:xmpmeta>";
  std::vector<uint8_t> xmpMarker(std::begin("http://ns.adobe.com/xap/1.0/"),
                                 std::end("http://ns.adobe.com/xap/1.0/"));
  xmpMarker.insert(xmpMarker.end(), xmp.begin(), xmp.end());
  // A Photoshop block with one IPTC dataset 2:120 (caption) "Hi".
  std::vector<uint8_t> iptc(std::begin("Photoshop 3.0"), std::end("Photoshop 3.0"));
  const uint8_t resource[] = {'8', 'B', 'I',  'M', 0x04, 0x04, 0, 0,   0,   0,
                              0,   7,   0x1C, 2,   120,  0,    2, 'H', 'i', 0};
  iptc.insert(iptc.end(), std::begin(resource), std::end(resource));
  spec.markers = {
      {JPEG_COM, {'n', 'o', 't', 'e'}}, {JPEG_APP0 + 1, xmpMarker}, {JPEG_APP0 + 13, iptc}};
  // A profile large enough to need two APP2 chunks.
  spec.icc.resize(70000);
  for (size_t i = 0; i < spec.icc.size(); ++i) spec.icc[i] = static_cast<uint8_t>(i * 7 + i / 251);
  TReadResult r;
  ReadJpeg(EncodeJpeg(spec), r);
  ASSERT_FALSE(r.aborted) << r.error;
  // JFIF APP0 is left out; COM, APP1, APP13 and the two APP2 chunks are kept in order.
  std::vector<int> types;
  for (const TIOMarker& m : r.params.JPEG_MarkerList) types.push_back(m.Type);
  EXPECT_EQ(types, (std::vector<int>{JPEG_COM, JPEG_APP0 + 1, JPEG_APP0 + 13, JPEG_APP0 + 2,
                                     JPEG_APP0 + 2}));
  EXPECT_EQ(r.params.XMP_Info, xmp);
  ASSERT_EQ(r.params.IPTC_Info.size(), 1u);
  EXPECT_EQ(r.params.IPTC_Info[0], (std::vector<uint8_t>{2, 120, 'H', 'i'}));
  EXPECT_EQ(r.params.InputICCProfile.Data(), spec.icc);
  EXPECT_EQ(r.bitmap.ColorProfile.Data(), spec.icc);
}

TEST(JpegReader, TruncatedScanLoadsPaddedWithAWarning) {
  TJpegSpec spec;
  spec.width = 64;
  spec.height = 64;
  const std::vector<uint8_t> whole = EncodeJpeg(spec);
  TReadResult r;
  ReadJpeg(
      std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 2 / 3)),
      r);
  EXPECT_FALSE(r.aborted) << r.error;
  EXPECT_EQ(r.rows, 64);
  EXPECT_GT(r.params.JPEG_WarningTot, 0);
  EXPECT_NE(r.params.JPEG_WarningCode, 0);
}

// Damage after the last scan, met only while finishing, costs a warning, not the image.
TEST(JpegReader, DamageAfterTheImageKeepsTheImage) {
  TJpegSpec spec;
  std::vector<uint8_t> data = EncodeJpeg(spec);
  ASSERT_EQ(data[data.size() - 2], 0xFF);
  data.resize(data.size() - 2);  // drop the end-of-image marker
  const uint8_t badTable[] = {0xFF, 0xC4, 0x00, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xD9};
  data.insert(data.end(), std::begin(badTable), std::end(badTable));
  TReadResult r, clean;
  ReadJpeg(data, r);
  ReadJpeg(EncodeJpeg(spec), clean);
  EXPECT_FALSE(r.aborted) << r.error;
  EXPECT_GT(r.params.JPEG_WarningTot, 0);
  EXPECT_EQ(RowsOf(r.bitmap, 3), RowsOf(clean.bitmap, 3));
}

TEST(JpegReader, BadInputAbortsWithTheLibrarysReason) {
  const std::vector<uint8_t> good = EncodeJpeg(TJpegSpec{});
  struct {
    const char* name;
    std::vector<uint8_t> data;
    const char* reason;
  } cases[] = {
      {"empty", {}, "150"},
      {"signature only", {0xFF, 0xD8, 0xFF}, "JPEG: "},
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 40), "JPEG: "},
      {"Huffman table of a bad length",
       {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "Bogus marker length"},
      {"no image", {0xFF, 0xD8, 0xFF, 0xD9}, "contains no image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TReadResult r;
    ReadJpeg(c.data, r);
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(r.rows, 0);
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('%'), std::string::npos) << r.error;
  }
}

// JPEG data inside TIFF files keeps its tables in a stream of their own.
TEST(JpegReader, AbbreviatedDataDecodesWithItsTableStream) {
  TJpegSpec spec;
  std::vector<uint8_t> tables;
  const std::vector<uint8_t> image = EncodeJpeg(spec, &tables);
  ASSERT_GT(tables.size(), 100u);
  TReadResult withTables, without, whole;
  ReadJpegWithTables(tables, image, withTables);
  ASSERT_FALSE(withTables.aborted) << withTables.error;
  ReadJpeg(EncodeJpeg(spec), whole);
  EXPECT_EQ(RowsOf(withTables.bitmap, 3), RowsOf(whole.bitmap, 3));
  ReadJpeg(image, without);
  EXPECT_TRUE(without.aborted);  // the tables are missing
}

TEST(JpegReader, MaxRowsReadsOnlyThatManyRows) {
  TJpegSpec spec;
  spec.height = 40;
  const std::vector<uint8_t> data = EncodeJpeg(spec);
  TReadResult all, part;
  ReadJpeg(data, all);
  ReadJpeg(data, part, false, false, false, 17);
  EXPECT_FALSE(part.aborted) << part.error;
  EXPECT_EQ(part.rows, 17);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < spec.width; ++x)
      ASSERT_EQ(part.bitmap.Pixels_qv24RGB(x, y).g, all.bitmap.Pixels_qv24RGB(x, y).g);
}

TEST(JpegReader, PreviewFillsParametersOnly) {
  TJpegSpec spec;
  spec.width = 90;
  spec.height = 50;
  spec.progressive = true;
  TReadResult r;
  r.params.JPEG_Scale = ioJPEG_QUARTER;
  ReadJpeg(EncodeJpeg(spec), r, false, true);
  EXPECT_FALSE(r.aborted);
  EXPECT_TRUE(r.bitmap.IsEmpty());
  EXPECT_EQ(r.params.Width, 90);
  EXPECT_EQ(r.params.Height, 50);
  EXPECT_EQ(r.params.JPEG_Scale_Used, 4);
  EXPECT_TRUE(r.params.JPEG_Progressive);
}

TEST(JpegReader, ProgressCountsRowsUpTo100) {
  TJpegSpec spec;
  spec.height = 200;
  TReadResult r;
  ReadJpeg(EncodeJpeg(spec), r);
  ASSERT_FALSE(r.progress.empty());
  EXPECT_EQ(r.progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(r.progress.begin(), r.progress.end()));
}

// --- conformance suites

// libjpeg with its default (accurate integer) transform and fancy upsampling gives the
// same pixels as Pillow built on the same library: every valid YCbCr, RGB and grey file of
// the suites matches Pillow's hash exactly.
TEST(JpegConformance, ValidFilesDecodeLikeTheSameLibraryDoesElsewhere) {
  QV_REQUIRE_SUITE("jpeg");
  int compared = 0;
  for (const char* suite : {"jpeg/jpeg-decoder-reftest/", "jpeg/go-image-testdata/",
                            "jpeg/mozilla-reftest/", "jpeg/libjpeg-turbo-testimages/"}) {
    for (const TManifestRow& row : ManifestRows(suite)) {
      if (row.outcome != "valid" || row.pillowSha.empty()) continue;
      SCOPED_TRACE(row.path);
      TReadResult r;
      ReadByContent(ReadSuiteFile(row.path), r);
      ASSERT_FALSE(r.aborted) << r.error;
      if (r.params.SamplesPerPixel == 4) continue;  // CMYK: the second opinions use other formulas
      EXPECT_EQ(Sha256Hex(ToRGBA(r.bitmap)), row.pillowSha);
      ++compared;
    }
  }
  EXPECT_GT(compared, 50);
}

// The suites' own reference pictures, at the same size and within a few levels in every
// sample, CMYK and YCCK included.
TEST(JpegConformance, FilesMatchTheSuitesReferencePictures) {
  QV_REQUIRE_SUITE("jpeg");
  int compared = 0;
  for (const char* suite : {"jpeg/jpeg-decoder-reftest/", "jpeg/mozilla-reftest/"}) {
    for (const TManifestRow& row : ManifestRows(suite)) {
      if (row.outcome != "valid" || row.reference.empty() ||
          row.reference.find('|') != std::string::npos)
        continue;
      SCOPED_TRACE(row.path);
      const std::string dir = row.path.substr(0, row.path.rfind('/') + 1);
      TReadResult ref, r;
      ReadPng(ReadSuiteFile(row.reference.substr(std::string("shared/conformance/").size())), ref);
      ASSERT_FALSE(ref.aborted) << row.reference;
      ReadByContent(ReadSuiteFile(row.path), r);
      ASSERT_FALSE(r.aborted) << r.error;
      ASSERT_EQ(r.bitmap.Width(), ref.bitmap.Width());
      ASSERT_EQ(r.bitmap.Height(), ref.bitmap.Height());
      // Every sample, so that one garbage row or block fails (the worst is 3 today: IDCT and
      // upsampling rounding of other decoders).
      EXPECT_LE(MaxDifference(ToRGBA(r.bitmap), ToRGBA(ref.bitmap)), 4);
      ++compared;
    }
  }
  EXPECT_GT(compared, 25);
}

// Every EXIF orientation, turned upright, gives what the suite says: the same picture the
// same way up (Pillow's transposed decode, pixel for pixel).
TEST(JpegConformance, ExifOrientationsOneToEightTurnUpright) {
  QV_REQUIRE_SUITE("jpeg");
  int compared = 0;
  for (const TManifestRow& row : ManifestRows("jpeg/exif-orientation-examples/")) {
    SCOPED_TRACE(row.path);
    const std::vector<uint8_t> data = ReadSuiteFile(row.path);
    TReadResult upright, stored;
    upright.params.JPEG_EnableAdjustOrientation = true;
    ReadJpeg(data, upright);
    ReadJpeg(data, stored);
    ASSERT_FALSE(upright.aborted || stored.aborted);
    const int orientation = stored.params.EXIF_Orientation;
    const bool portrait = row.path.find("Portrait") != std::string::npos;
    EXPECT_EQ(upright.bitmap.Width(), portrait ? 1200 : 1800);
    EXPECT_EQ(upright.params.EXIF_Orientation, 1);
    EXPECT_EQ(Sha256Hex(ToRGBA(upright.bitmap)),
              row.orientedSha.empty() ? row.pillowSha : row.orientedSha);
    if (orientation >= 5 && orientation <= 8) {
      EXPECT_EQ(stored.bitmap.Width(), portrait ? 1800 : 1200);
    }
    ++compared;
  }
  EXPECT_EQ(compared, 18);
}

// Damaged files of the crash corpus end in a clean abort or in an image, never worse.
TEST(JpegConformance, DamagedFilesNeverCrash) {
  QV_REQUIRE_SUITE("jpeg");
  int files = 0;
  for (const TManifestRow& row : ManifestRows("jpeg/jpeg-decoder-crashtest/")) {
    SCOPED_TRACE(row.path);
    TReadResult r;
    ReadJpeg(ReadSuiteFile(row.path), r);
    if (r.aborted)
      EXPECT_FALSE(r.error.empty());
    else
      EXPECT_FALSE(r.bitmap.IsEmpty());
    ++files;
  }
  EXPECT_GT(files, 100);
}

}  // namespace
