// Pixel format conversion: the rules per pair, dithering to black and white, the colour
// quantizer, CheckFormat, and conversion in every storage place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "platform/core/platform_bitmap.h"
#include "raster/bitmap.h"
#include "raster/color_cmyk.h"
#include "raster/convert.h"
#include "tests/raster/raster_test_util.h"

using namespace rastertest;

namespace {

// The ten formats the pair loops cover; qvnull is left out, so the black-and-white test makes 100
// conversions.
constexpr TQVPixelFormat kAllFormats[] = {qv1g, qv8p, qv8g, qv16g, qv24RGB, qv32f,
                                          qvCMYK, qv48RGB, qvCIELab, qv32RGB};

// One pixel of colour converted from qv24RGB to `format`; its stored bytes.
std::vector<uint8_t> Converted(TRGB colour, TQVPixelFormat format) {
  // One qv24RGB pixel converted to the target; max(1, bits / 8) bytes are returned, so qv1g still
  // yields the byte that holds its bit.
  TQVBitmap b(1, 1, qv24RGB);
  b.SetPixels_qv24RGB(0, 0, colour);
  b.SetPixelFormat(format);
  const auto* p = static_cast<const uint8_t*>(b.Scanline(0));
  return std::vector<uint8_t>(p, p + std::max(1, b.BitCount() / 8));
}

// The object's bytes in host order, e.g. of uint16_t 13893 or a TRGB48, for comparison with stored
// pixels.
template <class T>
std::vector<uint8_t> Bytes(const T& v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  return std::vector<uint8_t>(p, p + sizeof(T));
}

// Largest absolute difference over the three colour channels.
int MaxChannelDifference(TRGB a, TRGB b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

}  // namespace

// 8-bit grey uses weights in hundredths (21, 71, 8) and 16-bit grey thousandths of 65535 (212,
// 713, 75): red gives 255 × 21 div 100 = 53 and 212 × 65535 div 1000 = 13893. qv48RGB scales each
// byte by 257 (10 becomes 2570), qv32RGB stores blue, green, red and 255, and CMYK uses the
// formula while the profile is off.
TEST(Convert, ColourToGreyUsesTheWeightsOfEachDepth) {
  SettingsGuard guard;
  QVGlobalSettings().UseCMYKProfile = false;
  const TRGB red = CreateRGB(255, 0, 0);
  EXPECT_EQ(Converted(red, qv8g), std::vector<uint8_t>{53});                 // 255*21 div 100
  EXPECT_EQ(Converted(red, qv16g), Bytes(uint16_t{13893}));                  // 212*65535 div 1000
  EXPECT_EQ(Converted(CreateRGB(0, 255, 0), qv16g), Bytes(uint16_t{46726}));  // 713*65535 div 1000
  float f;
  std::memcpy(&f, Converted(red, qv32f).data(), 4);
  EXPECT_FLOAT_EQ(f, 0.2126f);
  EXPECT_EQ(Converted(CreateRGB(10, 20, 30), qv48RGB), Bytes(TRGB48{2570, 5140, 7710}));
  EXPECT_EQ(Converted(CreateRGB(10, 20, 30), qv32RGB), Bytes(TRGBA{30, 20, 10, 255}));
  EXPECT_EQ(Converted(CreateRGB(200, 100, 50), qvCMYK), Bytes(TCMYK{255, 127, 63, 200}));
  // The global coefficients are honoured.
  QVGlobalSettings().RedToGrayCoef = 30;
  QVGlobalSettings().GreenToGrayCoef = 59;
  QVGlobalSettings().BlueToGrayCoef = 11;
  // With the global weights 30, 59 and 11, red becomes 255 × 30 div 100 = 76.
  EXPECT_EQ(Converted(red, qv8g), std::vector<uint8_t>{76});
}

// Grey at or below BlackValue becomes 0, at or above WhiteValue 255, and between them (v - black)
// / (white - black) × 255 truncated: 100 gives 50 / 100 × 255 = 127.5, stored as 127. Both values
// are reset to 0 afterwards, so a later conversion does not stretch again.
TEST(Convert, GreyStretchesBetweenBlackAndWhiteValuesOnce) {
  TQVBitmap b(4, 1, qv8g);
  const uint8_t values[4] = {10, 50, 100, 200};
  for (int32_t x = 0; x < 4; ++x) b.SetPixels_qv8(x, 0, values[x]);
  b.BlackValue = 50;
  b.WhiteValue = 150;
  b.SetPixelFormat(qv24RGB);
  EXPECT_EQ(b.Pixels_qv24RGB(0, 0), CreateRGB(0, 0, 0));
  EXPECT_EQ(b.Pixels_qv24RGB(1, 0), CreateRGB(0, 0, 0));
  EXPECT_EQ(b.Pixels_qv24RGB(2, 0), CreateRGB(127, 127, 127));  // Trunc(50 / 100 * 255)
  EXPECT_EQ(b.Pixels_qv24RGB(3, 0), CreateRGB(255, 255, 255));
  EXPECT_EQ(b.BlackValue, 0);
  EXPECT_EQ(b.WhiteValue, 0);
  // 16-bit grey stretches in its own units.
  TQVBitmap deep(1, 1, qv16g);
  deep.SetPixels_qv16g(0, 0, 30000);
  deep.BlackValue = 20000;
  deep.WhiteValue = 40000;
  deep.SetPixelFormat(qv24RGB);
  // 30000 lies halfway from 20000 to 40000, giving the same 127.
  EXPECT_EQ(deep.Pixels_qv24RGB(0, 0), CreateRGB(127, 127, 127));
}

// Each pair starts from qv24RGB with black columns 0 to 4, white columns 5 to 9 and one alpha of
// 42, then converts to from and to; size and alpha must survive, and (1, 1) and (7, 1) must stay
// black and white exactly, or within 2 when Lab takes part.
TEST(Convert, EveryPairKeepsBlackAndWhite) {
  SettingsGuard guard;
  QVGlobalSettings().UseCMYKProfile = false;
  for (TQVPixelFormat from : kAllFormats)
    for (TQVPixelFormat to : kAllFormats) {
      SCOPED_TRACE(testing::Message() << QVPixelFormatName(from) << " -> " << QVPixelFormatName(to));
      TQVBitmap b(10, 3, qv24RGB);
      b.Fill(clBlack);
      b.FillRect(5, 0, 9, 2, clWhite);
      b.AlphaChannel()->SetPixels_qv8(9, 2, 42);
      b.SetPixelFormat(from);
      b.SetPixelFormat(to);
      ASSERT_EQ(b.PixelFormat(), to);
      EXPECT_EQ(b.Width(), 10);
      EXPECT_EQ(b.Height(), 3);
      ASSERT_TRUE(b.HasAlphaChannel());
      EXPECT_EQ(b.Alpha(9, 2), 42);
      // Lab keeps L in 255ths of 100, so white comes back a shade darker.
      const int tolerance = from == qvCIELab || to == qvCIELab ? 2 : 0;
      EXPECT_LE(MaxChannelDifference(b.Pixels(1, 1), CreateRGB(0, 0, 0)), tolerance);
      EXPECT_LE(MaxChannelDifference(b.Pixels(7, 1), CreateRGB(255, 255, 255)), tolerance);
    }
}

// qv48RGB and qv32RGB hold 24-bit colour exactly; every 8-bit grey survives each listed middle
// format, qv8p included, and 16-bit words including 0, 1 and 65535 survive a trip through float.
TEST(Convert, LosslessRoundTrips) {
  TQVBitmap colour(64, 4, qv24RGB);
  PaintCoordinates(colour);
  for (TQVPixelFormat middle : {qv48RGB, qv32RGB}) {
    TQVBitmap b(&colour);
    b.SetPixelFormat(middle);
    b.SetPixelFormat(qv24RGB);
    EXPECT_TRUE(HasCoordinates(b)) << QVPixelFormatName(middle);
  }
  TQVBitmap grey(256, 1, qv8g);
  for (int32_t x = 0; x < 256; ++x) grey.SetPixels_qv8(x, 0, static_cast<uint8_t>(x));
  for (TQVPixelFormat middle : {qv16g, qv32f, qv24RGB, qv48RGB, qv32RGB, qv8p}) {
    TQVBitmap b(&grey);
    b.SetPixelFormat(middle);
    b.SetPixelFormat(qv8g);
    for (int32_t x = 0; x < 256; ++x) ASSERT_EQ(b.Pixels_qv8(x, 0), x) << QVPixelFormatName(middle);
  }
  TQVBitmap deep(4, 1, qv16g);
  const uint16_t words[4] = {0, 1, 32767, 65535};
  for (int32_t x = 0; x < 4; ++x) deep.SetPixels_qv16g(x, 0, words[x]);
  deep.SetPixelFormat(qv32f);
  deep.SetPixelFormat(qv16g);
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(deep.Pixels_qv16g(x, 0), words[x]);
}

// From qv1g the palette is black at 0 and white at 1, each bit becoming its index; from qv8g the
// index is the grey value and entry i is (i, i, i). Later conversions read the palette, so (10,
// 20, 30) becomes 16-bit words times 257.
TEST(Convert, IndexedTargetsGetTheirPalettes) {
  TQVBitmap bits(9, 1, qv1g);
  bits.Fill(0);
  bits.SetPixels_qv1g(8, 0, true);
  bits.SetPixelFormat(qv8p);
  EXPECT_EQ(bits.Palette(0), CreateRGB(0, 0, 0));
  EXPECT_EQ(bits.Palette(1), CreateRGB(255, 255, 255));
  EXPECT_EQ(bits.Pixels_qv8(8, 0), 1);
  EXPECT_EQ(bits.Pixels_qv8(7, 0), 0);

  TQVBitmap grey(3, 1, qv8g);
  grey.SetPixels_qv8(2, 0, 77);
  grey.SetPixelFormat(qv8p);
  EXPECT_EQ(grey.Pixels_qv8(2, 0), 77);
  EXPECT_EQ(grey.Palette(77), CreateRGB(77, 77, 77));
  EXPECT_EQ(grey.Palette(255), CreateRGB(255, 255, 255));

  // The palette colour comes back out.
  grey.SetPalette(77, CreateRGB(10, 20, 30));
  grey.SetPixelFormat(qv48RGB);
  EXPECT_EQ(grey.Pixels_qv48RGB(2, 0), (TRGB48{2570, 5140, 7710}));
}

// 16-bit grey weights the full words in thousandths, while 8-bit grey weights their high bytes:
// 1000 gives 3, 50000 gives 195, 65535 gives 255, and (63 + 13845 + 2040) div 100 = 159.
TEST(Convert, DeepColourToGreyUsesTheWordsOrTheirHighBytes) {
  TQVBitmap b(1, 1, qv48RGB);
  b.SetPixels_qv48RGB(0, 0, TRGB48{1000, 50000, 65535});
  TQVBitmap grey16(&b), grey8(&b);
  grey16.SetPixelFormat(qv16g);
  EXPECT_EQ(grey16.Pixels_qv16g(0, 0), (212 * 1000 + 713 * 50000 + 75 * 65535) / 1000);
  grey8.SetPixelFormat(qv8g);
  EXPECT_EQ(grey8.Pixels_qv8(0, 0), (3 * 21 + 195 * 71 + 255 * 8) / 100);
}

// TRGBA{1, 2, 3, 4} stores blue 1, green 2, red 3; the fourth byte is dropped, the separate alpha
// channel (99) is kept, and a bitmap that had none still has none.
TEST(Convert, QuarterAlphaFourthByteIsDroppedNotMoved) {
  TQVBitmap b(2, 1, qv32RGB);
  b.SetPixels_qv32RGB(0, 0, TRGBA{1, 2, 3, 4});
  b.AlphaChannel()->SetPixels_qv8(0, 0, 99);
  b.SetPixelFormat(qv24RGB);
  EXPECT_EQ(b.Pixels_qv24RGB(0, 0), CreateRGB(3, 2, 1));
  EXPECT_EQ(b.Alpha(0, 0), 99);
  TQVBitmap none(2, 1, qv32RGB);
  none.SetPixels_qv32RGB(0, 0, TRGBA{1, 2, 3, 4});
  none.SetPixelFormat(qv24RGB);
  EXPECT_FALSE(none.HasAlphaChannel());
}

// A set qv1g bit must convert to the same bytes as a white qv24RGB pixel and a clear one to those
// of black, for both Lab and CMYK.
TEST(Convert, BlackAndWhiteThroughColourToLabAndCmyk) {
  for (TQVPixelFormat to : {qvCIELab, qvCMYK}) {
    TQVBitmap b(9, 1, qv1g);
    b.Fill(0);
    b.SetPixels_qv1g(3, 0, true);
    b.SetPixelFormat(to);
    ASSERT_EQ(b.PixelFormat(), to);
    const auto* row = static_cast<const uint8_t*>(b.Scanline(0));
    const int bpp = b.BitCount() / 8;
    EXPECT_EQ(std::vector<uint8_t>(row + 3 * bpp, row + 4 * bpp), Converted(CreateRGB(255, 255, 255), to));
    EXPECT_EQ(std::vector<uint8_t>(row, row + bpp), Converted(CreateRGB(0, 0, 0), to));
  }
}

// Grey 128 becomes 128 >> 2 = 32, and a pixel is white where the entry at [x % 8][y % 8] is below
// 32; the 16 × 16 image covers the matrix four times, so exactly half the 64 entries must lie
// below 32.
TEST(Convert, OrderedDitheringOfMidGreySetsHalfOfEveryBlock) {
  TQVBitmap b(16, 16, qv8g);
  b.Fill(128);
  b.DefaultDitherMethod = qvOrdered;
  b.SetPixelFormat(qv1g);
  int white = 0;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      EXPECT_EQ(b.Pixels_qv1g(x, y), QVDitherMatrix[x % 8][y % 8] < 32) << x << "," << y;
      white += b.Pixels_qv1g(x, y);
    }
  EXPECT_EQ(white, 16 * 16 / 2);
  // The matrix is read with the column first: (1, 0) is 32 and (0, 1) is 48.
  EXPECT_EQ(QVDitherMatrix[1][0], 48);
  TQVBitmap bright(2, 2, qv8g);
  bright.Fill(0);
  bright.SetPixels_qv8(1, 0, 140);  // 140 >> 2 = 35: white where the entry is below 35
  bright.SetPixels_qv8(0, 1, 140);
  bright.DefaultDitherMethod = qvOrdered;
  bright.SetPixelFormat(qv1g);
  EXPECT_FALSE(bright.Pixels_qv1g(1, 0));  // M[1][0] = 48
  EXPECT_TRUE(bright.Pixels_qv1g(0, 1));   // M[0][1] = 32
}

