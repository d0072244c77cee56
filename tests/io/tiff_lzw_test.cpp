// The TIFF LZW decoder: hand-made code streams, round trips through the test encoder with
// rows of every size, the failure rules, fill order, old LSB-first data, and real strips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>

#include "io/io_params.h"
#include "io/tiff/tiff_bit_order.h"
#include "io/tiff/tiff_lzw.h"
#include "tests/io/codec_test_support.h"
#include "tests/io/tiff_codec_test_support.h"
#include "tests/support/test_support.h"

namespace {

using qvtest::EncodeLzw;
using qvtest::PackCodesMsb;
using qvtest::TLzwEncodeOptions;

std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Decodes a whole strip in reads of rowSize bytes; the result of the last read in status.
std::vector<uint8_t> DecodeAll(const std::vector<uint8_t>& strip, size_t total, size_t rowSize,
                               int64_t* status = nullptr, int32_t fillOrder = 1) {
  auto decoder = TIFFLZWDecompress(strip.data(), strip.size(), fillOrder);
  std::vector<uint8_t> out(total, 0xEE);
  int64_t got = 0;
  for (size_t at = 0; at < total; at += rowSize) {
    const size_t n = std::min(rowSize, total - at);
    got = decoder->Read(out.data() + at, n);
    if (got != static_cast<int64_t>(n)) break;
  }
  if (status != nullptr) *status = got;
  return out;
}

// Photograph-like bytes: a smooth ramp with noise, a long flat run and a repeated pattern, so
// that strings get long, the width reaches 12 bits and the table fills up.
std::vector<uint8_t> MixedData(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> data(n);
  for (size_t i = 0; i < n; ++i) {
    if (i % 20000 < 3000)
      data[i] = 7;
    else if (i % 20000 < 6000)
      data[i] = static_cast<uint8_t>("TIFF"[i % 4]);
    else
      data[i] = static_cast<uint8_t>(i / 97 + rng() % 5);
  }
  return data;
}

TEST(TiffLzw, HandCodedStreamWithAStringOfItsOwnFirstByte) {
  // "ABABABA": A, B, AB (258), then 260 = ABA, a code equal to the next free one.
  const auto strip = PackCodesMsb({{256, 9}, {'A', 9}, {'B', 9}, {258, 9}, {260, 9}, {257, 9}});
  int64_t status = 0;
  EXPECT_EQ(DecodeAll(strip, 7, 7, &status), Bytes("ABABABA"));
  EXPECT_EQ(status, 7);
}

TEST(TiffLzw, RoundTripsInReadsOfAnySize) {
  const std::vector<uint8_t> data = MixedData(150000, 1);
  struct TCase {
    const char* name;
    TLzwEncodeOptions options;
  };
  const TCase cases[] = {
      {"table fills up", {}},
      {"clear every 300 codes", {.clearEvery = 300}},
      {"clear every code", {.clearEvery = 1}},
      {"no end code", {.endCode = false}},
      {"old LSB-first encoder", {.oldStyle = true}},
  };
  for (const TCase& c : cases) {
    const auto strip = EncodeLzw(data, c.options);
    for (size_t rowSize : {size_t{1}, size_t{7}, size_t{4096}, size_t{18000}, data.size()}) {
      SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(rowSize));
      int64_t status = 0;
      EXPECT_EQ(DecodeAll(strip, data.size(), rowSize, &status), data);
      EXPECT_GT(status, 0);
    }
  }
}

TEST(TiffLzw, FillOrderTwoReversesEachByteFirst) {
  const std::vector<uint8_t> data = MixedData(30000, 2);
  for (bool oldStyle : {false, true}) {
    auto strip = EncodeLzw(data, {.oldStyle = oldStyle});
    TIFFReverseBits(strip.data(), strip.size());
    EXPECT_EQ(DecodeAll(strip, data.size(), 999, nullptr, 2), data) << "old style " << oldStyle;
  }
}

