// The TIFF reader on files written for each case: pages, byte orders and BigTIFF, alpha,
// fax, predictor, resolution, tiles, planes, every sample conversion, orientation, metadata
// and the damaged files a viewer meets. Expected pixels come from the formats' definitions,
// computed here, never from the reader.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "io/tiff/read_tiff.h"
#include "io/tiff/tiff_row_source.h"
#include "raster/color_cmyk.h"
#include "tests/io/tiff_codec_test_support.h"
#include "tests/io/tiff_test_builder.h"
#include "tests/raster/raster_test_util.h"
#include "raster/settings.h"

using namespace tifftest;

namespace {

Bytes Rgb8File(int w, int h, int compression = 1, bool predictor = false) {
  Bytes rows = PackRows(Samples(w, h, 3, Coded), w, h, 3, 8);
  if (predictor) rows = Differenced(rows, w, 3);
  Bytes data = compression == 5 ? qvtest::EncodeLzw(rows) : compression == 8 ? Deflate(rows) : rows;
  TFile f;
  f.pages.push_back(Page(w, h, 3, 8, 2, compression, {data}));
  if (predictor) f.pages[0].Add(317, 3, {2});
  return f.Build();
}

}  // namespace

// Page p is filled with 10 + 100 p, so the pages hold 10, 110 and 210. Reading index 2 must show
// 210 in all three channels at its last pixel, (3, 2).
TEST(TiffReader, ThirdPageOfThreeAndAFourthThatDoesNotExist) {
  TFile f;
  for (int page = 0; page < 3; ++page)
    f.pages.push_back(Page(4, 3, 1, 8, 1, 1, {Bytes(12, static_cast<uint8_t>(10 + 100 * page))}));
  const Bytes file = f.Build();
  TRead third;
  ReadTiff(file, third, {.index = 2});
  ASSERT_FALSE(third.aborted) << third.error;
  EXPECT_EQ(third.pages, 3);
  EXPECT_EQ(third.params.ImageCount(), 3);
  EXPECT_EQ(Pixel(third, 3, 2), Argb(255, 210, 210, 210));
  TRead fourth;
  // Index 3 is one past the last page. The read aborts, yet the image count of 3 is still filled
  // in, so a failed read still reports how many pages exist.
  ReadTiff(file, fourth, {.index = 3});
  EXPECT_TRUE(fourth.aborted);
  EXPECT_EQ(fourth.params.ImageCount(), 3);
}

// Both byte orders, classic and BigTIFF: the same 16-bit grey picture.
TEST(TiffReader, ByteOrdersAndBigTiffLoadTheSamePicture) {
  // The sample at (4, 3) is 1000 x 4 + 9000 x 3 + 7 = 31007. It is the largest in the picture and
  // stays below 65536, so no sample wraps.
  const std::vector<uint32_t> grey =
      Samples(5, 4, 1, [](int x, int y, int) { return 1000u * x + 9000u * y + 7; });
  Bytes reference;
  for (bool bigEndian : {false, true}) {
    for (bool bigTiff : {false, true}) {
      TFile f;
      f.bigEndian = bigEndian;
      f.bigTiff = bigTiff;
      // PackRows is given the byte order, so each of the four files stores its 16-bit samples in
      // the order its header declares.
      f.pages.push_back(Page(5, 4, 1, 16, 1, 1, {PackRows(grey, 5, 4, 1, 16, bigEndian)}));
      TRead r;
      ReadTiff(f.Build(), r, {.native = true});
      ASSERT_FALSE(r.aborted) << r.error;
      ASSERT_EQ(r.bitmap.PixelFormat(), qv16g);
      EXPECT_EQ(r.params.TIFF_BigTIFF, bigTiff);
      EXPECT_EQ(r.params.TIFF_ByteOrder, bigEndian ? ioBigEndian : ioLittleEndian);
      const auto* row = static_cast<const uint16_t*>(r.bitmap.Scanline(3));
      EXPECT_EQ(row[4], 4000u + 27000u + 7u);
      Bytes rgba = RGBA(r);
      // The first combination read, little-endian classic, becomes the reference. The other three
      // must match it byte for byte after conversion to RGBA.
      if (reference.empty()) reference = rgba;
      EXPECT_EQ(rgba, reference) << "big-endian " << bigEndian << " BigTIFF " << bigTiff;
    }
  }
}

TEST(TiffReader, AlphaWithAndWithoutIgnoreAlphaAndAssociatedAlphaUndone) {
  // Red 200, green 100, blue 50 at alpha 128 everywhere; unassociated, then associated.
  for (int extra : {2, 1}) {
    TFile f;
    const int stored = extra == 1 ? 1 : 0;  // associated: colours multiplied by alpha
    const auto sample = [&](int, int, int c) -> uint32_t {
      const uint32_t colour[3] = {200, 100, 50};
      if (c == 3) return 128;
      // With associated alpha each colour is stored as colour x 128 / 255 in integer division: 200
      // becomes 100, 100 becomes 50 and 50 becomes 25. Undoing it truncates again, so the reader
      // shows one step below each original.
      return stored ? colour[c] * 128 / 255 : colour[c];
    };
    f.pages.push_back(Page(3, 2, 4, 8, 2, 1, {PackRows(Samples(3, 2, 4, sample), 3, 2, 4, 8)}));
    f.pages[0].Add(338, 3, {static_cast<uint64_t>(extra)});
    TRead r;
    ReadTiff(f.Build(), r);
    ASSERT_FALSE(r.aborted) << r.error;
    ASSERT_TRUE(r.alpha);
    const uint32_t p = Pixel(r, 2, 1);
    EXPECT_EQ(p >> 24, 128u);
    if (extra == 2) {
      EXPECT_EQ(p, Argb(128, 200, 100, 50));
    } else {
      // 100 x 128 / 255 = 50 stored; 50 x 255 / 128 = 99 shown (whole part).
      EXPECT_EQ(p, Argb(128, 199, 99, 49));
    }
    // Reading the same file with ignoreAlpha must drop the alpha flag and show every pixel opaque,
    // for both kinds of alpha.
    TRead ignored;
    ReadTiff(f.Build(), ignored, {.ignoreAlpha = true});
    ASSERT_FALSE(ignored.aborted);
    EXPECT_FALSE(ignored.alpha);
    EXPECT_EQ(Pixel(ignored, 0, 0) >> 24, 255u);
  }
}

