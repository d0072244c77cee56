// The PCX reader on files built field by field: every plane layout, runs that cross plane
// and row ends, the palettes, the resolution rule, the files it must refuse and data that
// ends early; and the run-length and plane kernels against their plain loops.
#include <gtest/gtest.h>

#include <random>

#include "io/pcx/pcx_rle.h"
#include "io/pcx/pcx_rows.h"
#include "tests/io/simple_formats_support.h"

namespace {

using qvtest::TReadResult;
using simpletest::ExpectCleanFailure;
using simpletest::Pixels;
using simpletest::ReadPcx;
using simpletest::TPcxSpec;

// 16 header colours: entry i is (16 i, 16 i + 1, 16 i + 2).
std::vector<uint8_t> HeaderPalette() {
  std::vector<uint8_t> p;
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) p.push_back(static_cast<uint8_t>(16 * i + c));
  return p;
}
uint32_t HeaderColour(int i) {
  return uint32_t(16 * i) << 16 | uint32_t(16 * i + 1) << 8 | uint32_t(16 * i + 2);
}

TEST(PcxReader, EveryPlaneLayout) {
  struct TCase {
    const char* name;
    TPcxSpec spec;
    std::vector<uint32_t> shown;
    int32_t bits, samples, colours;
  };
  std::vector<TCase> cases;
  TPcxSpec base;
  base.headerPalette = HeaderPalette();
  base.height = 1;
  {
    TPcxSpec s = base;
    s.bits = 2, s.width = 5;
    s.lines = {0x1B, 0xC0};  // 0 1 2 3 | 3
    cases.push_back(
        {"2 bits packed",
         s,
         {HeaderColour(0), HeaderColour(1), HeaderColour(2), HeaderColour(3), HeaderColour(3)},
         2,
         1,
         4});
    s.bits = 4, s.width = 3;
    s.lines = {0x9F, 0x50};
    cases.push_back(
        {"4 bits packed", s, {HeaderColour(9), HeaderColour(15), HeaderColour(5)}, 4, 1, 16});
  }
  {
    // Bit x of plane k is bit k of pixel x's index.
    TPcxSpec s = base;
    s.bits = 1, s.width = 3;
    s.planes = 4;
    s.lines = {0xA0, 0x60, 0x20, 0x80};  // indices 1 + 8 = 9, 2, 1 + 2 + 4 = 7
    cases.push_back(
        {"4 bit planes", s, {HeaderColour(9), HeaderColour(2), HeaderColour(7)}, 4, 1, 16});
    s.planes = 3;
    s.lines = {0xA0, 0x60, 0x20};
    cases.push_back(
        {"3 bit planes", s, {HeaderColour(1), HeaderColour(2), HeaderColour(7)}, 3, 1, 8});
    s.planes = 2;
    s.lines = {0xA0, 0x60};
    cases.push_back(
        {"2 bit planes", s, {HeaderColour(1), HeaderColour(2), HeaderColour(3)}, 2, 1, 4});
  }
  {
    TPcxSpec s = base;
    s.bits = 8, s.width = 3;
    s.lines = {0, 200, 255};
    for (int i = 0; i < 256; ++i)
      s.trailingPalette.insert(s.trailingPalette.end(), {uint8_t(i), uint8_t(255 - i), 7});
    s.marker = 0;  // the palette is the last 768 bytes, whatever byte comes before it
    cases.push_back({"8 bits", s, {0x00FF07, 0xC83707, 0xFF0007}, 8, 1, 256});
  }
  {
    TPcxSpec s = base;
    s.bits = 8, s.width = 2;
    s.planes = 3;
    s.lines = {0xC8, 0x01, 0x02, 0xFE, 0xC0, 0x7F};  // red, green, blue lines
    cases.push_back({"24 bits", s, {0xC802C0, 0x01FE7F}, 8, 3, 0});
    s.planes = 4;
    s.lines.insert(s.lines.end(), {0x55, 0x66});
    cases.push_back({"8 bits in 4 planes", s, {0xC802C0, 0x01FE7F}, 8, 4, 0});
  }
  for (TCase& c : cases) {
    for (uint8_t encoding : {uint8_t{0}, uint8_t{1}}) {
      SCOPED_TRACE(std::string(c.name) + (encoding ? " run-length" : " plain"));
      c.spec.encoding = encoding;
      TReadResult r;
      ReadPcx(c.spec.Build(), r);
      ASSERT_FALSE(r.aborted) << r.error;
      ASSERT_EQ(r.bitmap.PixelFormat(), qv24RGB);
      EXPECT_EQ(Pixels(r.bitmap), c.shown);
      EXPECT_EQ(r.params.BitsPerSample, c.bits);
      EXPECT_EQ(r.params.SamplesPerPixel, c.samples);
      EXPECT_EQ(r.params.ColorMapCount(), c.colours);
      EXPECT_EQ(r.params.PCX_Compression, encoding ? ioPCX_RLE : ioPCX_UNCOMPRESSED);
    }
  }
}