TEST(TiffLzw, StripEndsKeepWhatWasDecodedAndLeaveTheRestAlone) {
  struct TCase {
    const char* name;
    std::vector<uint8_t> strip;
    std::string expected;  // the bytes delivered before the strip ends
  };
  const TCase cases[] = {
      {"end code mid-row", PackCodesMsb({{256, 9}, {'a', 9}, {'b', 9}, {257, 9}, {'c', 9}}), "ab"},
      {"code beyond the next free one",
       PackCodesMsb({{256, 9}, {'a', 9}, {'b', 9}, {300, 9}, {'c', 9}}), "ab"},
      {"data runs out mid-code", PackCodesMsb({{256, 9}, {'a', 9}, {'b', 9}, {0x1F, 5}}), "ab"},
      {"empty strip", {}, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoder = TIFFLZWDecompress(c.strip.data(), c.strip.size(), 1);
    std::vector<uint8_t> row(6, 0xEE);
    EXPECT_EQ(decoder->Read(row.data(), row.size()), static_cast<int64_t>(c.expected.size()));
    std::vector<uint8_t> expected = Bytes(c.expected);
    expected.resize(row.size(), 0xEE);
    EXPECT_EQ(row, expected);
    EXPECT_EQ(decoder->Read(row.data(), row.size()), 0);
  }
}

TEST(TiffLzw, ACodeAfterAClearCodeThatIsNotInTheTableFailsTheRead) {
  for (uint32_t bad : {258u, 300u, 511u}) {
    const auto strip = PackCodesMsb({{256, 9}, {'a', 9}, {'b', 9}, {256, 9}, {bad, 9}, {257, 9}});
    auto decoder = TIFFLZWDecompress(strip.data(), strip.size(), 1);
    std::vector<uint8_t> row(4);
    EXPECT_EQ(decoder->Read(row.data(), 1), 1);
    EXPECT_EQ(decoder->Read(row.data(), row.size()), -1) << bad;
    EXPECT_EQ(decoder->Read(row.data(), row.size()), -1) << bad;
  }
}

TEST(TiffLzw, CodesPastAFullTableUseTheEntriesItHas) {
  // Some writers code on after the table's 4096 entries without a clear code.
  const std::vector<uint8_t> data = MixedData(400000, 3);
  const auto strip = EncodeLzw(data, {.neverClear = true});
  for (size_t rowSize : {size_t{777}, data.size()}) {
    int64_t status = 0;
    EXPECT_EQ(DecodeAll(strip, data.size(), rowSize, &status), data);
    EXPECT_GT(status, 0);
  }
}

TEST(TiffLzw, IsInstalledAsTheDefaultDecoder) {
  EXPECT_EQ(DefTIFF_LZWDECOMPFUNC, &TIFFLZWDecompress);
  TIOParams params;
  EXPECT_EQ(params.TIFF_LZWDecompFunc, &TIFFLZWDecompress);
}

// Strips of LZW files written by other programs, against the same images stored otherwise.
TEST(TiffLzw, RealStripsMatchTheirTwins) {
  QV_REQUIRE_SUITE("tiff");
  auto decodeFile = [](const std::string& path, qvtest::TMiniTiff& tiff) {
    const auto file = qvtest::ReadSuiteFile(path);
    EXPECT_TRUE(qvtest::ParseMiniTiff(file, tiff)) << path;
    const size_t rowBytes = (static_cast<size_t>(tiff.width) * tiff.bits * tiff.samples + 7) / 8;
    std::vector<uint8_t> pixels(rowBytes * static_cast<size_t>(tiff.height));
    for (size_t s = 0; s < tiff.stripOffsets.size(); ++s) {
      const auto strip = tiff.Strip(file, s);
      auto decoder = TIFFLZWDecompress(strip.data(), strip.size(), tiff.fillOrder);
      const size_t first = s * static_cast<size_t>(tiff.rowsPerStrip);
      for (size_t y = first; y < first + static_cast<size_t>(tiff.rowsPerStrip) &&
                             y < static_cast<size_t>(tiff.height);
           ++y)
        EXPECT_EQ(decoder->Read(pixels.data() + y * rowBytes, rowBytes),
                  static_cast<int64_t>(rowBytes))
            << path << " row " << y;
    }
    return pixels;
  };
  auto rgbaSha = [](const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> rgba;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
      rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    return qvtest::Sha256Hex(rgba);
  };
  qvtest::TMiniTiff a, b, c, d;
  // New-style and old LSB-first codes of the same picture.
  const auto quad = decodeFile("tiff/libtiffpic/quad-lzw.tif", a);
  EXPECT_EQ(decodeFile("tiff/libtiff-test-images/quad-lzw-compat.tiff", b), quad);
  EXPECT_EQ(rgbaSha(quad), "2d61331a067c19410995e1e3d01cb03fd57cc03b4f9405ee487ae2341f16288c");
  // One 7795 x 3122 strip of 1-bit rows (min-is-white).
  const auto bits = decodeFile("tiff/libtiff-test-images/lzw-single-strip.tiff", c);
  EXPECT_EQ(qvtest::Sha256Hex(qvtest::BitsToRGBA(bits, c.width, c.height, false)),
            "094cf0adbe520747b59cf2cdec2f9d0de7fe8003fe124309191bf338feb9bb68");
  // 8-bit grey values counting up (y * 16 + x).
  const auto seq = decodeFile("tiff/image-tiff-seq/seq-1c-8b-lzw-20f3db0c.tiff", d);
  for (size_t i = 0; i < seq.size(); ++i) ASSERT_EQ(seq[i], static_cast<uint8_t>(i)) << i;
}

}  // namespace