TEST(TiffReader, GroupFourFaxIsBlackTextOnWhiteInOneBit) {
  // A black bar in rows 2..3, columns 3..8 of a 20 x 6 page.
  std::vector<std::vector<uint8_t>> rows(6, std::vector<uint8_t>(20, 0));
  // The 0/1 grid is the encoder's input and also the expected picture, so the two cannot drift
  // apart.
  for (int y = 2; y <= 3; ++y)
    for (int x = 3; x <= 8; ++x) rows[y][x] = 1;
  qvtest::TFaxEncodeOptions options;
  options.compression = 4;
  // Both photometric values use the same coded fax bits. Only the meaning of a set bit flips, so
  // bar and paper colours swap while the 1-bit format and G4 compression stay the same.
  for (int photometric : {0, 1}) {
    TFile f;
    f.pages.push_back(Page(20, 6, 1, 1, photometric, 4, {qvtest::EncodeFax(rows, 20, options)}));
    TRead r;
    ReadTiff(f.Build(), r);
    ASSERT_FALSE(r.aborted) << r.error;
    ASSERT_EQ(r.bitmap.PixelFormat(), qv1g);
    EXPECT_EQ(r.params.TIFF_Compression, ioTIFF_G4FAX);
    // A white-is-zero fax shows the bar black; black-is-zero the reverse.
    const uint32_t bar = photometric == 0 ? Argb(255, 0, 0, 0) : Argb(255, 255, 255, 255);
    const uint32_t paper = photometric == 0 ? Argb(255, 255, 255, 255) : Argb(255, 0, 0, 0);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 20; ++x)
        EXPECT_EQ(Pixel(r, x, y), rows[y][x] ? bar : paper) << x << "," << y;
  }
}

// Each packed file is differenced before LZW or Deflate. Its decoded RGBA must equal that of the
// raw file, pixel for pixel.
TEST(TiffReader, PredictorWithLzwAndDeflateEqualsUncompressed) {
  TRead plain;
  ReadTiff(Rgb8File(37, 9), plain);
  ASSERT_FALSE(plain.aborted);
  for (int compression : {5, 8}) {
    TRead packed;
    ReadTiff(Rgb8File(37, 9, compression, true), packed);
    ASSERT_FALSE(packed.aborted) << packed.error;
    EXPECT_EQ(RGBA(packed), RGBA(plain)) << "compression " << compression;
  }
  // 16-bit grey, big-endian, with predictor and LZW against its plain twin.
  const std::vector<uint32_t> grey =
      Samples(11, 3, 1, [](int x, int y, int) { return 50000u - 3000u * x + y; });
  // The 16-bit differences are taken by hand on big-endian byte pairs, against the definition:
  // each sample minus its left neighbour, modulo 65536. For row 0 at x = 1 this is 47000 - 50000,
  // which is stored as 62536.
  Bytes rows = PackRows(grey, 11, 3, 1, 16, true);
  Bytes diff = rows;
  for (int y = 0; y < 3; ++y)
    for (int x = 10; x >= 1; --x) {
      const size_t at = (static_cast<size_t>(y) * 11 + x) * 2;
      const uint16_t v = static_cast<uint16_t>((rows[at] << 8 | rows[at + 1]) -
                                               (rows[at - 2] << 8 | rows[at - 1]));
      diff[at] = static_cast<uint8_t>(v >> 8);
      diff[at + 1] = static_cast<uint8_t>(v);
    }
  TFile a, b;
  a.bigEndian = b.bigEndian = true;
  a.pages.push_back(Page(11, 3, 1, 16, 1, 1, {rows}));
  b.pages.push_back(Page(11, 3, 1, 16, 1, 5, {qvtest::EncodeLzw(diff)}));
  b.pages[0].Add(317, 3, {2});
  TRead ra, rb;
  ReadTiff(a.Build(), ra, {.native = true});
  ReadTiff(b.Build(), rb, {.native = true});
  ASSERT_FALSE(rb.aborted) << rb.error;
  // 22 bytes is 11 samples of 2 bytes, a whole native row. The rows are compared raw, so no
  // conversion can hide a byte-order slip.
  for (int y = 0; y < 3; ++y)
    EXPECT_EQ(0, std::memcmp(ra.bitmap.Scanline(y), rb.bitmap.Scanline(y), 22)) << "row " << y;
}

TEST(TiffReader, ResolutionPerInchAndPerCentimetre) {
  // Each case gives the rational written for both resolutions, the unit, the expected dots per
  // inch and the expected EXIF X resolution.
  struct TCase {
    uint64_t num, den;
    int unit;
    int dpi;
    double exif;
  } cases[] = {{300, 1, 2, 300, 300},
               {11811, 100, 3, 300, 118.11 * 2.54},
               {72, 1, 1, 72, 72},
               {0, 1, 2, 300, 0}};
  // 118.11 per centimetre is 118.11 x 2.54 = 299.9994 per inch. DpiX must round this to 300, while
  // EXIF keeps the exact per-inch value. Unit 1 leaves 72 as it is. A zero numerator gives EXIF 0,
  // but DpiX reports 300.
  for (const TCase& c : cases) {
    TFile f;
    f.pages.push_back(Page(2, 2, 1, 8, 1, 1, {Bytes(4, 0)}));
    f.pages[0]
        .Rational(282, c.num, c.den)
        .Rational(283, c.num, c.den)
        .Add(296, 3, {static_cast<uint64_t>(c.unit)});
    TRead r;
    ReadTiff(f.Build(), r);
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(r.params.DpiX(), c.dpi) << c.num << "/" << c.den << " unit " << c.unit;
    EXPECT_EQ(r.params.DpiY(), c.dpi);
    EXPECT_NEAR(r.params.EXIF_XResolution, c.exif, 1e-9);
  }
}

