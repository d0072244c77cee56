// The icon and cursor readers: files built byte by byte for every rule, and the public
// icon suites against their reference pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "io/ico/read_ico.h"
#include "io/quorvex_io.h"
#include "raster/bitmap_rgba.h"
#include "raster/stream.h"
#include "tests/io/codec_test_support.h"
#include "tests/io/io_test_util.h"
#include "tests/support/ico_writer.h"
#include "tests/support/test_support.h"

namespace {

using TImageSpec = qvtest::TIconImageSpec;
using TEntrySpec = qvtest::TIconEntrySpec;
using qvtest::BuildIconFile;

// Result of one reader call: the decoded bitmap, the parameters it filled in, the transparency
// mask if any, and the abort state and message copied from the progress record.
struct TIconRead {
  TQVBitmap bitmap;
  TIOParams params;
  // This stays null when the reader reports no transparency, as the fully opaque 32-bit icon does
  // below.
  std::unique_ptr<TQVMask> alpha;
  bool aborted = false;
  std::string error;
};

enum class TKind { Icon, Cursor };

// Sets the image index, then calls the icon or cursor reader on the bytes. Only the icon reader
// takes validateLarge. Failures that raise EQVException propagate to the caller. Other failures
// show up only as aborted and error.
void Read(TKind kind, const std::vector<uint8_t>& bytes, TIconRead& out, int32_t index = 0,
          bool preview = false, bool ignoreAlpha = false, bool validateLarge = false) {
  TReadOnlyMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
  TQVStandaloneProgress progress;
  out.params.SetImageIndex(index);
  if (kind == TKind::Icon) {
    ICOReadStream(stream, out.bitmap, out.params, preview, progress.rec, out.alpha, ignoreAlpha,
                  validateLarge);
  } else {
    CURReadStream(stream, out.bitmap, out.params, preview, progress.rec, out.alpha, ignoreAlpha);
  }
  out.aborted = progress.rec.IsAborting();
  out.error = progress.error;
}

// Packs a pixel as 0xRRGGBB so it compares directly with the spec's colours.
uint32_t Rgb(TQVBitmap& bmp, int x, int y) {
  const TRGB c = bmp.Pixels(x, y);
  return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
}

// Requires the bitmap to have an alpha channel; it reads the byte for (x, y) straight from its
// scanline.
uint8_t AlphaAt(TQVBitmap& bmp, int x, int y) {
  return static_cast<uint8_t*>(bmp.AlphaChannel()->Scanline(y))[x];
}

// The grid is indexed [y][x], the same row order the specs and masks use.
std::vector<std::vector<uint32_t>> Grid(int w, int h, uint32_t (*f)(int, int)) {
  std::vector<std::vector<uint32_t>> g(h, std::vector<uint32_t>(w));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g[y][x] = f(x, y);
  return g;
}
std::vector<std::vector<int>> Same(int w, int h, int v) {
  return std::vector<std::vector<int>>(h, std::vector<int>(w, v));
}

// Colours vary with both x and y; for example (2, 1) is 0x102030 + 0x020000 + 0x000100 = 0x122130.
TImageSpec TrueColor(int w, int h, int bits) {
  TImageSpec s;
  s.width = w;
  s.height = h;
  s.bits = bits;
  s.px = Grid(w, h, [](int x, int y) {
    return static_cast<uint32_t>(0x102030 + x * 0x010000 + y * 0x000100);
  });
  return s;
}

// ---------------------------------------------------------------------------

// Every depth, icon and cursor alike, on a 5 x 4 picture whose AND mask differs from row to
// row (pixel (x, y) is transparent where x == y, and (4, 0) too): every pixel's colour and
// alpha, so that rows read upside down or shifted show.
TEST(IcoReader, EveryDepthDecodesWithItsAndMaskAsTransparency) {
  const int w = 5, h = 4;
  std::vector<std::vector<int>> andMask(h, std::vector<int>(w, 0));
  // One transparent pixel per row, on the diagonal, plus (4, 0), so each row's mask is different.
  for (int y = 0; y < h; ++y) andMask[y][y] = 1;
  andMask[0][4] = 1;
  for (TKind kind : {TKind::Icon, TKind::Cursor}) {
    for (int bits : {1, 4, 8, 24, 32}) {
      const std::string label =
          std::to_string(bits) + (kind == TKind::Icon ? " bits, icon" : " bits, cursor");
      TImageSpec s = TrueColor(w, h, bits);
      if (bits == 1) {
        s.palette = {0x000000, 0xFFFFFF};
        // The 1-bit picture is set where (x + 2y) is a multiple of 3.
        s.px = Grid(w, h, [](int x, int y) { return static_cast<uint32_t>((x + 2 * y) % 3 == 0); });
      } else if (bits <= 8) {
        s.palette.clear();
        // Palette entry i is i * 0x0A0B0C. Indices stay below 16, so every colour fits in 24 bits;
        // index 8 gives 0x505860.
        for (int i = 0; i < (1 << bits); ++i) s.palette.push_back(static_cast<uint32_t>(i) * 0x0A0B0C);
        s.px = Grid(w, h, [](int x, int y) { return static_cast<uint32_t>(1 + x + 5 * y) % 16; });
      }
      s.andMask = andMask;  // 32 bits: the alpha bytes are all 0, so the AND rows count
      TIconRead r;
      Read(kind, BuildIconFile(kind == TKind::Icon ? 1 : 2, {{s}}), r);
      ASSERT_FALSE(r.aborted) << label << ": " << r.error;
      ASSERT_EQ(r.bitmap.Width(), w) << label;
      ASSERT_EQ(r.bitmap.Height(), h) << label;
      // Without native format, every depth except 1 bit comes out as 24-bit RGB.
      EXPECT_EQ(r.bitmap.PixelFormat(), bits == 1 ? qv1g : qv24RGB) << label;
      ASSERT_TRUE(r.alpha) << label;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const bool clear = andMask[y][x] != 0;
          EXPECT_EQ(r.alpha->GetPixel(x, y), clear ? 0 : 255) << label << " at " << x << "," << y;
          uint32_t want = s.px[y][x];
          if (bits == 1) {
            // On the white background a transparent pixel shows its colour inverted.
            want = (want != 0) != clear ? 0xFFFFFFu : 0u;
          } else if (bits <= 8) {
            // Transparent palette pixels take the background (white by default).
            want = clear ? 0xFFFFFFu : want * 0x0A0B0C;
          }
          EXPECT_EQ(Rgb(r.bitmap, x, y), want) << label << " at " << x << "," << y;
        }
      if (kind == TKind::Icon && bits != 32) {
        // The parameters describe the stored depth, so 4 bits gives 4 bits per sample, 1 sample
        // and 16 palette colours.
        EXPECT_EQ(r.params.BitsPerSample, bits <= 8 ? bits : 8) << label;
        EXPECT_EQ(r.params.SamplesPerPixel, bits <= 8 ? 1 : 3) << label;
        EXPECT_EQ(r.params.ColorMapCount(), bits <= 8 ? 1 << bits : 0) << label;
        EXPECT_EQ(r.params.DpiX(), 96) << label;
      }
    }
  }
}