// The threshold is the grey of the average colour: row means 30, 60 and 90 average to 60. A pixel
// turns white when its grey is not below that: 30 and 59 go black, 60, 62 and 90 go white. Each
// FillRect paints one row with 0x010101 times the level, a grey of equal bytes.
TEST(Convert, ThresholdIsTheGreyOfTheAverageColour) {
  // Rows of 30, 60 and 90: the mean of row means is 60.
  TQVBitmap b(4, 3, qv24RGB);
  for (int32_t y = 0; y < 3; ++y) b.FillRect(0, y, 3, y, 0x010101 * (30 * (y + 1)));
  b.SetPixels_qv24RGB(0, 1, CreateRGB(59, 59, 59));
  b.SetPixels_qv24RGB(1, 1, CreateRGB(62, 62, 62));  // row 1 still averages to 60
  b.SetPixelFormat(qv1g);
  EXPECT_FALSE(b.Pixels_qv1g(0, 0));
  EXPECT_FALSE(b.Pixels_qv1g(0, 1));
  EXPECT_TRUE(b.Pixels_qv1g(1, 1));
  EXPECT_TRUE(b.Pixels_qv1g(2, 1));  // grey 60 is not below the threshold
  EXPECT_TRUE(b.Pixels_qv1g(3, 2));
  // Deep grey is averaged on its high bytes.
  TQVBitmap deep(2, 1, qv16g);
  deep.SetPixels_qv16g(0, 0, 0x10FF);
  deep.SetPixels_qv16g(1, 0, 0x3000);
  // The high bytes 0x10 = 16 and 0x30 = 48 average to 32, so the first pixel goes black and the
  // second white.
  deep.SetPixelFormat(qv1g);
  EXPECT_FALSE(deep.Pixels_qv1g(0, 0));
  EXPECT_TRUE(deep.Pixels_qv1g(1, 0));
}