TEST(TiffReader, TilesStripsAsTilesAndOneTileEqualTheStrippedPicture) {
  // A 40 x 23 picture in 16 x 16 tiles needs 3 columns and 2 rows of tiles, six in all. The right
  // column runs 8 pixels past the width and the lower row 9 rows past the height.
  const int w = 40, h = 23, tw = 16, tl = 16;
  TRead stripped;
  ReadTiff(Rgb8File(w, h), stripped);
  const std::vector<uint32_t> all = Samples(w, h, 3, Coded);
  // Tiles cut from the picture; parts past its edges hold garbage that must not show.
  std::vector<Bytes> tiles;
  for (int ty = 0; ty < h; ty += tl)
    for (int tx = 0; tx < w; tx += tw)
      tiles.push_back(PackRows(Samples(tw, tl, 3,
                                       [&](int x, int y, int c) {
                                         // Padding is 0xA5 rather than 0, so any padding copied
                                         // into the picture would show as a wrong colour instead
                                         // of passing as black.
                                         return tx + x < w && ty + y < h ? Coded(tx + x, ty + y, c)
                                                                         : 0xA5u;
                                       }),
                               tw, tl, 3, 8));
  // With tiled false the builder is asked to lay the same chunks out as strips. Tag 278 is removed
  // and the tile width and length tags are added in both runs, and the read must still give the
  // stripped picture.
  for (bool asStrips : {false, true}) {
    TFile f;
    f.pages.push_back(Page(w, h, 3, 8, 2, 1, tiles));
    f.pages[0].tiled = !asStrips;
    f.pages[0].Remove(278).Add(322, 3, {tw}).Add(323, 3, {tl});
    TRead tiled;
    ReadTiff(f.Build(), tiled);
    ASSERT_FALSE(tiled.aborted) << tiled.error;
    EXPECT_EQ(RGBA(tiled), RGBA(stripped)) << (asStrips ? "strips taken as tiles" : "tiles");
    // Tile 4 (second row, second column) alone.
    TRead one;
    ReadTiff(f.Build(), one, {.tile = 4});
    ASSERT_FALSE(one.aborted) << one.error;
    EXPECT_EQ(one.bitmap.Width(), tw);
    EXPECT_EQ(one.bitmap.Height(), tl);
    EXPECT_EQ(Pixel(one, 3, 5), Pixel(stripped, tw + 3, tl + 5));
  }
}

TEST(TiffReader, SeparatePlanesEqualContiguousSamples) {
  const int w = 9, h = 5;
  for (int bits : {8, 16}) {
    // At 16 bits each 8-bit value v is stored as v x 257, whose high byte is v again. This keeps
    // the picture the same at both depths.
    const auto f3 = [&](int x, int y, int c) -> uint32_t {
      return bits == 8 ? Coded(x, y, c) : Coded(x, y, c) * 257u;
    };
    TFile contiguous, planar;
    contiguous.pages.push_back(
        Page(w, h, 3, bits, 2, 1, {PackRows(Samples(w, h, 3, f3), w, h, 3, bits)}));
    std::vector<Bytes> planes;
    // Each plane holds one channel of the whole picture. Tag 284 set to 2 on the planar page marks
    // its three chunks as planes.
    for (int c = 0; c < 3; ++c)
      planes.push_back(PackRows(Samples(w, h, 1, [&](int x, int y, int) { return f3(x, y, c); }), w,
                                h, 1, bits));
    planar.pages.push_back(Page(w, h, 3, bits, 2, 1, planes));
    planar.pages[0].Add(284, 3, {2});
    TRead a, b;
    ReadTiff(contiguous.Build(), a);
    ReadTiff(planar.Build(), b);
    ASSERT_FALSE(b.aborted) << b.error;
    EXPECT_EQ(RGBA(a), RGBA(b)) << bits << " bits";
  }
}

