// The check value against zlib's own, under every SIMD tier: short and long inputs, runs of
// 0xFF (the largest sums, where a missed reduction would overflow), and values carried over
// from one call to the next.
#include <zlib.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "io/adler32.h"
#include "tests/support/simd_tiers.h"

namespace {

uint32_t ZlibAdler(uint32_t start, const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  return static_cast<uint32_t>(adler32(start, bytes.data() + from, static_cast<uInt>(count)));
}

TEST(Adler32, EqualsZlibForEveryLengthStartAndSplit) {
  std::mt19937 rng(11);
  std::vector<uint8_t> noise(300000), full(300000, 0xFF);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
  qvtest::ForEachSimdTier([&](TQVSimdTier) {
    for (const std::vector<uint8_t>* bytes : {&noise, &full}) {
      for (size_t size : {0, 1, 31, 32, 63, 64, 65, 100, 5551, 5552, 5553, 5600, 11104, 70001,
                          300000}) {
        for (size_t from : {0, 3}) {
          const size_t count = std::min(size, bytes->size() - from);
          EXPECT_EQ(QVAdler32(1, bytes->data() + from, count), ZlibAdler(1, *bytes, from, count))
              << size << " bytes from " << from;
        }
      }
      // A check value carried from earlier bytes, the largest sums included.
      const uint32_t start = ZlibAdler(1, *bytes, 0, 99991);
      EXPECT_EQ(QVAdler32(start, bytes->data() + 99991, 123457),
                ZlibAdler(start, *bytes, 99991, 123457));
      EXPECT_EQ(QVAdler32(0xFFF0FFF0u, bytes->data(), 40000), ZlibAdler(0xFFF0FFF0u, *bytes, 0, 40000));
    }
  });
}

}  // namespace
