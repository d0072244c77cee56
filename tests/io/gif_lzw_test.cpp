// GIF's LZW decoder: the code rules (clear and end codes, widths, the full table, codes past
// the table), the stream positions the reader relies on, interlaced row order, and the
// fast path against the plain one.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "io/gif/gif_lzw.h"
#include "raster/stream.h"
#include "tests/support/gif_writer.h"

namespace {

using namespace qvtest;
using Codes = std::vector<std::pair<int, int>>;

// Holds how the decoder ended and the pixels it wrote, already trimmed to the count it reported.
struct TDecoded {
  TGIFLZWEnd end;
  std::vector<uint8_t> out;
};

// Prefills the buffer with 0xEE and trims it to `produced` afterwards, so the result holds only
// what the decoder reported writing. The flag picks the plain decoder or the fast one; both share
// one signature.
TDecoded Decode(const std::vector<uint8_t>& data, int m, size_t outSize, bool reference = false) {
  TDecoded d;
  d.out.assign(outSize, 0xEE);
  size_t produced = 0;
  d.end = (reference ? GIFLZWDecodeReference : GIFLZWDecode)(data.data(), data.size(), m,
                                                             d.out.data(), outSize, &produced);
  d.out.resize(produced);
  return d;
}

// Draws indices below 2^m in runs: each position starts a new random value with chance 1 in
// `runLength`. With runLength 1 every pixel is drawn afresh; with 40 a value lasts about 40 pixels
// on average. Example: m = 3 gives values 0 to 7.
std::vector<uint8_t> RandomIndices(std::mt19937& rng, size_t n, int m, int runLength) {
  std::vector<uint8_t> v(n);
  const int colours = 1 << m;
  uint8_t value = 0;
  for (size_t i = 0; i < n; ++i) {
    if (static_cast<int>(rng() % static_cast<unsigned>(runLength)) == 0)
      value = static_cast<uint8_t>(rng() % static_cast<unsigned>(colours));
    v[i] = value;
  }
  return v;
}

TEST(GifLzw, EncodedIndicesDecodeBackForEveryCodeSize) {
  std::mt19937 rng(7);
  for (int m = 2; m <= 8; ++m) {
    for (int runLength : {1, 3, 40}) {
      // Long enough to fill the table several times (clear codes midway).
      const std::vector<uint8_t> indices = RandomIndices(rng, 30000, m, runLength);
      // The buffer is exactly the index count, so a correct round trip ends at the end code with
      // nothing cut.
      const TDecoded d = Decode(GifLzwEncode(indices, m), m, indices.size());
      EXPECT_EQ(d.end, TGIFLZWEnd::Stopped) << "m=" << m;
      EXPECT_EQ(d.out, indices) << "m=" << m << " runs of " << runLength;
    }
  }
}

TEST(GifLzw, CodeRules) {
  // m = 2: clear 4, end 5, first free 6, codes of 3 bits growing to 4 after entry 7.
  struct TCase {
    const char* name;
    Codes codes;
    TGIFLZWEnd end;
    std::vector<uint8_t> out;
  };
  // Trace of "plain": clear, then 1, then 2, which adds entry 6 = "1 2". Code 6 outputs "1 2" and
  // adds entry 7 = "2 1". The next free code is now 8, so the end code 5 is read with 4 bits,
  // giving 1, 2, 1, 2.
  const TCase cases[] = {
      {"plain", {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {5, 4}}, TGIFLZWEnd::Stopped, {1, 2, 1, 2}},
      {"code equal to the next free code repeats the previous string",
       {{4, 3}, {1, 3}, {6, 3}, {5, 3}},
       TGIFLZWEnd::Stopped,
       {1, 1, 1}},
      {"no clear code at the start", {{3, 3}, {3, 3}, {5, 3}}, TGIFLZWEnd::Stopped, {3, 3}},
      {"further clear codes are skipped",
       {{4, 3}, {4, 3}, {4, 3}, {2, 3}, {5, 3}},
       TGIFLZWEnd::Stopped,
       {2}},
      {"a code past the table right after a clear reads as 0",
       {{4, 3}, {7, 3}, {0, 3}, {5, 3}},
       TGIFLZWEnd::Stopped,
       {0, 0}},
      {"a code past the next free code fails",
       {{4, 3}, {1, 3}, {7, 3}, {5, 3}},
       TGIFLZWEnd::Failed,
       {1}},
      {"clear then end, nothing left", {{4, 3}, {1, 3}, {4, 3}, {5, 3}}, TGIFLZWEnd::Stopped, {1}},
      {"clear then end with data left fails",
       {{4, 3}, {1, 3}, {4, 3}, {5, 3}, {0, 8}, {0, 8}},
       TGIFLZWEnd::Failed,
       {1}},
      {"end code with data left after ordinary codes",
       {{4, 3}, {1, 3}, {5, 3}, {0, 8}, {0, 8}},
       TGIFLZWEnd::Stopped,
       {1}},
      {"codes running out (two whole bytes)",
       {{4, 3}, {1, 3}, {2, 3}, {1, 3}, {2, 4}},
       TGIFLZWEnd::DataUsedUp,
       {1, 2, 1, 2}},
      {"the width grows after entry 7",
       {{4, 3}, {1, 3}, {1, 3}, {1, 3}, {8, 4}, {5, 4}},
       TGIFLZWEnd::Stopped,
       {1, 1, 1, 1, 1}},
  };
  for (const TCase& c : cases) {
    // Each pair is a code value and the number of bits it is packed in.
    const std::vector<uint8_t> data = GifPackCodes(c.codes);
    for (bool reference : {false, true}) {
      // 64 output bytes is more than any case produces, so only the codes decide each outcome.
      const TDecoded d = Decode(data, 2, 64, reference);
      EXPECT_EQ(d.end, c.end) << c.name << (reference ? " (plain path)" : "");
      EXPECT_EQ(d.out, c.out) << c.name << (reference ? " (plain path)" : "");
    }
  }
}

// A table filled to 4096 entries at m = 2: 4090 codes after the first.
TEST(GifLzw, FullTableMustBeFollowedByAClearCode) {
  Codes cleared = GifFullTableCodes();
  // The clear code is still 12 bits wide because the table is full. After it the width falls back
  // to 3, so 3 and the end code 5 take 3 bits each.
  cleared.insert(cleared.end(), {{4, 12}, {3, 3}, {5, 3}});
  const TDecoded ok = Decode(GifPackCodes(cleared), 2, 1 << 20);
  EXPECT_EQ(ok.end, TGIFLZWEnd::Stopped);
  EXPECT_EQ(ok.out.back(), 3);

  // Coding on without a clear code, with data left after it: rejected.
  Codes noClear = GifFullTableCodes();
  // With no clear code the width stays at 12, and coding on past the full table gives Failed on
  // both paths.
  noClear.insert(noClear.end(), {{1, 12}, {1, 12}, {5, 12}});
  EXPECT_EQ(Decode(GifPackCodes(noClear), 2, 1 << 20).end, TGIFLZWEnd::Failed);
  EXPECT_EQ(Decode(GifPackCodes(noClear), 2, 1 << 20, true).end, TGIFLZWEnd::Failed);

  // The same code as the very last one: decoding just stops there.
  Codes lastCode = GifFullTableCodes();
  lastCode.push_back({1, 12});
  const TDecoded stop = Decode(GifPackCodes(lastCode), 2, 1 << 20);
  EXPECT_EQ(stop.end, TGIFLZWEnd::Stopped);
  // Decodes the full table alone, to show that the extra code added nothing to the output.
  const TDecoded full = Decode(GifPackCodes(GifFullTableCodes()), 2, 1 << 20);
  EXPECT_EQ(stop.out, full.out) << "the code after a full table outputs nothing";
}

TEST(GifLzw, OutputPastTheFrameIsDroppedButBadCodesStillFail) {
  // Decodes to 1 2 | 1 2 | 1 2 | 2 1: entries 6 to 9 are added along the way and the width becomes
  // 4 after entry 7.
  const Codes codes{{4, 3}, {1, 3}, {2, 3}, {6, 3}, {6, 4}, {7, 4}, {5, 4}};
  const TDecoded whole = Decode(GifPackCodes(codes), 2, 64);
  ASSERT_EQ(whole.end, TGIFLZWEnd::Stopped);
  // An output of 3 keeps 1, 2, 1. The decoder still reads to the end code and reports Stopped.
  const TDecoded cut = Decode(GifPackCodes(codes), 2, 3);
  EXPECT_EQ(cut.end, TGIFLZWEnd::Stopped);
  EXPECT_EQ(cut.out, std::vector<uint8_t>(whole.out.begin(), whole.out.begin() + 3));
  Codes bad = codes;
  // Code 15 lies past the next free code (10 after entry 9). It still fails even though the output
  // is already full, so codes are checked after writing stops.
  bad.insert(bad.end() - 1, {15, 4});
  EXPECT_EQ(Decode(GifPackCodes(bad), 2, 3).end, TGIFLZWEnd::Failed);
}

TEST(GifLzw, FastPathAgreesWithThePlainPathOnAnyBytes) {
  std::mt19937 rng(11);
  int failed = 0, stopped = 0;
  for (int round = 0; round < 3000; ++round) {
    // m runs from 2 to 9. The indices are drawn with at most 8 bits, so their values stay within a
    // byte.
    const int m = 2 + static_cast<int>(rng() % 8);
    std::vector<uint8_t> data;
    if (round % 3 == 0) {
      // Valid data cut short or with a byte changed.
      data = GifLzwEncode(RandomIndices(rng, 500 + rng() % 3000, std::min(m, 8), 1 + rng() % 6), m);
      // Half the time the data is cut to a random length, 0 included. Otherwise one byte is XORed
      // with a nonzero value, so it always changes.
      if (rng() % 2)
        data.resize(rng() % (data.size() + 1));
      else if (!data.empty())
        data[rng() % data.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
    } else {
      data.resize(rng() % 4000);
      // Mostly small values, so that codes stay near the table.
      for (uint8_t& b : data) b = static_cast<uint8_t>(rng() % (round % 3 == 1 ? 256 : 16));
    }
    // The output size is drawn independently of the data, so some rounds stop on the output limit
    // and some on the data.
    const size_t outSize = rng() % 20000;
    const TDecoded fast = Decode(data, m, outSize), plain = Decode(data, m, outSize, true);
    ASSERT_EQ(fast.end, plain.end) << "round " << round;
    ASSERT_EQ(fast.out, plain.out) << "round " << round;
    // These counts check that the random inputs really reach both endings, not only DataUsedUp.
    failed += fast.end == TGIFLZWEnd::Failed;
    stopped += fast.end == TGIFLZWEnd::Stopped;
  }
  // The inputs reach every outcome.
  EXPECT_GT(failed, 100);
  EXPECT_GT(stopped, 100);
}

TEST(GifLzw, FastPathLeavesPixelsItDoesNotReach) {
  // A long repeated string near the end of a short stream: its copy must not spill.
  const std::vector<uint8_t> indices(40, 3);
  // Forty equal indices encode as a few ever-longer strings, so the last code copies a long run.
  std::vector<uint8_t> data = GifLzwEncode(indices, 2);
  std::vector<uint8_t> out(100, 0xAB);
  size_t produced = 0;
  // There is room for 100 bytes but only 40 are produced. Bytes 40 to 99 must keep 0xAB.
  GIFLZWDecode(data.data(), data.size(), 2, out.data(), out.size(), &produced);
  ASSERT_EQ(produced, 40u);
  for (size_t i = 40; i < out.size(); ++i) ASSERT_EQ(out[i], 0xAB) << i;
}

// Builds GIF image data: the LZW minimum code size byte, followed by the LZW bytes split into
// sub-blocks by GifSubBlocks.
std::vector<uint8_t> ImageData(int m, const std::vector<uint8_t>& lzw) {
  std::vector<uint8_t> bytes{static_cast<uint8_t>(m)};
  const std::vector<uint8_t> blocks = GifSubBlocks(lzw);
  bytes.insert(bytes.end(), blocks.begin(), blocks.end());
  return bytes;
}

TEST(GifLzwDecompress, StreamPositionTellsSuccessFromFailure) {
  const std::vector<uint8_t> good = GifLzwEncode({1, 2, 3, 0}, 2);
  const std::vector<uint8_t> tail{0x3B, 0x3B};
  struct TCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int64_t endPos;  // where the stream must be left
  };
  std::vector<uint8_t> goodFile = ImageData(2, good);
  // The position is taken before the two 0x3B bytes are appended, so success must leave them
  // unread.
  const int64_t afterGood = static_cast<int64_t>(goodFile.size());
  goodFile.insert(goodFile.end(), tail.begin(), tail.end());
  // Code size 2 followed at once by a zero-length block. The stream ends at 2, before the 0x3B.
  std::vector<uint8_t> noData{2, 0, 0x3B};
  std::vector<uint8_t> badSize = goodFile;
  // Code sizes 10 and 1 are both refused, and the stream is moved back to where it started.
  badSize[0] = 10;
  std::vector<uint8_t> tooSmall = goodFile;
  tooSmall[0] = 1;
  // The same codes as the failing "past the next free code" case in CodeRules.
  std::vector<uint8_t> badCode = ImageData(2, GifPackCodes({{4, 3}, {1, 3}, {7, 3}, {5, 3}}));
  const TCase cases[] = {
      {"good data: just after the terminator", goodFile, afterGood},
      {"no data sub-blocks: after the terminator", noData, 2},
      {"code size 10: put back", badSize, 0},
      {"code size 1: put back", tooSmall, 0},
      {"a code past the table: put back", badCode, 0},
      {"nothing at all: put back", {}, 0},
  };
  for (const TCase& c : cases) {
    TMemoryStream stream(c.bytes);
    std::vector<uint8_t> pixels(4, 0);
    // Two rows of two pixels, not interlaced.
    GIFLZWDecompress(stream, 2, 2, pixels.data(), false);
    EXPECT_EQ(stream.Position(), c.endPos) << c.name;
  }
  // Decodes the good case again, this time to check the pixels rather than the position.
  TMemoryStream stream(goodFile);
  std::vector<uint8_t> pixels(4, 0);
  GIFLZWDecompress(stream, 2, 2, pixels.data(), false);
  EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 2, 3, 0}));
}