// One pixel of each sample layout, against the definitions of the formats.
TEST(TiffReader, EverySampleConversion) {
  // Each case writes a 2 x 1 image whose pixel 0 is all zero samples. It checks the pixel format
  // and pixel 1 only.
  struct TCase {
    const char* name;
    int spp, bits, photometric;
    std::vector<uint32_t> samples;  // of a 2 x 1 image
    bool native;
    TQVPixelFormat format;
    uint32_t second;  // 0xAARRGGBB of pixel 1
    std::function<void(TDir&)> extra = nullptr;
  };
  // The CMYK expectation passes each stored ink through the library conversion as 255 minus the
  // sample: 10, 20, 30 and 40 become 245, 235, 225 and 215. The 16-bit case carries the same
  // values in its high bytes, for example 0x0A11 gives 0x0A.
  const TRGB cmyk = QVCMYK2RGB(TCMYK{255 - 10, 255 - 20, 255 - 30, 255 - 40});
  const uint32_t cmykArgb = Argb(255, cmyk.r, cmyk.g, cmyk.b);
  // The Lab case stores a = -30 as the byte -30 & 255 = 226, which must be read back as signed.
  const TRGB lab = QVCIELAB2RGB(TCIELab{200, 20, -30});
  // clang-format off
  const std::vector<TCase> cases = {
      {"grey 2 bits", 1, 2, 1, {0, 2}, false, qv24RGB, Argb(255, 170, 170, 170)},
      {"grey 4 bits", 1, 4, 1, {0, 9}, false, qv24RGB, Argb(255, 153, 153, 153)},
      {"grey 4 bits white is zero", 1, 4, 0, {0, 9}, true, qv8g, Argb(255, 102, 102, 102)},
      {"grey 7 bits", 1, 7, 1, {0, 100}, true, qv8g, Argb(255, 200, 200, 200)},
      {"grey 8 bits with alpha", 2, 8, 1, {1, 2, 90, 60}, false, qv24RGB, Argb(60, 90, 90, 90)},
      {"grey 12 bits", 1, 12, 1, {0, 0x9AB}, false, qv24RGB, Argb(255, 0x9A, 0x9A, 0x9A)},
      {"grey 16 bits signed", 1, 16, 1, {0, 0x1234}, false, qv24RGB, Argb(255, 0x92, 0x92, 0x92),
       [](TDir& d) { d.Add(339, 3, {2}); }},
      {"grey 16 bits white is zero", 1, 16, 0, {0, 0x1234}, false, qv24RGB, Argb(255, 0xED, 0xED, 0xED)},
      {"RGB 16 bits", 3, 16, 2, {0, 0, 0, 0x1280, 0x3480, 0x5680}, false, qv24RGB, Argb(255, 0x12, 0x34, 0x56)},
      {"RGB 16 bits native", 3, 16, 2, {0, 0, 0, 0x1280, 0x3480, 0x5680}, true, qv48RGB, Argb(255, 0x12, 0x34, 0x56)},
      {"RGB 5-5-5", 1, 16, 2, {0, (3u << 10) | (7u << 5) | 31u}, false, qv24RGB, Argb(255, 24, 56, 248)},
      {"RGB with alpha", 4, 8, 2, {0, 0, 0, 0, 1, 2, 3, 4}, false, qv24RGB, Argb(4, 1, 2, 3)},
      {"palette 4 bits", 1, 4, 3, {0, 2}, false, qv24RGB, Argb(255, 0x22, 0x44, 0x66)},
      {"palette 4 bits native", 1, 4, 3, {0, 2}, true, qv8p, Argb(255, 0x22, 0x44, 0x66)},
      {"palette with alpha", 2, 8, 3, {0, 0, 2, 55}, false, qv24RGB, Argb(200, 0x22, 0x44, 0x66)},
      {"CMYK 8 bits", 4, 8, 5, {0, 0, 0, 0, 10, 20, 30, 40}, false, qv24RGB, cmykArgb},
      {"CMYK 8 bits native", 4, 8, 5, {0, 0, 0, 0, 10, 20, 30, 40}, true, qvCMYK, cmykArgb},
      {"CMYK 16 bits", 4, 16, 5, {0, 0, 0, 0, 0x0A11, 0x1422, 0x1E33, 0x2844}, false, qv24RGB, cmykArgb},
      {"CIE L*a*b*", 3, 8, 8, {0, 0, 0, 200, 20, static_cast<uint32_t>(-30 & 255)}, false, qv24RGB,
       Argb(255, lab.r, lab.g, lab.b)},
  };
  // clang-format on
  for (const TCase& c : cases) {
    // Worked values for the cases above: 2-bit 2 becomes 2 x 255 / 3 = 170. 4-bit 9 becomes 9 x 17
    // = 153, and (15 - 9) x 17 = 102 when white is zero. 7-bit 100 becomes 100 x 255 / 127 = 200
    // (whole part). 12 and 16 bits keep their high byte. Signed 0x1234 is offset to 0x9234, and
    // white-is-zero gives 0xFFFF - 0x1234 = 0xEDCB. The 5-5-5 fields 3, 7 and 31 shift left by 3
    // to 24, 56 and 248.
    TFile f;
    f.pages.push_back(
        Page(2, 1, c.spp, c.bits, c.photometric, 1, {PackRows(c.samples, 2, 1, c.spp, c.bits)}));
    if (c.photometric == 3) {
      // Entry 2 is 0x22, 0x44, 0x66 (high bytes of the 16-bit map).
      const size_t n = size_t{1} << c.bits;
      std::vector<uint64_t> map(3 * n, 0);
      map[2] = 0x2200;
      map[n + 2] = 0x4400;
      map[2 * n + 2] = 0x6600;
      f.pages[0].Add(320, 3, map);
    }
    // Per-case tags, such as the sample format in the signed 16-bit case, are added after the
    // colour map and before the file is built.
    if (c.extra) c.extra(f.pages[0]);
    TRead r;
    ReadTiff(f.Build(), r, {.native = c.native});
    ASSERT_FALSE(r.aborted) << c.name << ": " << r.error;
    EXPECT_EQ(r.bitmap.PixelFormat(), c.format) << c.name;
    EXPECT_EQ(Pixel(r, 1, 0), c.second) << c.name;
  }
}

// YCbCr with its subsampling: each block's chroma applies to all its luma samples.
TEST(TiffReader, YCbCrSubsamplingsGiveEveryPixelItsBlockColour) {
  const int w = 6, h = 4;
  // Luma rises 10 per column and 30 per row, so no two pixels in a block share it. A reader that
  // spread one luma across a block would fail.
  const auto luma = [](int x, int y) { return 40 + 10 * x + 30 * y; };
  for (auto [sh, sv] : {std::pair{1, 1}, {2, 1}, {2, 2}, {4, 1}, {4, 2}}) {
    // Chroma depends only on block coordinates. With 6 columns and 4-wide blocks, the second block
    // column covers only columns 4 and 5, which tests a partial block at the right edge.
    const auto cb = [](int bx, int by) { return 100 + 20 * bx + by; };
    const auto cr = [](int bx, int by) { return 150 - 15 * bx + 3 * by; };
    TRead r;
    ReadTiff(YCbCrFile(w, h, sh, sv, luma, cb, cr).Build(), r);
    ASSERT_FALSE(r.aborted) << r.error;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The expected colour follows the YCbCr to RGB definition with chroma centred on 128,
        // truncated and clamped to 0..255. For 2 x 2 at (5, 3): Y = 180, and block (2, 1) gives Cb
        // 141 and Cr 123. So R = trunc(180 - 7.01) = 172, G = trunc(180 - 4.47 + 3.57) = 179 and B
        // = trunc(180 + 23.04) = 203.
        const double Y = luma(x, y), B = cb(x / sh, y / sv) - 128.0, R = cr(x / sh, y / sv) - 128.0;
        auto clamp = [](double v) { return std::clamp(static_cast<int>(std::trunc(v)), 0, 255); };
        const uint32_t want = Argb(255, clamp(Y + 1.402 * R), clamp(Y - 0.34414 * B - 0.71414 * R),
                                   clamp(Y + 1.772 * B));
        EXPECT_EQ(Pixel(r, x, y), want) << sh << "x" << sv << " at " << x << "," << y;
      }
  }
}