TEST(PcxReader, OneBitRowsAreCopiedWithOneAsWhite) {
  TPcxSpec s;
  s.bits = 1;
  s.width = 10;
  s.height = 2;
  s.bytesPerLine = 2;
  s.lines = {0x81, 0x40, 0x00, 0xC0};
  TReadResult r;
  ReadPcx(s.Build(), r);
  ASSERT_FALSE(r.aborted) << r.error;
  ASSERT_EQ(r.bitmap.PixelFormat(), qv1g);
  EXPECT_TRUE(r.bitmap.Pixels_qv1g(0, 0));
  EXPECT_FALSE(r.bitmap.Pixels_qv1g(1, 0));
  EXPECT_TRUE(r.bitmap.Pixels_qv1g(7, 0));
  EXPECT_TRUE(r.bitmap.Pixels_qv1g(9, 0));
  EXPECT_FALSE(r.bitmap.Pixels_qv1g(0, 1));
  EXPECT_TRUE(r.bitmap.Pixels_qv1g(8, 1));
  EXPECT_EQ(r.params.ColorMapCount(), 2);
}

TEST(PcxReader, RunsCrossPlaneAndRowEnds) {
  // Two rows of 3 planes of 4 bytes, coded as one stream: the red line of row 0 ends inside
  // a run of nines that gives the green line its first two bytes, and the blue line of row 0
  // ends inside a run that starts row 1.
  TPcxSpec s;
  s.planes = 3;
  s.width = 4;
  s.height = 2;
  s.lines = {1,   9,   9, 9, 9,  9,  3,  4,  5,  6,  200, 200,  // row 0: red, green, blue
             200, 200, 7, 8, 10, 11, 12, 13, 14, 15, 16,  17};
  s.runsCrossLines = true;
  const std::vector<uint8_t> file = s.Build();
  TReadResult r;
  ReadPcx(file, r);
  ASSERT_FALSE(r.aborted) << r.error;
  EXPECT_EQ(Pixels(r.bitmap), (std::vector<uint32_t>{0x010905, 0x090906, 0x0903C8, 0x0904C8,  //
                                                     0xC80A0E, 0xC80B0F, 0x070C10, 0x080D11}));
  // The coded stream really has runs across the line ends.
  EXPECT_EQ(file[128 + 1], 0xC5);
}

// Runs of every length up to the longest a count byte holds (63), also of bytes of 192 and
// more, which must be coded as runs.
TEST(PcxReader, RunsOfEveryLengthUpToSixtyThree) {
  TPcxSpec s;
  s.width = 150;
  s.height = 2;
  for (int i = 0; i < 256; ++i)
    s.trailingPalette.insert(s.trailingPalette.end(), {uint8_t(i), uint8_t(255 - i), 7});
  std::vector<uint8_t> row0(63, 5);
  row0.insert(row0.end(), 50, 201);
  row0.push_back(9);
  for (uint8_t v = 10; v < 46; ++v) row0.push_back(v);
  const std::vector<uint8_t> row1(150, 77);
  s.lines = row0;
  s.lines.insert(s.lines.end(), row1.begin(), row1.end());
  const std::vector<uint8_t> file = s.Build();
  // The coded stream holds the longest runs: 63 fives, then 50 of 201.
  ASSERT_EQ(file[128], 0xFF);
  ASSERT_EQ(file[130], 0xC0 + 50);
  TReadResult r;
  ReadPcx(file, r);
  ASSERT_FALSE(r.aborted) << r.error;
  std::vector<uint32_t> expected;
  for (uint8_t index : s.lines)
    expected.push_back(uint32_t{index} << 16 | uint32_t(255 - index) << 8 | 7);
  EXPECT_EQ(Pixels(r.bitmap), expected);
}

TEST(PcxReader, ResolutionAndHeaderFields) {
  struct TCase {
    uint16_t dpiX, dpiY;
    int32_t expectedX, expectedY;
  };
  for (const TCase& c :
       std::vector<TCase>{{150, 75, 150, 75}, {150, 0, 300, 300}, {0, 96, 300, 300}}) {
    TPcxSpec s;
    s.version = 3;
    s.dpiX = c.dpiX, s.dpiY = c.dpiY;
    s.xmin = 10, s.ymin = 20;
    s.lines.assign(8, 1);
    TReadResult r;
    ReadPcx(s.Build(), r, true);
    ASSERT_FALSE(r.aborted) << r.error;
    EXPECT_EQ(r.params.DpiX(), c.expectedX);
    EXPECT_EQ(r.params.DpiY(), c.expectedY);
    EXPECT_EQ(r.params.Width, 4);
    EXPECT_EQ(r.params.Height, 2);
    EXPECT_EQ(r.params.PCX_Version, 3);
    EXPECT_EQ(r.params.ImageCount(), 1);
    EXPECT_TRUE(r.bitmap.IsEmpty());
  }
}

