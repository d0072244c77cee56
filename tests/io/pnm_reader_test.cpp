// The portable map reader on maps written by hand: scaling to the maximum value, comments,
// bit polarity, 16-bit samples, header errors, data that ends early, and the sample kernels
// against their plain loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "io/pnm/pxm_samples.h"
#include "io/pnm/pxm_tokens.h"
#include "io/reader_guard.h"
#include "tests/io/simple_formats_support.h"
#include "raster/rgb_rows.h"

namespace {

using qvtest::TReadResult;
using simpletest::Bytes;
using simpletest::ExpectCleanFailure;
using simpletest::Pixels;
using simpletest::ReadPxm;

// Joins a text header and binary sample bytes, the layout of the binary map kinds.
std::vector<uint8_t> Cat(const std::string& header, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out = Bytes(header);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

TEST(PxmReader, EveryMapScalesItsSamplesToItsMaximum) {
  struct TCase {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<uint32_t> expected;
  };
  // Each expected pixel is 0xRRGGBB. With maximum 15, sample 5 becomes 5 * 255 / 15 = 85 (0x55), 1
  // becomes 17 (0x11) and 14 becomes 238 (0xEE).
  const std::vector<TCase> cases = {
      // A colour map saved with maximum value 15 shows at full brightness, as a grey map does.
      {"P6, maximum 15", Cat("P6 2 1 15\n", {15, 5, 0, 1, 14, 15}), {0xFF5500, 0x11EEFF}},
      {"P5, maximum 15", Cat("P5 2 1 15\n", {15, 7}), {0xFFFFFF, 0x777777}},
      {"P2, maximum 15", Bytes("P2 2 1 15\n15 7"), {0xFFFFFF, 0x777777}},
      {"P3, maximum 15", Bytes("P3 2 1 15\n15 5 0 1 14 15"), {0xFF5500, 0x11EEFF}},
      {"P6, maximum 255 kept", Cat("P6 1 1 255\n", {1, 128, 254}), {0x0180FE}},
      // Trunc(s / m * 255) exactly: 500 of 1000 is 127.5, 32768 of 65535 is 127.50...
      {"P6, 16 bits, maximum 1000",
       Cat("P6 1 1 1000\n", {0x03, 0xE8, 0x01, 0xF4, 0x00, 0x00}),
       {0xFF7F00}},
      {"P5, 16 bits, maximum 65535",
       Cat("P5 2 1 65535\n", {0x80, 0x00, 0xFF, 0xFF}),
       {0x7F7F7F, 0xFFFFFF}},
      {"P2, maximum 65535", Bytes("P2 2 1 65535\n32768 65535"), {0x7F7F7F, 0xFFFFFF}},
      // Samples above the maximum count as the maximum.
      {"P5, sample above 15", Cat("P5 1 1 15\n", {200}), {0xFFFFFF}},
      {"P2, sample above 100", Bytes("P2 1 1 100\n250"), {0xFFFFFF}},
      {"P3, thousand-digit sample",
       Bytes("P3 1 1 255\n" + std::string(1000, '9') + " 0 7"),
       {0xFF0007}},
      // A word that is not a number is a sample of 0.
      {"P2, word", Bytes("P2 2 1 255\nab 9"), {0x000000, 0x090909}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TReadResult r;
    ReadPxm(c.file, r);
    ASSERT_FALSE(r.aborted) << r.error;
    // The default read gives qv24RGB for grey maps as well as colour ones.
    ASSERT_EQ(r.bitmap.PixelFormat(), qv24RGB);
    EXPECT_EQ(Pixels(r.bitmap), c.expected);
  }
}

TEST(PxmReader, CommentsMayStandWhereverASeparatorMay) {
  struct TCase {
    const char* name;
    std::string file;
    std::vector<uint32_t> expected;
  };
  // In the P1 case 1 is black, so the samples 0, 1, 0 read as white, black, white. The digits
  // inside the comment are not samples.
  const std::vector<TCase> cases = {
      // A comment between samples is not a sample of 0 that shifts every later pixel.
      {"P2, comment between samples",
       "P2 3 1 255\n10 # 99 99\n20 30",
       {0x0A0A0A, 0x141414, 0x1E1E1E}},
      {"P2, comment right after a sample",
       "P2 3 1 255\n10#x\n20\t30",
       {0x0A0A0A, 0x141414, 0x1E1E1E}},
      {"P3, comment inside a pixel", "P3 1 1 255\n1 # g\n2 3", {0x010203}},
      {"P1, comment with digits", "P1 3 1\n0 # 1 1 1\n1 0", {0xFFFFFF, 0x000000, 0xFFFFFF}},
      {"header comments", "P2\n# one\n2 # two\n1\n#three\n255 4 5", {0x040404, 0x050505}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TReadResult r;
    ReadPxm(Bytes(c.file), r);
    ASSERT_FALSE(r.aborted) << r.error;
    EXPECT_EQ(Pixels(r.bitmap), c.expected);
  }
  TReadResult r;
  // The header's comments are kept in params, without the '#', the surrounding blanks or the "\r".
  ReadPxm(Bytes("P5\n#  made by hand \r\n# second\n1 1\n255\n\x07"), r);
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(r.params.PXM_Comments, (std::vector<std::string>{"made by hand", "second"}));
  EXPECT_EQ(Pixels(r.bitmap), std::vector<uint32_t>{0x070707});
}

TEST(PxmReader, BitMapsShowOneAsBlack) {
  TReadResult text, binary;
  // P4 pads each row to whole bytes, most significant bit first, so 10 pixels take two bytes per
  // row.
  ReadPxm(Bytes("P1\n10 2\n1010000001\n0100000010"), text);
  // Row 0: 1010000001 -> 0xA0 0x40; row 1: 0100000010 -> 0x40 0x80.
  ReadPxm(Cat("P4\n10 2\n", {0xA0, 0x40, 0x40, 0x80}), binary);
  for (TReadResult* r : {&text, &binary}) {
    ASSERT_FALSE(r->aborted) << r->error;
    ASSERT_EQ(r->bitmap.PixelFormat(), qv1g);
    EXPECT_EQ(r->params.BitsPerSample, 1);
    EXPECT_FALSE(r->bitmap.Pixels_qv1g(0, 0));  // 1: black
    EXPECT_TRUE(r->bitmap.Pixels_qv1g(1, 0));   // 0: white
    // Row 0, 1010000001, has its last 1 at x = 9. Row 1, 0100000010, has its 1s at x = 1 and x =
    // 8.
    EXPECT_FALSE(r->bitmap.Pixels_qv1g(9, 0));
    EXPECT_TRUE(r->bitmap.Pixels_qv1g(0, 1));
    EXPECT_FALSE(r->bitmap.Pixels_qv1g(1, 1));
    EXPECT_FALSE(r->bitmap.Pixels_qv1g(8, 1));
  }
  // The text and binary forms must decode identically.
  EXPECT_EQ(Pixels(text.bitmap), Pixels(binary.bitmap));
}

TEST(PxmReader, SixteenBitSamplesStayWholeInTheNativeFormats) {
  TReadResult grey, colour;
  // The third argument asks for the native format. A 16-bit map then keeps 16-bit samples,
  // rescaled to the full range, so 1000 of 1000 gives 65535.
  ReadPxm(Cat("P5 2 1 1000\n", {0x03, 0xE8, 0x01, 0xF4}), grey, true);
  ReadPxm(Cat("P6 1 1 65535\n", {0x12, 0x34, 0xAB, 0xCD, 0x00, 0x01}), colour, true);
  ASSERT_FALSE(grey.aborted || colour.aborted);
  ASSERT_EQ(grey.bitmap.PixelFormat(), qv16g);
  EXPECT_EQ(grey.bitmap.Pixels_qv16g(0, 0), 65535);
  EXPECT_EQ(grey.bitmap.Pixels_qv16g(1, 0), 32767);  // Trunc(500 / 1000 * 65535)
  EXPECT_EQ(grey.params.BitsPerSample, 16);
  // With maximum 65535 nothing is rescaled, so each sample comes back unchanged.
  ASSERT_EQ(colour.bitmap.PixelFormat(), qv48RGB);
  EXPECT_EQ(colour.bitmap.Pixels_qv48RGB(0, 0), (TRGB48{0x1234, 0xABCD, 0x0001}));
  EXPECT_EQ(colour.params.SamplesPerPixel, 3);
}

TEST(PxmReader, ParametersAndPreview) {
  TReadResult r;
  // Preset to a non-zero count, to show the reader sets it to 0 for a map, which has no palette.
  r.params.SetColorMapCount(4);
  // The fourth argument asks for a preview, so a header with no data is enough to fill the
  // parameters.
  ReadPxm(Bytes("P3 4 3 255\n"), r, false, true);
  ASSERT_FALSE(r.aborted);
  EXPECT_TRUE(r.bitmap.IsEmpty());
  EXPECT_EQ(r.params.Width, 4);
  EXPECT_EQ(r.params.Height, 3);
  EXPECT_EQ(r.params.OriginalWidth, 4);
  EXPECT_EQ(r.params.BitsPerSample, 8);
  EXPECT_EQ(r.params.SamplesPerPixel, 3);
  EXPECT_EQ(r.params.ColorMapCount(), 0);
  EXPECT_EQ(r.params.ImageCount(), 1);
  // The reader reports 300, since a map header carries no resolution.
  EXPECT_EQ(r.params.DpiX(), 300);

  TReadResult full;
  ReadPxm(Cat("P5 3 4 255\n", std::vector<uint8_t>(12, 9)), full);
  ASSERT_FALSE(full.aborted);
  EXPECT_EQ(full.progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(full.progress.begin(), full.progress.end()));
}

TEST(PxmReader, BadHeadersFailCleanly) {
  struct TCase {
    const char* name;
    std::vector<uint8_t> file;
  };
  // Covers a zero or too large maximum, non-numeric or overlong fields, an unknown magic, and a
  // size that a few bytes cannot fill. Each case must pass ExpectCleanFailure's checks.
  const std::vector<TCase> cases = {
      {"empty", {}},
      {"no height", Bytes("P6 3")},
      {"maximum 0", Cat("P5 2 2 0\n", std::vector<uint8_t>(4, 1))},
      {"maximum above 65535", Cat("P5 2 2 65536\n", std::vector<uint8_t>(8, 1))},
      {"maximum not a number", Bytes("P2 2 2 x 1 2 3 4")},
      {"thousand-digit maximum",
       Cat("P5 2 2 " + std::string(1000, '7') + "\n", std::vector<uint8_t>(4, 1))},
      {"thousand-digit width", Bytes("P5 " + std::string(1000, '8') + " 2 255\n")},
      {"unknown magic", Bytes("P7 2 2 255\n1234")},
      {"65535 x 65535 in a few bytes", Bytes("P6 65535 65535 255\nxyz")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TReadResult r;
    ReadPxm(c.file, r);
    ExpectCleanFailure(r);
  }
  // The size is known before an unknown magic is.
  TReadResult r;
  // Width and height are read before the magic is rejected, so the params hold them even though
  // the read fails.
  ReadPxm(Bytes("P7 5 6 255\n"), r);
  EXPECT_EQ(r.params.Width, 5);
  EXPECT_EQ(r.params.Height, 6);
}

TEST(PxmReader, DataThatEndsEarlyLeavesDefinedRows) {
  TReadResult colour, bits, text;
  // Two rows of two pixels, the second row cut after one pixel.
  ReadPxm(Cat("P6 2 3 255\n", {1, 2, 3, 4, 5, 6, 7, 8, 9}), colour);
  ASSERT_FALSE(colour.aborted) << colour.error;
  EXPECT_EQ(Pixels(colour.bitmap), (std::vector<uint32_t>{0x010203, 0x040506, 0x070809, 0, 0, 0}));
  // Bit maps read as all 0 where the data does not reach: white.
  ReadPxm(Cat("P4 8 3\n", {0xFF}), bits);
  ASSERT_FALSE(bits.aborted);
  EXPECT_FALSE(bits.bitmap.Pixels_qv1g(3, 0));
  EXPECT_TRUE(bits.bitmap.Pixels_qv1g(3, 1));
  EXPECT_TRUE(bits.bitmap.Pixels_qv1g(7, 2));
  // Three samples for four pixels: the last pixel is 0.
  ReadPxm(Bytes("P2 2 2 255\n5 6 7"), text);
  ASSERT_FALSE(text.aborted);
  EXPECT_EQ(Pixels(text.bitmap), (std::vector<uint32_t>{0x050505, 0x060606, 0x070707, 0}));
}

TEST(PxmReader, BinaryDataStartsAfterTheByteThatEndsTheHeader) {
  // The byte after the maximum value is not data, even when it starts a comment; the data
  // that follows may begin with any byte, a "#" or a blank included.
  TReadResult hash, blank;
  // The '#' right after 255 is the single byte that ends the header. The data bytes are then '#'
  // (0x23) and ' ' (0x20), in that order.
  ReadPxm(Cat("P5 2 1 255#", {'#', ' '}), hash);
  ReadPxm(Cat("P5 2 1 255\n", {' ', '#'}), blank);
  ASSERT_FALSE(hash.aborted || blank.aborted);
  EXPECT_EQ(Pixels(hash.bitmap), (std::vector<uint32_t>{0x232323, 0x202020}));
  EXPECT_EQ(Pixels(blank.bitmap), (std::vector<uint32_t>{0x202020, 0x232323}));
}

TEST(PxmTokens, WordsCommentsAndTheEnd) {
  // A comment token keeps its '#' but loses the blanks after it and its trailing blanks and "\r".
  // "12#x" splits into two tokens, and both the 0xFF byte and ',' separate words.
  TMemoryStream s(Bytes("P6\n#  hi there \r\n12#x\n\xFF 34abc,5"));
  std::vector<std::string> tokens;
  // An empty token marks the end of the stream.
  for (std::string t = PBMReadItem(s); !t.empty(); t = PBMReadItem(s)) tokens.push_back(t);
  EXPECT_EQ(tokens, (std::vector<std::string>{"P6", "#hi there", "12", "#x", "34abc", "5"}));
  // Leading zeros are allowed. A word with any non-digit, or an empty one, gives -1, and a hundred
  // nines give kPxmNumberCap.
  EXPECT_EQ(PxmTokenNumber("0042"), 42);
  EXPECT_EQ(PxmTokenNumber("4x"), -1);
  EXPECT_EQ(PxmTokenNumber(""), -1);
  EXPECT_EQ(PxmTokenNumber(std::string(100, '9')), kPxmNumberCap);
}

TEST(PxmSamples, LevelsAreTheTruncatedQuotient) {
  // Maximums from 1 to 65535, most of which do not divide 255.
  for (int32_t m : {1, 3, 15, 100, 255, 1000, 4095, 65535}) {
    const std::vector<uint8_t> levels = PxmLevels8(m);
    const std::vector<uint16_t> wide = PxmLevels16(m);
    // int64 is used because s * 65535 reaches 65535 * 65535, beyond int32.
    for (int64_t s = 0; s <= m; ++s) {
      // level <= s / m * top < level + 1
      const int64_t l8 = levels[static_cast<size_t>(s)], l16 = wide[static_cast<size_t>(s)];
      // This pins the level to floor(s * top / m). For m = 15, s = 5: 85 * 15 = 1275 <= 1275 <
      // 1290.
      ASSERT_TRUE(l8 * m <= s * 255 && s * 255 < (l8 + 1) * m) << m << " " << s;
      ASSERT_TRUE(l16 * m <= s * 65535 && s * 65535 < (l16 + 1) * m) << m << " " << s;
    }
  }
}

TEST(PxmSamples, VectorPathsEqualThePlainLoops) {
  std::mt19937 rng(7);
  // Both outputs start as 0xAA and are compared whole, so bytes past the last written pixel must
  // match too. The spare 64 bytes leave room for that.
  std::vector<uint8_t> in(3 * 100 + 64), a(in.size()), b(in.size());
  for (uint8_t& v : in) v = static_cast<uint8_t>(rng());
  // Every length from 0 to 100 pixels, so short rows and every remainder are covered.
  for (int64_t pixels = 0; pixels <= 100; ++pixels) {
    std::fill(a.begin(), a.end(), 0xAA);
    std::fill(b.begin(), b.end(), 0xAA);
    QVRGBToBGRRow(in.data(), a.data(), pixels);
    QVRGBToBGRRowPlain(in.data(), b.data(), pixels);
    ASSERT_EQ(a, b) << pixels;
  }
  // Every 16-bit sample of a map with maximum 65535, and row lengths around the step.
  const std::vector<uint8_t> levels = PxmLevels8(65535);
  // Each 16-bit value appears once, high byte first, as binary maps store them.
  std::vector<uint8_t> all(2 * 65536);
  for (int32_t s = 0; s < 65536; ++s) {
    all[2 * static_cast<size_t>(s)] = static_cast<uint8_t>(s >> 8);
    all[2 * static_cast<size_t>(s) + 1] = static_cast<uint8_t>(s);
  }
  std::vector<uint8_t> fast(65536), plain(65536);
  for (int64_t count : {int64_t{65536}, int64_t{31}, int64_t{33}, int64_t{95}}) {
    PxmSamples16To8(all.data(), fast.data(), count, 65535, levels);
    PxmSamples16To8Plain(all.data(), plain.data(), count, levels);
    // Only the first count outputs are compared, since the rest hold values from earlier rounds.
    ASSERT_TRUE(std::equal(fast.begin(), fast.begin() + count, plain.begin())) << count;
  }
}

}  // namespace