TEST(TiffReader, OrientationTurnsTheImageAndItsMaskUpright) {
  // Orientation 6: the stored image is turned a quarter counter-clockwise.
  TFile f;
  // Grey is always 0 and the second sample carries 10 x + y of the stored position. The mask alone
  // therefore tells where each upright pixel came from. Tag 338 set to 2 marks that sample as
  // unassociated alpha.
  const auto sample = [](int x, int y, int c) -> uint32_t {
    return c == 1 ? 10u * x + y : c == 0 ? 0 : 255;
  };
  f.pages.push_back(Page(3, 2, 2, 8, 1, 1, {PackRows(Samples(3, 2, 2, sample), 3, 2, 2, 8)}));
  f.pages[0].Add(274, 3, {6}).Add(338, 3, {2});
  TRead stored, upright;
  ReadTiff(f.Build(), stored);
  ReadTiff(f.Build(), upright, {.adjustOrientation = true});
  ASSERT_FALSE(upright.aborted) << upright.error;
  // Without adjustOrientation the stored value 6 is reported. With it the picture becomes 2 x 3
  // and the reported orientation becomes 1.
  EXPECT_EQ(stored.params.TIFF_Orientation, 6);
  EXPECT_EQ(upright.params.TIFF_Orientation, 1);
  ASSERT_EQ(upright.bitmap.Width(), 2);
  ASSERT_EQ(upright.bitmap.Height(), 3);
  // Upright (x, y) is stored (y, h - 1 - x); the mask carries 10 x + y of the stored pixel.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x)
      EXPECT_EQ(Pixel(upright, x, y) >> 24, 10u * y + (1 - x)) << x << "," << y;
}

TEST(TiffReader, MetadataOfTheImageAndItsExifGpsAndInteroperabilityDirectories) {
  TFile f;
  TDir page = Page(2, 2, 1, 8, 1, 1, {Bytes(4, 0)});
  page.Text(269, "document")
      .Text(270, "description")
      .Text(285, "page two")
      .Text(271, "maker")
      .Text(272, "model");
  // The tags give page 1 of 5, an x position of 7 / 2 (read as 3, its whole part) and a new
  // subfile type of 2.
  page.Add(297, 3, {1, 5}).Rational(286, 7, 2).Add(254, 4, {2});
  page.Raw(34377, 7, {'8', 'B', 'I', 'M'}).Raw(700, 1, {'<', 'x', '/', '>'});
  // The expected IPTC entry keeps the bytes 2, 5 and "abc". It leaves out the leading 0x1C and the
  // two bytes before the data.
  page.Raw(33723, 7, {0x1C, 2, 5, 0, 3, 'a', 'b', 'c'});
  // The 132 bytes of ICC data must reach both the input profile and the bitmap's colour profile.
  page.Raw(34675, 7, Bytes(132, 1));
  page.Raw(40091, 1, {'T', 0, 0xE9, 0, 0, 0});  // "Té" in UTF-16
  TDir exif;
  exif.Rational(33434, 1, 250)
      .Rational(33437, 28, 10)
      .Add(34855, 3, {400})
      .Raw(36864, 7, {'0', '2', '3', '0'});
  exif.Text(36867, "2024:01:02 03:04:05")
      .Add(37380, 10, {static_cast<uint64_t>(-2 & 0xFFFFFFFF), 3});
  // The user comment starts with an eight-byte character code, "ASCII" and three zeros. The text
  // after it is "hi ", and the expected value drops the trailing space.
  exif.Raw(37510, 7, {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'i', ' '});
  TDir interop;
  interop.Text(1, "R98").Raw(2, 7, {'0', '1', '0', '0'});
  // The interoperability directory hangs off the Exif directory. Exif and GPS each hang off the
  // page through their own pointer tag.
  exif.subDirs[40965] = {interop};
  TDir gps;
  gps.Raw(0, 1, {2, 2, 0, 0}).Text(1, "N");
  // The latitude is 40/1 degrees, 301/10 = 30.1 minutes and 0/1 seconds. The checks below require
  // the fraction of minutes to move into seconds: 0.1 x 60 = 6. The longitude, 73, 59 and 30,
  // needs no split.
  gps.Add(2, 5, {40, 1, 301, 10, 0, 1});  // 40 degrees, 30.1 minutes
  gps.Text(3, "W").Add(4, 5, {73, 1, 59, 1, 30, 1});
  page.subDirs[34665] = {exif};
  page.subDirs[34853] = {gps};
  f.pages.push_back(page);
  TRead r;
  ReadTiff(f.Build(), r);
  ASSERT_FALSE(r.aborted) << r.error;
  const TIOParams& p = r.params;
  EXPECT_EQ(p.TIFF_DocumentName, "document");
  EXPECT_EQ(p.TIFF_ImageDescription, "description");
  EXPECT_EQ(p.EXIF_ImageDescription, "description");
  EXPECT_EQ(p.TIFF_PageName, "page two");
  EXPECT_EQ(p.TIFF_PageNumber, 1);
  EXPECT_EQ(p.TIFF_PageCount, 5);
  EXPECT_EQ(p.TIFF_XPos, 3);
  EXPECT_EQ(p.TIFF_NewSubfileType, 2);
  EXPECT_EQ(p.EXIF_Make, "maker");
  EXPECT_EQ(p.TIFF_PhotoshopImageResources, (Bytes{'8', 'B', 'I', 'M'}));
  EXPECT_EQ(p.XMP_Info, "<x/>");
  ASSERT_EQ(p.IPTC_Info.size(), 1u);
  EXPECT_EQ(p.IPTC_Info[0], (Bytes{2, 5, 'a', 'b', 'c'}));
  EXPECT_EQ(p.InputICCProfile.Data().size(), 132u);
  EXPECT_EQ(r.bitmap.ColorProfile.Data().size(), 132u);
  EXPECT_EQ(p.EXIF_XPTitle, "T\xC3\xA9");
  EXPECT_TRUE(p.EXIF_HasEXIFData);
  EXPECT_DOUBLE_EQ(p.EXIF_ExposureTime, 1.0 / 250);
  EXPECT_DOUBLE_EQ(p.EXIF_FNumber, 2.8);
  EXPECT_EQ(p.EXIF_ISOSpeedRatings[0], 400);
  EXPECT_EQ(p.EXIF_ExifVersion, "0230");
  EXPECT_EQ(p.EXIF_DateTimeOriginal, "2024:01:02 03:04:05");
  EXPECT_NEAR(p.EXIF_ExposureBiasValue, -2.0 / 3, 1e-12);
  EXPECT_DOUBLE_EQ(p.EXIF_BrightnessValue, -1000);  // absent
  EXPECT_EQ(p.EXIF_MeteringMode, -1);               // absent
  EXPECT_EQ(p.EXIF_UserComment, "hi");
  EXPECT_EQ(p.EXIF_InteropIndex, "R98");
  EXPECT_EQ(p.EXIF_InteropVersion, "0100");
  // The four GPS version bytes 2, 2, 0, 0 come back joined with dots.
  EXPECT_EQ(p.EXIF_GPSVersionID, "2.2.0.0");
  EXPECT_EQ(p.EXIF_GPSLatitudeRef, "N");
  EXPECT_DOUBLE_EQ(p.EXIF_GPSLatitudeDegrees, 40);
  EXPECT_DOUBLE_EQ(p.EXIF_GPSLatitudeMinutes, 30);
  EXPECT_NEAR(p.EXIF_GPSLatitudeSeconds, 6, 1e-9);
  EXPECT_EQ(p.EXIF_GPSLongitudeRef, "W");
  EXPECT_DOUBLE_EQ(p.EXIF_GPSLongitudeSeconds, 30);
}