TEST(PcxReader, RefusesWhatItCannotShow) {
  struct TCase {
    const char* name;
    std::vector<uint8_t> file;
  };
  std::vector<TCase> cases;
  TPcxSpec base;
  base.lines.assign(8, 1);
  auto with = [&](const char* name, auto change) {
    TPcxSpec s = base;
    change(s);
    std::vector<uint8_t> file = s.Build();
    cases.push_back({name, file});
  };
  with("encoding 2", [](TPcxSpec& s) { s.encoding = 2; });
  with("9 bits", [](TPcxSpec& s) { s.bits = 9; });
  with("too few bytes per line", [](TPcxSpec& s) { s.width = 88, s.bytesPerLine = 12; });
  with("2 planes of 4 bits", [](TPcxSpec& s) { s.bits = 4, s.planes = 2; });
  with("no planes", [](TPcxSpec& s) { s.planes = 0; });
  with("window the wrong way round", [](TPcxSpec& s) { s.xmin = 100, s.width = -50; });
  with("65535 x 65535 in a few bytes",
       [](TPcxSpec& s) { s.width = s.height = 65535, s.bytesPerLine = 65535; });
  with("20000 x 20000 of runs",
       [](TPcxSpec& s) { s.width = s.height = 20000, s.bytesPerLine = 20000; });
  std::vector<uint8_t> manufacturer = base.Build();
  manufacturer[0] = 11;
  cases.push_back({"manufacturer 11", manufacturer});
  manufacturer[0] = 10;
  manufacturer.resize(100);
  cases.push_back({"short header", manufacturer});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TReadResult r;
    ReadPcx(c.file, r);
    ExpectCleanFailure(r);
  }
}

TEST(PcxReader, DataThatEndsEarlyLeavesBlackRows) {
  TPcxSpec s;
  s.planes = 3;
  s.width = 2;
  s.height = 3;
  s.encoding = 0;
  s.lines = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // row 0 whole, row 1 its red line and half its green
  TReadResult r;
  ReadPcx(s.Build(), r);
  ASSERT_FALSE(r.aborted) << r.error;
  EXPECT_EQ(Pixels(r.bitmap),
            (std::vector<uint32_t>{0x010305, 0x020406, 0x070900, 0x080000, 0, 0}));
}

TEST(PcxRle, VectorPathEqualsThePlainDecoderWhereverTheDataIsCut) {
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    // Literals, long and short runs, runs of 0, and stretches of bytes of 192 and more; every
    // other round a noisy picture as encoders write it (runs of one and two).
    std::vector<uint8_t> src;
    const size_t length = rng() % 3000;
    const uint32_t highShare = 1 + rng() % 4;
    while (src.size() < length) {
      const auto v = static_cast<uint8_t>(rng());
      if (round % 2 == 1) {
        // Runs of one for high bytes, now and then a run of two.
        if (v >= 192 || rng() % 8 == 0) src.push_back(v >= 192 && rng() % 8 != 0 ? 193 : 194);
        src.push_back(v);
      } else {
        src.push_back(static_cast<uint8_t>(rng() % 4 < highShare ? 192 + v % 64 : v % 192));
      }
    }
    const int64_t total = static_cast<int64_t>(rng() % 20000);
    std::vector<uint8_t> fast(static_cast<size_t>(total) + 64, 0xEE),
        plain(static_cast<size_t>(total) + 64, 0xEE);
    TPcxRun runFast, runPlain;
    int64_t inFast = 0, inPlain = 0, outFast = 0, outPlain = 0;
    // Lines of random lengths, as rows of different widths would ask.
    while (outPlain < total) {
      const int64_t n = std::min<int64_t>(total - outPlain, 1 + rng() % 700);
      int64_t gotFast = 0, gotPlain = 0;
      inFast += PcxDecodeRle(src.data() + inFast, static_cast<int64_t>(src.size()) - inFast,
                             fast.data() + outFast, n, runFast, gotFast);
      inPlain += PcxDecodeRlePlain(src.data() + inPlain, static_cast<int64_t>(src.size()) - inPlain,
                                   plain.data() + outPlain, n, runPlain, gotPlain);
      ASSERT_EQ(gotFast, gotPlain);
      ASSERT_EQ(inFast, inPlain);
      outFast += gotFast;
      outPlain += gotPlain;
      if (gotPlain < n) break;
    }
    ASSERT_TRUE(std::equal(fast.begin(), fast.begin() + outFast, plain.begin())) << round;
  }
}

TEST(PcxRows, VectorInterleaveEqualsThePlainLoop) {
  std::mt19937 rng(5);
  std::vector<uint8_t> planes(3 * 80);
  for (uint8_t& v : planes) v = static_cast<uint8_t>(rng());
  for (int32_t width = 0; width <= 80; ++width) {
    std::vector<uint8_t> a(3 * 80, 0xAA), b(3 * 80, 0xAA);
    PcxPlanesToBGR(planes.data(), planes.data() + 80, planes.data() + 160, a.data(), width);
    PcxPlanesToBGRPlain(planes.data(), planes.data() + 80, planes.data() + 160, b.data(), width);
    ASSERT_EQ(a, b) << width;
  }
}

}  // namespace
