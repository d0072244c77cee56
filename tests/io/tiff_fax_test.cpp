// The CCITT decoders: fax data written by other programs against reference decodes and
// uncompressed twins, round trips through the test encoder for every coding and width,
// uncompressed mode, and codes that go wrong mid-row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>

#include "io/tiff/tiff_bit_order.h"
#include "io/tiff/tiff_fax.h"
#include "tests/io/codec_test_support.h"
#include "tests/io/tiff_codec_test_support.h"
#include "tests/support/test_support.h"

namespace {

using qvtest::ConformancePath;
using qvtest::TMiniTiff;
using TPixels = std::vector<std::vector<uint8_t>>;

size_t RowBytes(int width) {
  return static_cast<size_t>(width + 7) / 8;
}

// Decodes rows of one strip until the decoder stops or maxRows are done.
std::vector<uint8_t> DecodeStrip(const std::vector<uint8_t>& strip, int width,
                                 const TTIFFFaxOptions& options, int maxRows, int* rows = nullptr,
                                 bool* failed = nullptr) {
  TTIFFFaxDecoder decoder(strip.data(), strip.size(), width, options);
  std::vector<uint8_t> out(RowBytes(width) * static_cast<size_t>(maxRows), 0xEE);
  const int done = decoder.DecodeRows(out.data(), static_cast<ptrdiff_t>(RowBytes(width)), maxRows);
  if (rows != nullptr) *rows = done;
  if (failed != nullptr) *failed = decoder.Failed();
  return out;
}

// Every strip of a bi-level TIFF file through the decoder: rows with a set bit for white.
std::vector<uint8_t> DecodeFaxTiff(const std::string& path, TMiniTiff& tiff) {
  const auto file = qvtest::ReadFileBytes(ConformancePath(path));
  EXPECT_TRUE(qvtest::ParseMiniTiff(file, tiff)) << path;
  const TTIFFFaxOptions options{tiff.compression, tiff.t4Options, tiff.t6Options, tiff.fillOrder};
  std::vector<uint8_t> out;
  for (size_t s = 0; s < tiff.stripOffsets.size(); ++s) {
    const int rows =
        std::min(tiff.rowsPerStrip, tiff.height - static_cast<int>(s) * tiff.rowsPerStrip);
    int done = 0;
    bool failed = false;
    const auto part = DecodeStrip(tiff.Strip(file, s), tiff.width, options, rows, &done, &failed);
    EXPECT_EQ(done, rows) << path << " strip " << s;
    EXPECT_FALSE(failed) << path << " strip " << s;
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// The pixels of an uncompressed min-is-white twin, as RGBA.
std::vector<uint8_t> TwinRGBA(const std::string& path) {
  const auto file = qvtest::ReadFileBytes(ConformancePath(path));
  TMiniTiff tiff;
  EXPECT_TRUE(qvtest::ParseMiniTiff(file, tiff)) << path;
  EXPECT_EQ(tiff.compression, 1);
  std::vector<uint8_t> bits;
  for (size_t s = 0; s < tiff.stripOffsets.size(); ++s) {
    const auto strip = tiff.Strip(file, s);
    bits.insert(bits.end(), strip.begin(), strip.end());
  }
  bits.resize(RowBytes(tiff.width) * static_cast<size_t>(tiff.height));
  return qvtest::BitsToRGBA(bits, tiff.width, tiff.height, false);
}

TEST(TiffFax, RealFilesMatchReferenceDecodes) {
  struct TCase {
    const char* path;
    const char* sha;  // RGBA of the reference decode
  };
  const TCase cases[] = {
      {"tiff/libtiff-test-images/testfax4.tiff",
       "f207606c017064e52e9131a3c8636303d2f58f6618f4971660c7d5e45c4934a7"},
      {"tiff/libtiffpic/fax2d.tif",
       "52b4c7dba3ce779c2dd031c01d52c98770254b4aac232e47012ed919f3b7a632"},
      {"tiff/libtiffpic/g3test.tif",
       "609338a8c7c8ccf1ff841b5d5a0a1ae9bda6132b6fec8ba4b781c7799f29cfd1"},
  };
  for (const TCase& c : cases) {
    TMiniTiff tiff;
    const auto rows = DecodeFaxTiff(c.path, tiff);
    EXPECT_EQ(qvtest::Sha256Hex(qvtest::BitsToRGBA(rows, tiff.width, tiff.height, true)), c.sha)
        << c.path;
  }
}

TEST(TiffFax, RealFilesMatchTheirUncompressedTwins) {
  struct TCase {
    const char* path;
    const char* twin;
  };
  const TCase cases[] = {
      {"tiff/go-x-image/bw-gopher_ccittGroup3.tiff", "tiff/go-x-image/bw-uncompressed.tiff"},
      {"tiff/go-x-image/bw-gopher_ccittGroup4.tiff", "tiff/go-x-image/bw-uncompressed.tiff"},
      {"tiff/image-tiff-seq/seq-1c-1b-fax3-71f6a21a.tiff",
       "tiff/image-tiff-seq/seq-1c-1b-miniswhite-71f6a21a.tiff"},
      {"tiff/image-tiff-seq/seq-1c-1b-fax3-fillbits-71f6a21a.tiff",
       "tiff/image-tiff-seq/seq-1c-1b-miniswhite-71f6a21a.tiff"},
      {"tiff/image-tiff-seq/seq-1c-1b-fax3-lsb-71f6a21a.tiff",
       "tiff/image-tiff-seq/seq-1c-1b-miniswhite-71f6a21a.tiff"},
  };
  for (const TCase& c : cases) {
    TMiniTiff tiff;
    const auto rows = DecodeFaxTiff(c.path, tiff);
    EXPECT_EQ(qvtest::BitsToRGBA(rows, tiff.width, tiff.height, true), TwinRGBA(c.twin)) << c.path;
  }
}

TEST(TiffFax, RawGroup3DataMatchesItsTiff) {
  struct TCase {
    const char* raw;
    const char* twin;  // the same page stored uncompressed, or "" to compare with sha
    const char* sha;
    int width, height, fillOrder;
  };
  const TCase cases[] = {
      {"tiff/libtiffpic/g3test.g3", "",
       "609338a8c7c8ccf1ff841b5d5a0a1ae9bda6132b6fec8ba4b781c7799f29cfd1", 1728, 1103, 2},
      {"tiff/libtiff-test-images/miniswhite-1c-1b.g3",
       "tiff/libtiff-test-images/miniswhite-1c-1b.tiff", "", 157, 151, 1},
  };
  for (const TCase& c : cases) {
    const auto data = qvtest::ReadFileBytes(ConformancePath(c.raw));
    int rows = 0;
    const auto out = DecodeStrip(data, c.width, {3, 0, 0, c.fillOrder}, c.height + 1, &rows);
    EXPECT_EQ(rows, c.height) << c.raw;
    const auto rgba = qvtest::BitsToRGBA(out, c.width, c.height, true);
    if (*c.twin != '\0')
      EXPECT_EQ(rgba, TwinRGBA(c.twin)) << c.raw;
    else
      EXPECT_EQ(qvtest::Sha256Hex(rgba), c.sha) << c.raw;
  }
}

// A page of text-like marks: rectangles, dots, ruled lines and a few rows that stress
// the codes (all black, alternating pixels, black at both ends).
TPixels MakePage(int width, int height, uint32_t seed) {
  std::mt19937 rng(seed);
  TPixels rows(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>(width), 0));
  for (int i = 0; i < width * height / 400 + 1; ++i) {
    const int x0 = static_cast<int>(rng() % static_cast<uint32_t>(width));
    const int y0 = static_cast<int>(rng() % static_cast<uint32_t>(height));
    const int w = 1 + static_cast<int>(rng() % 12), h = 1 + static_cast<int>(rng() % 9);
    for (int y = y0; y < std::min(height, y0 + h); ++y)
      for (int x = x0; x < std::min(width, x0 + w); ++x) rows[y][x] = 1;
  }
  for (int y = 0; y < height; ++y) {
    switch (y % 23) {
      case 5:
        std::fill(rows[y].begin(), rows[y].end(), 1);
        break;
      case 9:
        for (int x = 0; x < width; ++x) rows[y][x] = static_cast<uint8_t>(x & 1);
        break;
      case 14:
        rows[y].front() = rows[y].back() = 1;
        break;
      default:
        break;
    }
  }
  return rows;
}

TEST(TiffFax, RoundTripsEveryCodingAndWidth) {
  struct TCase {
    const char* name;
    qvtest::TFaxEncodeOptions encode;
    uint32_t t4Options;
  };
  const TCase cases[] = {
      {"modified Huffman", {.compression = 2, .rtc = false}, 0},
      {"Group 3 1D", {.compression = 3}, 0},
      {"Group 3 1D, fill bits", {.compression = 3, .fillBits = true}, 4},
      {"Group 3 1D, no leading EOL, no RTC",
       {.compression = 3, .leadingEOL = false, .rtc = false},
       0},
      {"Group 3 2D", {.compression = 3, .twoD = true}, 1},
      {"Group 3 2D, fill bits, k 2",
       {.compression = 3, .twoD = true, .kFactor = 2, .fillBits = true},
       5},
      {"Group 4", {.compression = 4}, 0},
      {"Group 4 without EOFB", {.compression = 4, .rtc = false}, 0},
  };
  for (const TCase& c : cases) {
    for (int width : {1, 7, 8, 13, 1728, 6000}) {
      const int height = width > 2000 ? 30 : 60;
      const TPixels page = MakePage(width, height, static_cast<uint32_t>(width));
      auto data = qvtest::EncodeFax(page, width, c.encode);
      const auto expected = qvtest::PackWhiteSet(page, width);
      for (int fillOrder : {1, 2}) {
        SCOPED_TRACE(std::string(c.name) + ", width " + std::to_string(width) + ", fill order " +
                     std::to_string(fillOrder));
        int rows = 0;
        bool failed = true;
        const auto out = DecodeStrip(data, width, {c.encode.compression, c.t4Options, 0, fillOrder},
                                     height, &rows, &failed);
        EXPECT_EQ(rows, height);
        EXPECT_FALSE(failed);
        EXPECT_EQ(out, expected);
        TIFFReverseBits(data.data(), data.size());
      }
    }
  }
}

TEST(TiffFax, LongRunsUseSharedMakeUpCodes) {
  // Runs of 2560 and more need several make-up codes; one black pixel near each end.
  const int width = 9000;
  TPixels page(3, std::vector<uint8_t>(width, 0));
  page[0][5000] = 1;
  page[1][1] = 1;
  page[1][8998] = 1;
  std::fill(page[2].begin() + 100, page[2].end(), 1);
  for (int compression : {2, 4}) {
    const auto data = qvtest::EncodeFax(page, width, {.compression = compression});
    EXPECT_EQ(DecodeStrip(data, width, {compression, 0, 0, 1}, 3),
              qvtest::PackWhiteSet(page, width))
        << "compression " << compression;
  }
}

TEST(TiffFax, UncompressedModeInOneAndTwoDimensionalRows) {
  // Width 16: white, black, black, five white, then eight white coded normally.
  // Pixels in uncompressed mode: "01" = white + black, "1" = black, "000001" = five white;
  // exit "0000001" with tag 0 (the next run is white).
  const std::vector<std::pair<uint32_t, int>> literal = {{1, 2}, {1, 1}, {1, 6}, {1, 7}, {0, 1}};
  std::vector<std::pair<uint32_t, int>> g4 = {{0xF, 10}};  // extension 111: uncompressed mode
  g4.insert(g4.end(), literal.begin(), literal.end());
  g4.insert(g4.end(), {{1, 1}, {1, 12}, {1, 12}});  // V0 at the (white) reference's end, EOFB
  std::vector<std::pair<uint32_t, int>> g3 = {{1, 12}, {0xF, 12}};  // EOL, 1D entrance code
  g3.insert(g3.end(), literal.begin(), literal.end());
  g3.insert(g3.end(), {{0x13, 5}, {1, 12}, {1, 12}});  // white run of 8, RTC
  const std::vector<uint8_t> expected = {0x9F, 0xFF};
  struct TCase {
    const char* name;
    std::vector<uint8_t> data;
    TTIFFFaxOptions options;
  };
  const TCase cases[] = {
      {"Group 4", qvtest::PackCodesMsb(g4), {4, 0, 2, 1}},
      {"Group 3 1D", qvtest::PackCodesMsb(g3), {3, 2, 0, 1}},
  };
  for (const TCase& c : cases) {
    int rows = 0;
    bool failed = true;
    EXPECT_EQ(DecodeStrip(c.data, 16, c.options, 1, &rows, &failed), expected) << c.name;
    EXPECT_EQ(rows, 1) << c.name;
    EXPECT_FALSE(failed) << c.name;
  }
}

TEST(TiffFax, CodesThatGoWrongMidRowEndTheStrip) {
  const int width = 300, height = 40;
  const TPixels page = MakePage(width, height, 9);
  const auto expected = qvtest::PackWhiteSet(page, width);
  const size_t rowBytes = RowBytes(width);
  for (int compression : {3, 4}) {
    const auto data = qvtest::EncodeFax(page, width, {.compression = compression, .twoD = true});
    const TTIFFFaxOptions options{compression, 1, 0, 1};
    struct TCase {
      const char* name;
      std::vector<uint8_t> strip;
    };
    std::vector<uint8_t> garbled = data;
    std::fill(garbled.begin() + static_cast<ptrdiff_t>(data.size() / 2),
              garbled.begin() + static_cast<ptrdiff_t>(data.size() / 2 + 4), 0);
    const TCase cases[] = {
        {"cut in half", std::vector<uint8_t>(
                            data.begin(), data.begin() + static_cast<ptrdiff_t>(data.size() / 2))},
        {"zeros mid-stream", garbled},
    };
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", compression " + std::to_string(compression));
      TTIFFFaxDecoder decoder(c.strip.data(), c.strip.size(), width, options);
      std::vector<uint8_t> row(rowBytes);
      int y = 0;
      while (y < height && decoder.DecodeRow(row.data())) {
        const std::vector<uint8_t> want(
            expected.begin() + static_cast<ptrdiff_t>(y * rowBytes),
            expected.begin() + static_cast<ptrdiff_t>((y + 1) * rowBytes));
        if (decoder.Failed()) {
          // The broken row: its pixels up to some point, white after it.
          size_t same = 0;
          while (same < rowBytes && row[same] == want[same]) ++same;
          for (size_t i = same + 1; i < rowBytes; ++i) EXPECT_EQ(row[i], 0xFF) << "byte " << i;
        } else {
          ASSERT_EQ(row, want) << "row " << y;
        }
        ++y;
      }
      EXPECT_TRUE(decoder.Failed());
      EXPECT_GT(y, 5);
      EXPECT_LT(y, height);
      // No row after the fault, and dest is left alone.
      std::vector<uint8_t> untouched(rowBytes, 0x5A);
      EXPECT_FALSE(decoder.DecodeRow(untouched.data()));
      EXPECT_EQ(untouched, std::vector<uint8_t>(rowBytes, 0x5A));
    }
  }
}

TEST(TiffFax, EmptyOrZeroDataGivesNoRowsAndNoFault) {
  const std::vector<uint8_t> zeros(64, 0);
  for (int compression : {2, 3, 4}) {
    int rows = -1;
    bool failed = true;
    DecodeStrip({}, 100, {compression, 0, 0, 1}, 4, &rows, &failed);
    EXPECT_EQ(rows, 0);
    EXPECT_FALSE(failed);
    DecodeStrip(zeros, 100, {compression, 0, 0, 1}, 4, &rows, &failed);
    EXPECT_EQ(rows, 0) << compression;
    EXPECT_FALSE(failed) << compression;
  }
}

}  // namespace