TEST(IcoReader, NativeFormatsFollowTheDepth) {
  struct Case {
    int bits;
    TQVPixelFormat format;
  } cases[] = {{1, qv1g}, {4, qv8p}, {8, qv8p}, {24, qv24RGB}, {32, qv24RGB}};
  for (const Case& c : cases) {
    TImageSpec s = TrueColor(3, 2, c.bits);
    if (c.bits <= 8) {
      s.px = Grid(3, 2, [](int x, int y) { return static_cast<uint32_t>((x + y) & 1); });
      for (int i = 0; i < (1 << c.bits); ++i)
        s.palette.push_back(static_cast<uint32_t>(i) * 0x111111);
    }
    s.andMask = Same(3, 2, 0);
    TIconRead r;
    // With native format, the 4- and 8-bit depths keep their palette as qv8p instead of being
    // expanded.
    r.params.IsNativePixelFormat = true;
    Read(TKind::Icon, BuildIconFile(1, {{s}}), r);
    ASSERT_FALSE(r.aborted) << c.bits << ": " << r.error;
    EXPECT_EQ(r.bitmap.PixelFormat(), c.format) << c.bits;
    if (c.format == qv8p) {
      EXPECT_EQ(r.bitmap.PaletteUsed(), 1 << c.bits);
      // Pixel (1, 0) has index (1 + 0) & 1 = 1, and palette entry 1 is 0x111111.
      EXPECT_EQ(static_cast<uint8_t*>(r.bitmap.Scanline(0))[1], 1);
      EXPECT_EQ(r.bitmap.Palette(1), (TRGB{0x11, 0x11, 0x11}));
    }
  }
  // A 16-bit depth is not among the native cases; the reader is expected to throw on it.
  TImageSpec odd = TrueColor(2, 2, 16);
  odd.andMask = Same(2, 2, 0);
  TIconRead r;
  r.params.IsNativePixelFormat = true;
  EXPECT_THROW(Read(TKind::Icon, BuildIconFile(1, {{odd}}), r), EQVException);
}