TEST(TiffReader, PreviewFillsTheParametersAndLeavesThePixels) {
  TRead r;
  // Preview must report size, samples and the LZW compression from the directory while the bitmap
  // stays empty.
  ReadTiff(Rgb8File(31, 17, 5), r, {.preview = true});
  EXPECT_FALSE(r.aborted);
  EXPECT_EQ(r.params.Width, 31);
  EXPECT_EQ(r.params.Height, 17);
  EXPECT_EQ(r.params.SamplesPerPixel, 3);
  EXPECT_EQ(r.params.TIFF_Compression, ioTIFF_LZW);
  EXPECT_TRUE(r.bitmap.IsEmpty());
}

TEST(TiffReader, SubDirectoriesReplaceTheImageWhenTheyExist) {
  TFile f;
  TDir page = Page(4, 4, 1, 8, 1, 1, {Bytes(16, 11)});
  // The page's own pixels are 11, and its two sub-directories hold 22 (2 x 2) and 33 (3 x 1).
  // Width and first pixel show which image was read.
  page.subDirs[330] = {Page(2, 2, 1, 8, 1, 1, {Bytes(4, 22)}),
                       Page(3, 1, 1, 8, 1, 1, {Bytes(3, 33)})};
  f.pages.push_back(page);
  const Bytes file = f.Build();
  // subIndex -1 reads the page itself, while 0 and 1 pick a sub-directory. 2 is past the two that
  // exist and gives the page instead of failing.
  for (auto [sub, width, value] : {std::tuple{-1, 4, 11}, {0, 2, 22}, {1, 3, 33}, {2, 4, 11}}) {
    TRead r;
    ReadTiff(file, r, {.subIndex = sub});
    ASSERT_FALSE(r.aborted) << r.error;
    EXPECT_EQ(r.bitmap.Width(), width) << "sub-directory " << sub;
    EXPECT_EQ(Pixel(r, 0, 0) & 0xFF, static_cast<uint32_t>(value));
  }
}