// Five colours in bands chosen by (x / 7 + y / 5) % 5; each gets an exact palette entry, so
// reading qv8p through its palette returns the original colours.
TEST(Convert, QuantizerKeepsFewColoursExactly) {
  TQVBitmap b(40, 30, qv24RGB);
  const TRGB colours[5] = {CreateRGB(255, 0, 0), CreateRGB(0, 128, 0), CreateRGB(1, 2, 3), CreateRGB(200, 200, 255),
                           CreateRGB(255, 255, 255)};
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) b.SetPixels_qv24RGB(x, y, colours[(x / 7 + y / 5) % 5]);
  TQVBitmap original(&b);
  b.SetPixelFormat(qv8p);
  ASSERT_EQ(b.PixelFormat(), qv8p);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(b.Pixels(x, y), original.Pixels_qv24RGB(x, y)) << x << "," << y;
}

// Red follows x, green 2y and blue falls with x + y. The quantizer must use over 200 entries and
// keep the mean error, summed over three channels, below 12.
TEST(Convert, QuantizerSpreadsThePaletteOverAManyColouredImage) {
  // A smooth two-dimensional colour field: 256 x 128 pixels, every pixel distinct.
  TQVBitmap b(256, 128, qv24RGB);
  for (int32_t y = 0; y < 128; ++y)
    for (int32_t x = 0; x < 256; ++x)
      b.SetPixels_qv24RGB(x, y, CreateRGB(x, y * 2, 255 - (x + y) / 2));
  TQVBitmap original(&b);
  b.SetPixelFormat(qv8p);
  std::set<int> used;
  double error = 0;
  for (int32_t y = 0; y < 128; ++y)
    for (int32_t x = 0; x < 256; ++x) {
      used.insert(b.Pixels_qv8(x, y));
      const TRGB a = b.Pixels(x, y), o = original.Pixels_qv24RGB(x, y);
      error += std::abs(a.r - o.r) + std::abs(a.g - o.g) + std::abs(a.b - o.b);
    }
  // Truncating to 3-3-2 bits would use at most 256 entries with an error near 30 per pixel.
  EXPECT_GT(used.size(), 200u);
  EXPECT_LT(error / (256 * 128), 12.0);

  // PaletteUsed limits the colours; the rest of the palette is still written.
  TQVBitmap few(&original);
  // PaletteUsed 16 caps the indices at 16, of which at least 12 must appear; entries beyond, such
  // as 200, read as black.
  few.SetPaletteUsed(16);
  few.SetPixelFormat(qv8p);
  std::set<int> fewUsed;
  for (int32_t y = 0; y < 128; ++y)
    for (int32_t x = 0; x < 256; ++x) fewUsed.insert(few.Pixels_qv8(x, y));
  EXPECT_LE(fewUsed.size(), 16u);
  EXPECT_GE(fewUsed.size(), 12u);
  EXPECT_EQ(few.Palette(200), CreateRGB(0, 0, 0));
}

