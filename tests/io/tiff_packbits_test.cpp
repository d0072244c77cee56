// PackBits rows: hand-packed runs, the row limit, fill order, running out of data, round
// trips, and a strip written by another program against its uncompressed twin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>

#include "io/tiff/tiff_bit_order.h"
#include "io/tiff/tiff_packbits.h"
#include "tests/io/tiff_codec_test_support.h"
#include "tests/support/test_support.h"

namespace {

// Each case decodes one row from the start of packed; since written is counted as the row bytes
// that are not 0xEE, no expected data byte may be 0xEE.
struct TRowCase {
  const char* name;
  std::vector<uint8_t> packed;
  size_t rowSize;
  std::vector<uint8_t> row;  // expected, 0xEE where nothing is written
  // This count includes headers whose run was cut at the row end or whose data ran out.
  size_t pos;                // input consumed
};

TEST(TiffPackBits, DecodesRows) {
  // 0x02 copies the next 3 bytes; 0xFE (−2) repeats 9 three times; 0x80 is skipped. 0xF9 (−7)
  // would repeat 4 eight times, but the row takes three, so pos stops at 2 and the rest of that
  // run is lost.
  const TRowCase cases[] = {
      {"literal and repeat", {0x02, 1, 2, 3, 0xFE, 9}, 6, {1, 2, 3, 9, 9, 9}, 6},
      {"-128 is skipped", {0x80, 0x00, 5, 0x80, 0xFF, 6}, 3, {5, 6, 6}, 6},
      {"repeat cut at the row end", {0xF9, 4, 0x00, 8}, 3, {4, 4, 4}, 2},
      {"literal cut at the row end", {0x04, 1, 2, 3, 4, 5, 0x00, 8}, 2, {1, 2}, 6},
      {"data ends in a literal", {0x05, 1, 2}, 4, {1, 2, 0xEE, 0xEE}, 3},
      {"data ends after a repeat header", {0xFD}, 2, {0xEE, 0xEE}, 1},
      {"empty data", {}, 2, {0xEE, 0xEE}, 0},
  };
  for (const TRowCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> row(c.rowSize, 0xEE);
    size_t pos = 0;
    // pos is advanced in place and fill order 1 reads the bytes as stored.
    const size_t written =
        TIFFPackBitsDecodeRow(c.packed.data(), c.packed.size(), pos, row.data(), row.size(), 1);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(written, static_cast<size_t>(std::count_if(c.row.begin(), c.row.end(),
                                                         [](uint8_t v) { return v != 0xEE; })));
    EXPECT_EQ(pos, c.pos);
  }
}

TEST(TiffPackBits, RowsFollowEachOtherAndFillOrderTwoReversesTheInput) {
  std::mt19937 rng(5);
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint8_t> strip;
  for (int y = 0; y < 40; ++y) {
    // Rows grow from 1 to 1444 bytes and are packed one after another, so each decode must leave
    // pos exactly at the next row's first header.
    std::vector<uint8_t> row(static_cast<size_t>(1 + y * 37));
    for (size_t x = 0; x < row.size(); ++x)
      row[x] = static_cast<uint8_t>(rng() % 3 == 0 ? rng() : x / 50);
    const auto packed = qvtest::EncodePackBits(row);
    strip.insert(strip.end(), packed.begin(), packed.end());
    rows.push_back(row);
  }
  std::vector<uint8_t> reversed = strip;
  // Every byte's bits are reversed, so fill order 2 must reverse them back before reading headers.
  TIFFReverseBits(reversed.data(), reversed.size());
  for (int fillOrder : {1, 2}) {
    const std::vector<uint8_t>& data = fillOrder == 1 ? strip : reversed;
    size_t pos = 0;
    for (const auto& expected : rows) {
      std::vector<uint8_t> row(expected.size());
      ASSERT_EQ(
          TIFFPackBitsDecodeRow(data.data(), data.size(), pos, row.data(), row.size(), fillOrder),
          row.size());
      ASSERT_EQ(row, expected) << "fill order " << fillOrder;
    }
    // pos must land on the strip's end: no byte left over and none read past it.
    EXPECT_EQ(pos, data.size());
  }
}

TEST(TiffPackBits, RealStripEqualsItsUncompressedTwin) {
  QV_REQUIRE_SUITE("tiff/go-x-image");
  qvtest::TMiniTiff packed, plain;
  const auto packedFile =
      qvtest::ReadSuiteFile("tiff/go-x-image/bw-packbits.tiff");
  const auto plainFile =
      qvtest::ReadSuiteFile("tiff/go-x-image/bw-uncompressed.tiff");
  ASSERT_TRUE(qvtest::ParseMiniTiff(packedFile, packed));
  ASSERT_TRUE(qvtest::ParseMiniTiff(plainFile, plain));
  ASSERT_EQ(packed.compression, 32773);
  // One-bit rows, eight pixels per byte, rounded up.
  const size_t rowBytes = static_cast<size_t>(packed.width + 7) / 8;
  const auto expected = plain.Strip(plainFile, 0);
  const auto strip = packed.Strip(packedFile, 0);
  size_t pos = 0;
  std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(packed.height));
  for (int y = 0; y < packed.height; ++y)
    ASSERT_EQ(TIFFPackBitsDecodeRow(strip.data(), strip.size(), pos, rows.data() + y * rowBytes,
                                    rowBytes, 1),
              rowBytes);
  // Only the first rows.size() bytes of the uncompressed strip are compared.
  EXPECT_EQ(rows, std::vector<uint8_t>(expected.begin(),
                                       expected.begin() + static_cast<ptrdiff_t>(rows.size())));
}

}  // namespace