// Damaged files end in a clean failure or in the partial picture, never in a crash.
TEST(TiffReader, DamagedFilesFailCleanlyOrShowWhatTheyHold) {
  struct TCase {
    const char* name;
    std::function<Bytes()> make;
    bool aborts;
  };
  // Builds a valid w x h 8-bit grey page filled with 77, and lets each case change one tag or the
  // chunks before building.
  const auto grey = [](int w, int h, std::function<void(TDir&)> change) {
    TFile f;
    f.pages.push_back(Page(w, h, 1, 8, 1, 1, {Bytes(static_cast<size_t>(w) * h, 77)}));
    change(f.pages[0]);
    return f.Build();
  };
  // The header case points its first directory at offset 0. The gigapixel case claims 60000 x
  // 60000 = 3.6 billion pixels. The cases that must not abort are a one-entry strip table for
  // one-row strips, byte counts of 2^30 and 0, an offset of 2^31, a 64 x 64 tile over a 4 x 4
  // image, LZW that stops after 5 bytes, and a fax strip of zeros.
  const std::vector<TCase> cases = {
      {"no header", [] { return Bytes{'I', 'I', 42, 0, 0, 0, 0, 0}; }, true},
      {"zero width", [&] { return grey(4, 4, [](TDir& d) { d.Add(256, 4, {0}); }); }, true},
      {"0 bits per sample", [&] { return grey(4, 4, [](TDir& d) { d.Add(258, 3, {0}); }); }, true},
      {"33 bits per sample", [&] { return grey(4, 4, [](TDir& d) { d.Add(258, 3, {33}); }); },
       true},
      {"0 samples per pixel", [&] { return grey(4, 4, [](TDir& d) { d.Add(277, 3, {0}); }); },
       true},
      {"65535 samples per pixel",
       [&] { return grey(4, 4, [](TDir& d) { d.Add(277, 3, {65535}); }); }, true},
      {"no strips", [&] { return grey(4, 4, [](TDir& d) { d.chunks.clear(); }); }, true},
      {"unknown compression", [&] { return grey(4, 4, [](TDir& d) { d.Add(259, 3, {12345}); }); },
       true},
      {"a gigapixel claimed by 16 bytes",
       [&] { return grey(4, 4, [](TDir& d) { d.Add(256, 4, {60000}).Add(257, 4, {60000}); }); },
       true},
      {"tiles in separate planes",
       [&] {
         return grey(4, 4, [](TDir& d) {
           d.Add(322, 3, {16}).Add(323, 3, {16}).Add(284, 3, {2}).Add(277, 3, {2});
         });
       },
       true},
      {"strip table shorter than the image",
       [&] { return grey(4, 4, [](TDir& d) { d.Add(278, 3, {1}); }); }, false},
      {"byte count past the end",
       [&] { return grey(4, 4, [](TDir& d) { d.Add(279, 4, {1u << 30}); }); }, false},
      {"byte count zero", [&] { return grey(4, 4, [](TDir& d) { d.Add(279, 4, {0}); }); }, false},
      {"strip offset past the end",
       [&] {
         return grey(4, 4, [](TDir& d) {
           d.chunks.clear();
           d.Add(273, 4, {1u << 31});
         });
       },
       false},
      {"tile larger than the image",
       [&] { return grey(4, 4, [](TDir& d) { d.Add(322, 3, {64}).Add(323, 3, {64}); }); }, false},
      {"bad LZW codes",
       [&] {
         return grey(4, 4, [](TDir& d) {
           d.Add(259, 3, {5});
           // The codes are clear (256), then 300, which no table holds right after a clear, then
           // end (257). They are packed 9 bits each, high bit first.
           d.chunks = {qvtest::PackCodesMsb({{256, 9}, {300, 9}, {257, 9}})};
         });
       },
       true},
      {"LZW data that ends early",
       [&] {
         return grey(4, 4, [](TDir& d) {
           d.Add(259, 3, {5});
           d.chunks = {qvtest::EncodeLzw(Bytes(5, 9))};
         });
       },
       false},
      {"damaged Deflate data",
       [&] {
         return grey(4, 4, [](TDir& d) {
           d.Add(259, 3, {8});
           // After the two-byte zlib header, the 0xFF byte selects the reserved Deflate block
           // type, so inflation cannot continue.
           d.chunks = {Bytes{0x78, 0x9C, 0xFF, 0xFF, 0xFF}};
         });
       },
       true},
      {"fax codes that go wrong",
       [&] {
         return grey(16, 4, [](TDir& d) {
           d.Add(258, 3, {1}).Add(259, 3, {4}).Add(262, 3, {0});
           d.chunks = {Bytes{0x00, 0x00, 0x00, 0x00}};
         });
       },
       false},
  };
  for (const TCase& c : cases) {
    TRead r;
    ReadTiff(c.make(), r);
    EXPECT_EQ(r.aborted, c.aborts) << c.name << ": " << r.error;
    // Aborting cases must also leave a non-empty error. The others only need to come back without
    // aborting.
    if (c.aborts) {
      EXPECT_FALSE(r.error.empty()) << c.name;
    }
  }
}

TEST(TiffReader, MissingAndShortStripsLeaveBlankRows) {
  // Strips of one row, but a table of one strip: rows 1 to 3 have no data.
  TFile missing;
  // The last argument gives one-row strips, so four strips are expected but only one 4-byte chunk
  // exists. Row 0 reads 200 and rows 1 to 3 stay 0.
  missing.pages.push_back(Page(4, 4, 1, 8, 1, 1, {Bytes(4, 200)}, 1));
  // LZW data of five bytes for a strip of sixteen.
  TFile shortLzw;
  shortLzw.pages.push_back(Page(4, 4, 1, 8, 1, 5, {qvtest::EncodeLzw(Bytes(5, 100))}));
  for (auto [file, value, rows] :
       {std::tuple{missing.Build(), 200u, 1}, {shortLzw.Build(), 100u, 1}}) {
    TRead r;
    ReadTiff(file, r);
    ASSERT_FALSE(r.aborted) << r.error;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        // The short LZW strip yields 5 of 16 bytes: all of row 0 and the pixel (0, 1). The decoded
        // pixels of a partial row are kept, not blanked.
        const bool held = y < rows || (value == 100u && y == 1 && x == 0);
        EXPECT_EQ(Pixel(r, x, y) & 0xFF, held ? value : 0u) << x << "," << y;
      }
  }
}

TEST(TiffReader, DirectoryLoopsEndTheChain) {
  for (int target : {0, 1}) {
    TFile f;
    f.pages.push_back(Page(1, 1, 1, 8, 1, 1, {Bytes{1}}));
    f.pages.push_back(Page(1, 1, 1, 8, 1, 1, {Bytes{2}}));
    // The second directory points back at the first, or at itself.
    f.patch = [&](Bytes& file, const std::vector<uint64_t>& starts) {
      // In a classic little-endian directory, the next-directory offset follows the two-byte entry
      // count and 12 bytes per entry. It is overwritten with the start of directory 0, or of
      // directory 1 itself.
      const size_t next = starts[1] + 2 + 12 * (file[starts[1]] | file[starts[1] + 1] << 8);
      const uint64_t to = starts[static_cast<size_t>(target)];
      for (int i = 0; i < 4; ++i) file[next + i] = static_cast<uint8_t>(to >> (8 * i));
    };
    TRead r;
    ReadTiff(f.Build(), r, {.index = 1});
    // Both loops must stop after two directories, with page 1 still readable and holding 2.
    ASSERT_FALSE(r.aborted) << r.error;
    EXPECT_EQ(r.pages, 2);
    EXPECT_EQ(Pixel(r, 0, 0) & 0xFF, 2u);
  }
}