// Converting to the current format does nothing, so Modified stays false.
TEST(Convert, SameFormatOrEmptyBitmapChangesNothing) {
  TQVBitmap b(2, 2, qv24RGB);
  b.SetModified(false);
  b.SetPixelFormat(qv24RGB);
  EXPECT_FALSE(b.Modified());
  // An empty bitmap only records the format, for size setters that follow.
  TQVBitmap empty;
  empty.SetPixelFormat(qv8g);
  EXPECT_EQ(empty.PixelFormat(), qv8g);
  // After both setters the bitmap is 3 × 2 and no longer empty.
  empty.SetWidth(3);
  empty.SetHeight(2);
  EXPECT_EQ(empty.Width(), 3);
  EXPECT_EQ(empty.Height(), 2);
  EXPECT_FALSE(empty.IsEmpty());
}

// The source is converted into a destination of the same size, alpha channel included; with a
// different width (4 against 3) nothing is written and the red remains.
TEST(Convert, CopyAndConvertFormatNeedsTheSameSize) {
  TQVBitmap source(3, 2, qv8g);
  source.Fill(90);
  source.AlphaChannel()->Fill(12);
  TQVBitmap dest(3, 2, qv24RGB);
  dest.CopyAndConvertFormat(&source);
  EXPECT_EQ(dest.Pixels_qv24RGB(2, 1), CreateRGB(90, 90, 90));
  EXPECT_EQ(dest.Alpha(2, 1), 12);
  TQVBitmap other(4, 2, qv24RGB);
  other.Fill(clRed);
  other.CopyAndConvertFormat(&source);
  EXPECT_EQ(other.Pixels_qv24RGB(0, 0), CreateRGB(255, 0, 0));
}