TEST(IcoReader, OneBitTransparentPixelsFollowTheBackground) {
  TImageSpec s;
  s.width = 4;
  s.height = 1;
  s.bits = 1;
  s.palette = {0x000000, 0xFFFFFF};
  s.px = {{0, 1, 0, 1}};
  s.andMask = {{1, 1, 0, 0}};
  // On white, transparent black shows white and transparent white shows black.
  TIconRead white;
  Read(TKind::Icon, BuildIconFile(1, {{s}}), white);
  ASSERT_FALSE(white.aborted) << white.error;
  ASSERT_EQ(white.bitmap.PixelFormat(), qv1g);
  EXPECT_EQ(Rgb(white.bitmap, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(Rgb(white.bitmap, 1, 0), 0x000000u);
  EXPECT_EQ(Rgb(white.bitmap, 2, 0), 0x000000u);
  EXPECT_EQ(Rgb(white.bitmap, 3, 0), 0xFFFFFFu);
  ASSERT_TRUE(white.alpha);
  EXPECT_EQ(white.alpha->GetPixel(0, 0), 0);
  EXPECT_EQ(white.alpha->GetPixel(2, 0), 255);
  // On any other background they keep their colour.
  TIconRead other;
  // With a non-white background, the inversion seen on white does not happen.
  other.params.ICO_Background = TRGB{0, 0, 255};
  Read(TKind::Icon, BuildIconFile(1, {{s}}), other);
  EXPECT_EQ(Rgb(other.bitmap, 0, 0), 0x000000u);
  EXPECT_EQ(Rgb(other.bitmap, 1, 0), 0xFFFFFFu);
}

TEST(IcoReader, ThirtyTwoBitAlphaRules) {
  TImageSpec real = TrueColor(4, 2, 32);
  real.alpha = {{0, 64, 128, 255}, {255, 255, 255, 255}};
  // The alpha bytes are not all zero, so they set the transparency and the all-set AND mask has no
  // effect.
  real.andMask = Same(4, 2, 1);  // ignored: the alpha bytes are real
  TImageSpec zero = TrueColor(4, 2, 32);
  // No alpha bytes are given, so transparency must come from these AND rows.
  zero.andMask = {{1, 0, 0, 1}, {0, 0, 0, 0}};
  TImageSpec zeroNoMask = TrueColor(4, 2, 32);
  TImageSpec opaque = TrueColor(4, 2, 32);
  opaque.alpha = Same(4, 2, 255);
  opaque.andMask = Same(4, 2, 0);

  TIconRead r;
  Read(TKind::Icon, BuildIconFile(1, {{real}}), r);
  ASSERT_TRUE(r.alpha);
  EXPECT_EQ(r.alpha->GetPixel(1, 0), 64);
  EXPECT_EQ(r.alpha->GetPixel(3, 1), 255);
  EXPECT_EQ(Rgb(r.bitmap, 2, 1), real.px[1][2]);
  EXPECT_EQ(r.params.SamplesPerPixel, 4);

  TIconRead z;
  Read(TKind::Icon, BuildIconFile(1, {{zero}}), z);
  ASSERT_TRUE(z.alpha);
  EXPECT_EQ(z.alpha->GetPixel(0, 0), 0);
  EXPECT_EQ(z.alpha->GetPixel(1, 0), 255);
  EXPECT_EQ(z.alpha->GetPixel(3, 0), 0);
  EXPECT_EQ(z.alpha->GetPixel(0, 1), 255);

  // Alpha bytes of 0 without AND rows: the image is fully transparent.
  TIconRead n;
  Read(TKind::Icon, BuildIconFile(1, {{zeroNoMask}}), n);
  ASSERT_FALSE(n.aborted);
  ASSERT_TRUE(n.alpha);
  EXPECT_EQ(n.alpha->GetPixel(2, 1), 0);

  // All 255: an icon has no alpha channel, a cursor keeps one of 255.
  TIconRead icon, cursor;
  Read(TKind::Icon, BuildIconFile(1, {{opaque}}), icon);
  // The cursor entry's hot spot is expected back as 3, 4 in the parameters.
  Read(TKind::Cursor, BuildIconFile(2, {{opaque, -1, -1, 0, 3, 4}}), cursor);
  EXPECT_FALSE(icon.alpha);
  ASSERT_TRUE(cursor.alpha);
  EXPECT_EQ(cursor.alpha->GetPixel(0, 0), 255);
  EXPECT_EQ(cursor.params.CUR_XHotSpot, 3);
  EXPECT_EQ(cursor.params.CUR_YHotSpot, 4);
}

TEST(IcoReader, IgnoreAlphaReadsNoMask) {
  TImageSpec s = TrueColor(4, 2, 32);
  s.alpha = Same(4, 2, 7);
  s.andMask = Same(4, 2, 1);
  for (TKind kind : {TKind::Icon, TKind::Cursor}) {
    TIconRead r;
    // With ignoreAlpha set, neither the alpha bytes nor the AND mask produce a mask, and the
    // colours come through unchanged.
    Read(kind, BuildIconFile(kind == TKind::Icon ? 1 : 2, {{s}}), r, 0, false, true);
    ASSERT_FALSE(r.aborted);
    EXPECT_FALSE(r.alpha);
    EXPECT_EQ(Rgb(r.bitmap, 3, 1), s.px[1][3]);
  }
}

TEST(IcoReader, DirectoryParametersAndIndexRules) {
  TImageSpec small = TrueColor(16, 16, 24);
  small.andMask = Same(16, 16, 0);
  TImageSpec big = TrueColor(256, 256, 32);
  big.alpha = Same(256, 256, 200);
  TImageSpec palette;
  palette.width = palette.height = 8;
  palette.bits = 8;
  palette.palette.assign(256, 0x123456);
  palette.px = Grid(8, 8, [](int, int) { return 0u; });
  // The third entry gives a bit count of 0 with 16 colours, the case checked at ICO_BitCount[2].
  const std::vector<uint8_t> file = BuildIconFile(1, {{small}, {big}, {palette, -1, -1, 16, 1, 0}});

  TIconRead r;
  // Index 1 with preview on: the directory is read, but no pixels.
  Read(TKind::Icon, file, r, 1, true);
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(r.params.ImageCount(), 3);
  EXPECT_EQ(r.params.ICO_Sizes[0], (TIOICOSize{16, 16}));
  // A width byte of 0 stands for 256.
  EXPECT_EQ(r.params.ICO_Sizes[1], (TIOICOSize{256, 256}));
  EXPECT_EQ(r.params.ICO_Sizes[2], (TIOICOSize{8, 8}));
  // The slot after the last directory entry stays zero.
  EXPECT_EQ(r.params.ICO_Sizes[3], (TIOICOSize{0, 0}));
  EXPECT_EQ(r.params.ICO_BitCount[0], 24);
  EXPECT_EQ(r.params.ICO_BitCount[1], 32);
  // A bit count of 0 takes the bits its colour count needs.
  EXPECT_EQ(r.params.ICO_BitCount[2], 4);
  // Width reports the selected entry, the 256-pixel image at index 1.
  EXPECT_EQ(r.params.Width, 256);
  EXPECT_TRUE(r.bitmap.IsEmpty()) << "a preview reads no pixels";

  // An index outside the directory loads nothing and reports no failure.
  TIconRead outside;
  Read(TKind::Icon, file, outside, 5);
  EXPECT_FALSE(outside.aborted);
  EXPECT_TRUE(outside.bitmap.IsEmpty());

  TIconRead third;
  Read(TKind::Icon, file, third, 2);
  ASSERT_FALSE(third.aborted) << third.error;
  EXPECT_EQ(Rgb(third.bitmap, 7, 7), 0x123456u);
}

TEST(IcoReader, PngImagesGoThroughThePngReader) {
  qvtest::TPngSpec png;
  png.width = png.height = 256;
  png.colorType = 6;
  // Alpha is (x + y) & 0xFF and green is 2x, so (10, 20) has alpha 30 and (5, 0) has green 10.
  png.sample = [](int x, int y, int c) { return c == 3 ? (x + y) & 0xFF : (x * (c + 1)) & 0xFF; };
  TImageSpec pngImage;
  pngImage.png = qvtest::EncodePng(png);
  TImageSpec bmpImage = TrueColor(16, 16, 24);
  bmpImage.andMask = Same(16, 16, 0);
  TEntrySpec pngEntry{pngImage, 0, 0, 0, 1, 32};
  const std::vector<uint8_t> file = BuildIconFile(1, {{bmpImage}, pngEntry});

  TIconRead r;
  Read(TKind::Icon, file, r, 1);
  ASSERT_FALSE(r.aborted) << r.error;
  EXPECT_EQ(r.bitmap.Width(), 256);
  // Once the PNG reader has taken over, the parameters report the PNG's single image, not the
  // directory's two.
  EXPECT_EQ(r.params.ImageCount(), 1);
  ASSERT_TRUE(r.bitmap.HasAlphaChannel());
  EXPECT_EQ(AlphaAt(r.bitmap, 10, 20), 30);
  EXPECT_EQ(r.bitmap.Pixels(5, 0).g, 10);
}

TEST(IcoReader, AFileWithTheIconNameThatIsABitmapIsReadAsOne) {
  iotest::TBmpSpec bmp;
  bmp.width = 3;
  bmp.height = 2;
  bmp.pixels = iotest::Rows24(3, {{0xFF0000, 0x00FF00, 0x0000FF}, {0x000000, 0xFFFFFF, 0x808080}});
  TIconRead r;
  // The bytes are a plain bitmap file, not an icon directory, but the icon reader still decodes
  // them.
  Read(TKind::Icon, bmp.Build(), r);
  ASSERT_FALSE(r.aborted) << r.error;
  EXPECT_EQ(r.bitmap.Width(), 3);
  // Bottom-up rows: the first stored row is the bottom one.
  EXPECT_EQ(Rgb(r.bitmap, 0, 1), 0xFF0000u);
}

TEST(IcoReader, ValidateLargeIconsRejectsAlphaOnlyNearTheTop) {
  TImageSpec s = TrueColor(256, 256, 32);
  s.alpha = Same(256, 256, 0);
  // In this picture, only row 10 from the top has any alpha.
  for (int x = 0; x < 256; ++x) s.alpha[10][x] = 255;  // alpha only on row 10 from the top
  const std::vector<uint8_t> file = BuildIconFile(1, {{s}});
  TIconRead plain;
  Read(TKind::Icon, file, plain);
  EXPECT_FALSE(plain.aborted);
  TIconRead checked;
  // Only with validateLarge on does alpha confined to a top row make the reader throw.
  EXPECT_THROW(Read(TKind::Icon, file, checked, 0, false, false, true), EQVException);
  // One opaque pixel far down, at row 200, is enough for the checked read to pass.
  s.alpha[200][5] = 255;
  TIconRead lower;
  EXPECT_NO_THROW(Read(TKind::Icon, BuildIconFile(1, {{s}}), lower, 0, false, false, true));
}

TEST(IcoReader, ResourceDataHasNoDirectory) {
  TImageSpec s = TrueColor(6, 4, 24);
  s.andMask = Same(6, 4, 0);
  TIconRead icon;
  // As a resource, the stream starts at the image's bitmap header, with no directory before it.
  icon.params.IsResource = true;
  Read(TKind::Icon, s.Build(), icon);
  ASSERT_FALSE(icon.aborted) << icon.error;
  EXPECT_EQ(icon.bitmap.Width(), 6);
  EXPECT_EQ(icon.bitmap.Height(), 4);
  EXPECT_EQ(icon.params.ICO_Sizes[0], (TIOICOSize{6, 4}));

  // A cursor resource is preceded by its hot spot as two little-endian 16-bit values, here 7 and
  // 9.
  std::vector<uint8_t> cursorData = {7, 0, 9, 0};
  const std::vector<uint8_t> image = s.Build();
  cursorData.insert(cursorData.end(), image.begin(), image.end());
  TIconRead cursor;
  cursor.params.IsResource = true;
  Read(TKind::Cursor, cursorData, cursor);
  ASSERT_FALSE(cursor.aborted) << cursor.error;
  EXPECT_EQ(cursor.params.CUR_XHotSpot, 7);
  EXPECT_EQ(cursor.params.CUR_YHotSpot, 9);
  EXPECT_EQ(Rgb(cursor.bitmap, 5, 3), s.px[3][5]);
}

TEST(IcoReader, BadFilesFailCleanlyOrKeepWhatWasDecoded) {
  TImageSpec good = TrueColor(8, 8, 24);
  good.andMask = Same(8, 8, 0);
  std::vector<uint8_t> truncated = BuildIconFile(1, {{good}});
  // This removes 128 bytes: 8 AND rows of 4 padded bytes, and 4 XOR rows of 24 bytes. Rows are
  // stored bottom-up, so the top 4 rows are lost.
  truncated.resize(truncated.size() - 8 * 4 - 3 * 8 * 4);  // the AND rows and 4 XOR rows gone

  TImageSpec hugeHeight = good;
  // The info height does not fit the data; the case expects icons to fail and cursors to take the
  // size from the directory.
  hugeHeight.infoHeight = 0x7FFFFFF0;
  TImageSpec negativeHeight = good;
  negativeHeight.infoHeight = -16;
  TImageSpec depth3 = good;
  depth3.infoBits = 3;
  TImageSpec depth64 = good;
  depth64.infoBits = 64;
  TImageSpec depth0 = good;
  depth0.infoBits = 0;

  // Cursors take their size from the directory entry alone (a zero byte is 256).
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool iconMustFail, cursorMustFail;
  } cases[] = {
      {"truncated image", truncated, false, false},
      {"a directory claiming 65535 images", BuildIconFile(1, {{good}}, 65535), false, false},
      {"offset past the end", BuildIconFile(1, {{good, -1, -1, 0, 1, -1, 1 << 30}}), true, true},
      {"offset into the directory", BuildIconFile(1, {{good, -1, -1, 0, 1, -1, 2}}), true, true},
      {"huge info height with a zero height byte", BuildIconFile(1, {{hugeHeight, 0, 0}}), true, false},
      {"negative info height with a zero height byte", BuildIconFile(1, {{negativeHeight, 0, 0}}), true,
       false},
      {"depth 3", BuildIconFile(1, {{depth3}}), true, true},
      {"depth 64", BuildIconFile(1, {{depth64}}), true, true},
      {"no depth anywhere", BuildIconFile(1, {{depth0, -1, -1, 0, 1, 0}}), true, true},
      {"no images", BuildIconFile(1, {}), true, true},
      {"only the header", {0, 0, 1, 0}, true, true},
  };
  for (const Case& c : cases) {
    for (TKind kind : {TKind::Icon, TKind::Cursor}) {
      std::vector<uint8_t> bytes = c.bytes;
      // Byte 2 of the header is the type, 1 for icons and 2 for cursors, so each file is retried
      // as a cursor.
      if (kind == TKind::Cursor && bytes.size() >= 4) bytes[2] = 2;
      const bool mustFail = kind == TKind::Icon ? c.iconMustFail : c.cursorMustFail;
      const std::string label =
          std::string(c.what) + (kind == TKind::Icon ? " (icon)" : " (cursor)");
      TIconRead r;
      Read(kind, bytes, r);
      if (mustFail) {
        EXPECT_TRUE(r.aborted) << label;
        EXPECT_TRUE(r.bitmap.IsEmpty()) << label;
      } else if (!r.aborted) {
        // Whatever is shown has the size the file gives, never more than its data allows.
        EXPECT_LE(r.bitmap.Width(), 256) << label;
        EXPECT_LE(r.bitmap.Height(), 256) << label;
      }
    }
  }
  // What arrived of a truncated image stays: the bottom rows are stored first.
  TIconRead partial;
  Read(TKind::Icon, truncated, partial);
  ASSERT_FALSE(partial.aborted);
  EXPECT_EQ(Rgb(partial.bitmap, 3, 7), good.px[7][3]);
  // A row that was cut off reads as black.
  EXPECT_EQ(Rgb(partial.bitmap, 3, 0), 0u);
}

TEST(IcoReader, TheFrameCountIsTheDirectorysEvenWhenTheFirstImageIsPng) {
  TEntrySpec png;
  png.image.png = qvtest::EncodePng(qvtest::PngPicture(2, 8));
  png.image.width = png.image.height = 32;
  png.field2 = 24;
  TImageSpec small = TrueColor(16, 16, 24);
  small.andMask = Same(16, 16, 0);
  const std::vector<uint8_t> bytes = BuildIconFile(1, {png, {small}, {small}, {small}, {small}});
  TReadOnlyMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
  // The count comes from the directory even though the first image is PNG data, and reading it
  // leaves the stream where it started.
  EXPECT_EQ(IconFileImageCount(stream), 5);
  EXPECT_EQ(stream.Position(), 0);
  const std::vector<uint8_t> notIconBytes = qvtest::EncodePng(qvtest::PngPicture(2, 8));
  TReadOnlyMemoryStream notIcon(notIconBytes.data(), static_cast<int64_t>(notIconBytes.size()));
  // A stream that is not an icon file gives a count of 0.
  EXPECT_EQ(IconFileImageCount(notIcon), 0);
}

// The suites, read as the viewer reads them (through the I/O component, transparency into
// the alpha channel), the image chosen as the reference shows it: the largest, deepest one.
TEST(IcoSuite, ImagesMatchTheirReferencesAndBadFilesNeverCrash) {
  QV_REQUIRE_SUITE("ico");
  const std::vector<qvtest::TManifestRow> rows = qvtest::ManifestRows("ico/");
  ASSERT_GT(rows.size(), 20u);
  int compared = 0;
  for (const qvtest::TManifestRow& row : rows) {
    const std::string path = qvtest::ConformancePath(row.path);
    TQVBitmap target;
    TQuorvexIO io;
    io.SetAttachedQVBitmap(&target);
    bool loaded = false;
    try {
      // A throw counts as a failed load, so invalid files only have to get through without
      // crashing.
      loaded = io.LoadFromFile(path, true);
    } catch (const EQVException&) {
      loaded = false;
    }
    if (row.outcome != "valid") continue;
    EXPECT_TRUE(loaded) << row.path << ": " << io.LastError();
    EXPECT_GT(target.Width(), 0) << row.path;
    if (row.reference.empty()) continue;

    int32_t refW = 0, refH = 0;
    std::vector<uint8_t> reference;
    // Reference paths in the manifest carry the shared/conformance/ prefix, which is removed
    // before ConformancePath resolves them.
    ASSERT_TRUE(iotest::LoadPngRGBA(
        qvtest::ConformancePath(row.reference.substr(std::string("shared/conformance/").size())),
        refW, refH, reference));
    const int32_t count = std::max(io.Params().ImageCount(), 1);
    int32_t best = -1, bestBits = -1;
    // Only the first 16 directory entries are searched, for one that matches the reference size
    // with the highest bit count.
    for (int32_t i = 0; i < count && i < 16; ++i) {
      const TIOICOSize size = io.Params().ICO_Sizes[i];
      const int32_t bits = io.Params().ICO_BitCount[i];
      if (size.Width == refW && size.Height == refH && bits > bestBits) {
        best = i;
        bestBits = bits;
      }
    }
    // A single image is used whatever size its directory entry gives.
    if (count == 1) best = 0;
    ASSERT_GE(best, 0) << row.path;
    io.Params().SetImageIndex(best);
    // The file is loaded again, now with the chosen image index.
    ASSERT_TRUE(io.LoadFromFile(path, true)) << row.path;
    ASSERT_EQ(target.Width(), refW) << row.path;
    ASSERT_EQ(target.Height(), refH) << row.path;
    const std::vector<uint8_t> ours = QVBitmapToRGBA(target);
    ASSERT_EQ(ours.size(), reference.size());
    int worst = 0;
    for (size_t p = 0; p < ours.size(); p += 4) {
      // Where both are fully transparent the colour is not seen.
      if (ours[p + 3] == 0 && reference[p + 3] == 0) continue;
      // The largest difference in any channel must be 0, so the match has to be exact.
      for (int c = 0; c < 4; ++c)
        worst = std::max(worst, std::abs(int{ours[p + c]} - int{reference[p + c]}));
    }
    EXPECT_EQ(worst, 0) << row.path << " (image " << best << ")";
    ++compared;
  }
  EXPECT_GE(compared, 9);
}

TEST(IcoSuite, CursorMasksFollowTheAndAndXorBits) {
  QV_REQUIRE_SUITE("ico/pillow");
  // mask_1.cur: 1 x 4 at 1 bit; from the top XOR 0 AND 0 (black), XOR 1 AND 0 (white), then
  // XOR 0 AND 1 and XOR 1 AND 1 (transparent; on the white background their colours swap).
  TQVBitmap target;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);
  ASSERT_TRUE(io.LoadFromFile(qvtest::ConformancePath("ico/pillow/mask_1.cur"), true))
      << io.LastError();
  ASSERT_EQ(target.Width(), 1);
  ASSERT_EQ(target.Height(), 4);
  ASSERT_TRUE(target.HasAlphaChannel());
  const uint32_t colours[] = {0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000};
  const int alphas[] = {255, 255, 0, 0};
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(Rgb(target, 0, y), colours[y]) << "row " << y;
    EXPECT_EQ(AlphaAt(target, 0, y), alphas[y]) << "row " << y;
  }
}

}  // namespace