// A Deflate strip gives its picture; a strip cut short keeps the rows that arrived whole and
// leaves the rest blank; data beyond the strip's rows is not used.
TEST(TiffReader, DeflateStripsWholeCutShortAndOverlong) {
  const int w = 21, h = 12;
  const Bytes rows = PackRows(Samples(w, h, 3, Coded), w, h, 3, 8);
  Bytes z = Deflate(rows);
  // Cutting the stream at half its size leaves only some rows whole, and at least the first.
  Bytes cut(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(z.size() / 2));
  Bytes longer = rows;
  // 500 extra bytes of 7 follow the 12 rows in the longer stream. They must neither shift the
  // picture nor appear in it.
  longer.insert(longer.end(), 500, 7);
  longer = Deflate(longer);
  struct Case {
    const char* what;
    Bytes data;
    int wholeRows;
  } cases[] = {{"whole", z, h}, {"cut short", cut, 1}, {"longer", longer, h}};
  for (const Case& k : cases) {
    TFile f;
    f.pages.push_back(Page(w, h, 3, 8, 2, 8, {k.data}));
    TRead r;
    ReadTiff(f.Build(), r);
    ASSERT_FALSE(r.aborted) << k.what << ": " << r.error;
    int matching = 0;
    // Counts consecutive rows from the top whose last pixel is right, since a cut stream delivers
    // rows in order.
    while (matching < h &&
           Pixel(r, w - 1, matching) == Argb(255, Coded(w - 1, matching, 0),
                                             Coded(w - 1, matching, 1), Coded(w - 1, matching, 2)))
      ++matching;
    if (k.wholeRows == h) {
      EXPECT_EQ(matching, h) << k.what;
    } else {
      // Half of the data holds some rows, never all of them.
      EXPECT_GE(matching, k.wholeRows) << k.what;
      EXPECT_LT(matching, h) << k.what;
      // The last row's first pixel must be opaque black, the blank left for a row with no data.
      EXPECT_EQ(Pixel(r, 0, h - 1), Argb(255, 0, 0, 0)) << k.what;
    }
  }
}

TEST(TiffReader, DeflateStripWhoseCheckValueDisagreesFails) {
  const int w = 21, h = 12;
  const Bytes rows = PackRows(Samples(w, h, 3, Coded), w, h, 3, 8);
  Bytes badCheck = Deflate(rows);
  // Flipping the lowest bit of the last byte leaves the blocks intact but changes the trailing
  // check value.
  badCheck.back() ^= 1;
  // Stored (level 0) data with one sample changed: the blocks still inflate, only the check
  // value tells.
  Bytes stored = Deflate(rows, 0);
  // Byte 40 lies past the two-byte stream header and the five-byte stored block header, inside the
  // sample bytes. Inflation succeeds, and only the check value can reveal the change.
  stored[40] ^= 0x10;
  for (const Bytes& data : {badCheck, stored}) {
    TFile f;
    f.pages.push_back(Page(w, h, 3, 8, 2, 8, {data}));
    TRead r;
    ReadTiff(f.Build(), r);
    EXPECT_TRUE(r.aborted);
    // Both cases must abort with an error that contains "damaged".
    EXPECT_NE(r.error.find("damaged"), std::string::npos) << r.error;
  }
}

TEST(TiffReader, RowsDecodedIntoATemporaryFileBitmapEqualThoseInMemory) {
  // Strips of 4 rows, so that rows go straight into the bitmap strip after strip.
  const int w = 37, h = 11;
  const Bytes rows = PackRows(Samples(w, h, 3, Coded), w, h, 3, 8);
  // 37 pixels of 3 bytes give 111-byte rows. 11 rows in strips of 4 give strips of 4, 4 and 3
  // rows.
  const size_t rowBytes = static_cast<size_t>(w) * 3;
  auto strips = [&](const std::function<Bytes(const Bytes&)>& pack) {
    std::vector<Bytes> out;
    for (size_t y = 0; y < static_cast<size_t>(h); y += 4) {
      const size_t end = std::min<size_t>(y + 4, h) * rowBytes;
      out.push_back(pack(Bytes(rows.begin() + y * rowBytes, rows.begin() + end)));
    }
    return out;
  };
  // PackBits is applied row by row and the results are joined, so no run crosses a row boundary.
  auto packBits = [&](const Bytes& part) {
    Bytes out;
    for (size_t at = 0; at < part.size(); at += rowBytes) {
      const Bytes packed = qvtest::EncodePackBits(Bytes(part.begin() + at, part.begin() + at + rowBytes));
      out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
  };
  struct TCase {
    int compression;
    bool predictor;
    std::function<Bytes(const Bytes&)> pack;
  } cases[] = {{1, false, [](const Bytes& b) { return b; }},
               {5, true, [&](const Bytes& b) { return qvtest::EncodeLzw(Differenced(b, w, 3)); }},
               {32773, false, packBits},
               {8, true, [&](const Bytes& b) { return Deflate(Differenced(b, w, 3)); }}};
  TRead plain;
  ReadTiff(Rgb8File(w, h), plain);
  for (const TCase& c : cases) {
    TFile f;
    f.pages.push_back(Page(w, h, 3, 8, 2, c.compression, strips(c.pack), 4));
    if (c.predictor) f.pages[0].Add(317, 3, {2});
    rastertest::SettingsGuard guard;
    // A minimum file size of 1 sends the bitmap to a temporary file, which Location then confirms.
    // The guard is created before this change, so the change falls within its scope.
    QVGlobalSettings().DefMinFileSize = 1;
    TRead inFile;
    ReadTiff(f.Build(), inFile);
    ASSERT_FALSE(inFile.aborted) << c.compression << ": " << inFile.error;
    EXPECT_EQ(inFile.bitmap.Location(), qvFile) << c.compression;
    // Every compression, with or without predictor, must match the raw in-memory read exactly.
    EXPECT_EQ(RGBA(inFile), RGBA(plain)) << c.compression;
  }
}