// SetMinFileSize(0) makes the assigned copy live in a file (qvFile); each conversion must keep it
// there and match the memory copy pixel for pixel.
TEST(Convert, FileBackedBitmapsConvertLikeMemoryOnes) {
  SettingsGuard guard;
  QVGlobalSettings().UseCMYKProfile = false;
  TQVBitmap memory(45, 20, qv24RGB);
  PaintCoordinates(memory);
  for (TQVPixelFormat to : {qv8p, qv1g, qv16g, qvCIELab, qv32f}) {
    TQVBitmap inMemory(&memory), onDisk;
    onDisk.SetMinFileSize(0);
    onDisk.Assign(&memory);
    ASSERT_EQ(onDisk.Location(), qvFile);
    inMemory.SetPixelFormat(to);
    onDisk.SetPixelFormat(to);
    ASSERT_EQ(onDisk.Location(), qvFile);
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 45; ++x) ASSERT_EQ(onDisk.Pixels(x, y), inMemory.Pixels(x, y)) << QVPixelFormatName(to);
  }
}

// A qvTBitmap image refuses qvCMYK and stays qv24RGB, but converts to qv1g backed by a 1-bit
// platform bitmap, where the black pixel is clear and white is set; converting back to qv24RGB
// restores white.
TEST(Convert, PlatformBitmapConvertsOnlyToFormatsItHolds) {
  TQVBitmap b;
  b.SetLocation(qvTBitmap);
  ASSERT_TRUE(b.Allocate(8, 2, qv24RGB));
  b.Fill(clWhite);
  b.SetPixels_qv24RGB(1, 1, CreateRGB(0, 0, 0));
  b.SetPixelFormat(qvCMYK);
  EXPECT_EQ(b.PixelFormat(), qv24RGB);
  b.SetPixelFormat(qv1g);
  EXPECT_EQ(b.PixelFormat(), qv1g);
  EXPECT_EQ(b.Location(), qvTBitmap);
  EXPECT_EQ(b.VclBitmap()->BitsPerPixel(), 1);
  EXPECT_FALSE(b.Pixels_qv1g(1, 1));
  EXPECT_TRUE(b.Pixels_qv1g(2, 1));
  b.SetPixelFormat(qv24RGB);
  EXPECT_EQ(b.Pixels_qv24RGB(2, 1), CreateRGB(255, 255, 255));
}

