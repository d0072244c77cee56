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
  const auto file = qvtest::ReadSuiteFile(path);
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
  const auto file = qvtest::ReadSuiteFile(path);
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
  QV_REQUIRE_SUITE("tiff");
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
  QV_REQUIRE_SUITE("tiff");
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

TEST(TiffFax, Group3FilesOthersStumbleOn) {
  QV_REQUIRE_SUITE("tiff");
  // One-dimensional rows without any end of line, 63 strips of 37 rows.
  TMiniTiff tiff;
  DecodeFaxTiff("tiff/libtiff-test-images/testfax3_bug54_1dnoEOL.tif", tiff);
  EXPECT_EQ(tiff.height, 2320);
  // Two 32-pixel rows of alternating pixels, each coded with runs past its end.
  const auto overlong = DecodeFaxTiff("tiff/libtiff-test-images/testfax3_bug_513.tiff", tiff);
  EXPECT_EQ(overlong, std::vector<uint8_t>({0x55, 0x55, 0x55, 0x55, 0xAA, 0xAA, 0xAA, 0xAA}));
}

TEST(TiffFax, RawGroup3Data) {
  QV_REQUIRE_SUITE("tiff");
  // The source of g3test.tif: the same rows (rows whose lines are damaged are white after the
  // fault there too), the TIFF having white rows added at the end.
  TMiniTiff tiff;
  const auto tifRows = DecodeFaxTiff("tiff/libtiffpic/g3test.tif", tiff);
  const auto raw = qvtest::ReadSuiteFile("tiff/libtiffpic/g3test.g3");
  int rows = 0;
  bool failed = true;
  const auto rawRows = DecodeStrip(raw, 1728, {3, 0, 0, 1}, 1200, &rows, &failed);
  EXPECT_FALSE(failed);
  ASSERT_GT(rows, 1000);
  ASSERT_LE(rows, tiff.height);
  const size_t used = RowBytes(1728) * static_cast<size_t>(rows);
  EXPECT_TRUE(
      std::equal(rawRows.begin(), rawRows.begin() + static_cast<ptrdiff_t>(used), tifRows.begin()));
  EXPECT_TRUE(std::all_of(tifRows.begin() + static_cast<ptrdiff_t>(used), tifRows.end(),
                          [](uint8_t b) { return b == 0xFF; }));

  // A 1728-pixel diagonal: row y has its one black pixel at x = y.
  const auto diagonal =
      qvtest::ReadSuiteFile("tiff/libtiff-test-images/miniswhite-1c-1b.g3");
  const auto lines = DecodeStrip(diagonal, 1728, {3, 0, 0, 1}, 2000, &rows, &failed);
  EXPECT_FALSE(failed);
  ASSERT_GE(rows, 1728);
  for (int y = 0; y < 1728; ++y) {
    std::vector<uint8_t> want(RowBytes(1728), 0xFF);
    want[static_cast<size_t>(y / 8)] = static_cast<uint8_t>(~(0x80 >> (y % 8)));
    ASSERT_TRUE(std::equal(want.begin(), want.end(),
                           lines.begin() + static_cast<ptrdiff_t>(y * want.size())))
        << "row " << y;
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
  for (int compression : {2, 4}) {
    const auto data = qvtest::EncodeFax(page, width, {.compression = compression, .rtc = false});
    const TTIFFFaxOptions options{compression, 0, 0, 1};
    std::vector<uint8_t> garbled = data;
    std::fill_n(garbled.begin() + static_cast<ptrdiff_t>(data.size() / 2), 4, 0);
    struct TCase {
      const char* name;
      std::vector<uint8_t> strip;
      bool fault;  // false: the data just ends (zero bits left are taken as padding)
    };
    const TCase cases[] = {
        {"cut in half",
         std::vector<uint8_t>(data.begin(),
                              data.begin() + static_cast<ptrdiff_t>(data.size() / 2 + 1)),
         false},
        {"zeros mid-stream", garbled, true},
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
      if (c.fault) {
        EXPECT_TRUE(decoder.Failed());
      }
      EXPECT_GT(y, 5);
      EXPECT_LT(y, height);
      // No row after the end, and dest is left alone.
      std::vector<uint8_t> untouched(rowBytes, 0x5A);
      EXPECT_FALSE(decoder.DecodeRow(untouched.data()));
      EXPECT_EQ(untouched, std::vector<uint8_t>(rowBytes, 0x5A));
    }
  }
}

TEST(TiffFax, Group3ResumesAtTheNextEndOfLine) {
  const int width = 300, height = 40, damaged = 20;
  const TPixels page = MakePage(width, height, 11);
  const auto expected = qvtest::PackWhiteSet(page, width);
  const size_t rowBytes = RowBytes(width);
  // With fill bits every end of line ends a byte: 0xX0 then 0x01 (no code has 11 zeros).
  const auto data = qvtest::EncodeFax(page, width, {.compression = 3, .fillBits = true});
  std::vector<size_t> eolEnds;
  for (size_t i = 1; i < data.size(); ++i)
    if ((data[i - 1] & 0x0F) == 0 && data[i] == 1) eolEnds.push_back(i + 1);
  ASSERT_GE(eolEnds.size(), static_cast<size_t>(height));
  // Two bytes taken out of the middle of one row put its codes out of step.
  std::vector<uint8_t> strip = data;
  const size_t middle = (eolEnds[damaged] + eolEnds[damaged + 1]) / 2;
  ASSERT_GT(eolEnds[damaged + 1] - eolEnds[damaged], 8u);
  strip.erase(strip.begin() + static_cast<ptrdiff_t>(middle),
              strip.begin() + static_cast<ptrdiff_t>(middle + 2));
  int rows = 0;
  bool failed = true;
  const auto out = DecodeStrip(strip, width, {3, 4, 0, 1}, height + 1, &rows, &failed);
  EXPECT_EQ(rows, height);
  EXPECT_FALSE(failed);
  for (int y = 0; y < height; ++y) {
    if (y == damaged) continue;
    EXPECT_TRUE(std::equal(out.begin() + static_cast<ptrdiff_t>(y * rowBytes),
                           out.begin() + static_cast<ptrdiff_t>((y + 1) * rowBytes),
                           expected.begin() + static_cast<ptrdiff_t>(y * rowBytes)))
        << "row " << y;
  }
}

TEST(TiffFax, ARunPastTheWidthCutsTheRow) {
  // Rows coded 40 pixels wide whose last (black) run passes a width of 30: each row is white
  // from that run's start, and the next row follows.
  TPixels page(4, std::vector<uint8_t>(40, 0));
  for (auto& row : page) {
    std::fill(row.begin() + 5, row.begin() + 12, 1);
    std::fill(row.begin() + 20, row.end(), 1);
  }
  TPixels cut(4, std::vector<uint8_t>(30, 0));
  for (auto& row : cut) std::fill(row.begin() + 5, row.begin() + 12, 1);
  for (int compression : {2, 3}) {
    const auto data = qvtest::EncodeFax(page, 40, {.compression = compression});
    TTIFFFaxDecoder decoder(data.data(), data.size(), 30, {compression, 0, 0, 1});
    std::vector<uint8_t> out(RowBytes(30) * 4);
    EXPECT_EQ(decoder.DecodeRows(out.data(), static_cast<ptrdiff_t>(RowBytes(30)), 4), 4)
        << compression;
    EXPECT_EQ(out, qvtest::PackWhiteSet(cut, 30)) << compression;
    EXPECT_EQ(decoder.DamagedRows(), 4) << compression;
    EXPECT_FALSE(decoder.Failed()) << compression;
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
    // A width far beyond what the data could code: the decoder's lines are sized by the data.
    TTIFFFaxDecoder huge(zeros.data(), zeros.size(), 2000000000, {compression, 0, 0, 1});
    std::vector<uint8_t> row(16, 0x5A);
    EXPECT_FALSE(huge.DecodeRow(row.data()));
  }
}

}  // namespace