namespace {

// Files without a reference picture, cursors among them, checked pixel by pixel: the image
// the second opinions decode (the largest, then the deepest) must give the decode they agree
// on, exactly.
TEST(IcoSuite, FilesWithoutAPictureGiveTheAgreedDecode) {
  QV_REQUIRE_SUITE("ico");
  int compared = 0;
  for (const qvtest::TManifestRow& row : qvtest::ManifestRows("ico/")) {
    // Only valid files without a reference picture count, and only when both recorded hashes are
    // present and equal.
    if (row.outcome != "valid" || !row.reference.empty() || row.pillowSha.empty() ||
        row.pillowSha != row.magickSha)
      continue;
    SCOPED_TRACE(row.path);
    const std::string path = qvtest::ConformancePath(row.path);
    TQVBitmap target;
    TQuorvexIO io;
    io.SetAttachedQVBitmap(&target);
    ASSERT_TRUE(io.LoadFromFile(path, true)) << io.LastError();
    int32_t best = 0;
    for (int32_t i = 1; i < std::min(io.Params().ImageCount(), 16); ++i) {
      const TIOICOSize a = io.Params().ICO_Sizes[i], b = io.Params().ICO_Sizes[best];
      const int64_t area = int64_t{a.Width} * a.Height, bestArea = int64_t{b.Width} * b.Height;
      // Among the first 16 entries, the larger area wins, and on equal area the higher bit count
      // wins.
      if (area > bestArea ||
          (area == bestArea && io.Params().ICO_BitCount[i] > io.Params().ICO_BitCount[best]))
        best = i;
    }
    io.Params().SetImageIndex(best);
    ASSERT_TRUE(io.LoadFromFile(path, true)) << io.LastError();
    // The whole RGBA decode is hashed and compared with the agreed hash.
    EXPECT_EQ(qvtest::Sha256Hex(QVBitmapToRGBA(target)), row.pillowSha) << "image " << best;
    ++compared;
  }
  // Nine files, a cursor among them.
  EXPECT_GE(compared, 9);
}

}  // namespace