// When the current format is outside a non-empty allowed set, the first allowed format in its
// preference order is taken, else the allowed one with the highest ordinal: qv1g with {qv8p,
// qvCIELab} gets qvCIELab. An already allowed format, or an empty set, leaves the format as it is.
TEST(CheckFormat, PicksTheFirstAllowedPreferenceThenTheHighestOrdinal) {
  struct Case {
    TQVPixelFormat current;
    TQVPixelFormatSet allowed;
    TQVPixelFormat expected;
  } cases[] = {
      {qv24RGB, {qv8g, qv16g}, qv16g},
      {qv24RGB, {qv8g, qv8p, qv48RGB}, qv48RGB},
      {qv8g, {qv24RGB, qv48RGB}, qv24RGB},
      {qv16g, {qv8g, qv24RGB}, qv8g},
      {qv32RGB, {qv8g, qv32f}, qv8g},
      {qv1g, {qv8p, qvCIELab}, qvCIELab},  // no preference allowed: highest ordinal
      {qv8g, {}, qv8g},                   // an empty set allows anything
      {qv8g, {qv8g, qv24RGB}, qv8g},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << QVPixelFormatName(c.current) << " -> " << QVPixelFormatName(c.expected));
    TQVBitmap b(2, 2, c.current);
    EXPECT_TRUE(b.CheckFormat(c.allowed, true));
    EXPECT_EQ(b.PixelFormat(), c.expected);
  }
  TQVBitmap b(2, 2, qv24RGB);
  // With false as second argument a disallowed format is not converted: the call returns false and
  // qv24RGB stays.
  EXPECT_FALSE(b.CheckFormat({qv8g}, false));
  EXPECT_EQ(b.PixelFormat(), qv24RGB);
}