TEST(GifLzwDecompress, DataLongerThanOneReadChunkIsJoined) {
  std::mt19937 rng(3);
  const int w = 700, h = 500;
  // At run length 1 and m = 8 the indices barely compress, so the data grows past three 64 KiB
  // chunks.
  const std::vector<uint8_t> indices = RandomIndices(rng, static_cast<size_t>(w) * h, 8, 1);
  std::vector<uint8_t> file = ImageData(8, GifLzwEncode(indices, 8));
  ASSERT_GT(file.size(), 3u * 65536) << "the data spans several chunks";
  const int64_t end = static_cast<int64_t>(file.size());
  file.push_back(0x3B);
  TMemoryStream stream(file);
  std::vector<uint8_t> pixels(indices.size(), 0);
  GIFLZWDecompress(stream, h, w, pixels.data(), false);
  EXPECT_EQ(stream.Position(), end);
  EXPECT_EQ(pixels, indices);
}

TEST(GifLzwDecompress, InterlacedRowsGoToTheirPlaces) {
  for (int height = 1; height <= 17; ++height) {
    // The stored order visits every row once: 0, 8, ..., then 4, 12, ..., 2, 6, ..., 1, 3, ...
    std::vector<int> expected;
    for (int y = 0; y < height; y += 8) expected.push_back(y);
    for (int y = 4; y < height; y += 8) expected.push_back(y);
    for (int y = 2; y < height; y += 4) expected.push_back(y);
    for (int y = 1; y < height; y += 2) expected.push_back(y);
    std::vector<uint8_t> stored;
    for (int i = 0; i < height; ++i) {
      EXPECT_EQ(GIFInterlacedRow(i, height), expected[static_cast<size_t>(i)])
          << "height " << height << " row " << i;
      // Each stored row carries its destination row number in pixel 0. Heights up to 17 need
      // values up to 16, which the 5-bit code size holds.
      stored.insert(stored.end(), {static_cast<uint8_t>(expected[static_cast<size_t>(i)]), 0});
    }
    TMemoryStream stream(ImageData(5, GifLzwEncode(stored, 5)));
    // The 0xFF fill shows any row that was not written, since no expected row number is 255.
    std::vector<uint8_t> pixels(static_cast<size_t>(height) * 2, 0xFF);
    GIFLZWDecompress(stream, height, 2, pixels.data(), true);
    for (int y = 0; y < height; ++y)
      EXPECT_EQ(pixels[static_cast<size_t>(y) * 2], y) << "height " << height;
  }
}

TEST(GifLzwDecompress, IsTheInstalledDefault) {
  // The global default and a null request both give GIFLZWDecompress. Any other function pointer
  // is handed back unchanged; the unary + turns the capture-free lambda into one.
  EXPECT_EQ(QVGlobalSettings().DefGIF_LZWDECOMPFUNC, &GIFLZWDecompress);
  EXPECT_EQ(QVGIFDecoderFor(nullptr), &GIFLZWDecompress);
  auto other = [](TStream&, int32_t, int32_t, uint8_t*, bool) {};
  EXPECT_EQ(QVGIFDecoderFor(+other), +other);
}

}  // namespace
