// The TIFF reader's vector row kernels against their plain loops, bit for bit, on rows of
// every length around the block sizes and random bytes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "io/tiff/tiff_convert.h"
#include "io/tiff/tiff_samples.h"
#include "raster/rgb_rows.h"
#include "tests/support/simd_tiers.h"

// The same fixed-seed random bytes drive both the vector kernel and its plain loop, and every
// vector is compared whole, so a single differing byte fails the case.
TEST(TiffKernels, PredictorAndChannelSwapsEqualThePlainLoops) {
  qvtest::ForEachSimdTier([](TQVSimdTier) {
    std::mt19937 rng(7);
    // Samples 1 to 5 and widths 1 to 70 give rows from 1 to 350 bytes, so every tail length around
    // the vector block sizes is covered.
    for (int32_t samples = 1; samples <= 5; ++samples) {
      for (int32_t width = 1; width <= 70; ++width) {
        std::vector<uint8_t> row(static_cast<size_t>(width) * samples);
        for (uint8_t& b : row) b = static_cast<uint8_t>(rng());
        // Each copy is undone in place, so both must start from identical bytes.
        std::vector<uint8_t> fast = row, plain = row;
        TIFFUndoPredictor8(fast.data(), width, samples);
        TIFFUndoPredictor8Plain(plain.data(), width, samples);
        ASSERT_EQ(fast, plain) << samples << " samples, width " << width;
      }
    }
    for (int32_t width = 1; width <= 70; ++width) {
      // Four bytes per pixel let the RGBA swap read the same buffer; the RGB swaps read only its
      // first 3 × width bytes.
      std::vector<uint8_t> rgb(static_cast<size_t>(width) * 4);
      for (uint8_t& b : rgb) b = static_cast<uint8_t>(rng());
      std::vector<uint8_t> a(static_cast<size_t>(width) * 3), b(a.size()),
          alphaA(static_cast<size_t>(width)), alphaB(alphaA.size());
      QVRGBToBGRRow(rgb.data(), a.data(), width);
      QVRGBToBGRRowPlain(rgb.data(), b.data(), width);
      ASSERT_EQ(a, b) << "RGB, width " << width;
      // Source and destination are the same buffer here, and the result must still equal the plain
      // loop's out-of-place output in b.
      std::vector<uint8_t> inPlace(rgb.begin(), rgb.begin() + 3 * width);
      QVRGBToBGRRow(inPlace.data(), inPlace.data(), width);
      ASSERT_EQ(inPlace, b) << "RGB in place, width " << width;
      // The RGBA swap overwrites a and b with blue, green and red and writes the fourth bytes to
      // the separate alpha rows.
      QVRGBAToBGRRow(rgb.data(), a.data(), alphaA.data(), width);
      QVRGBAToBGRRowPlain(rgb.data(), b.data(), alphaB.data(), width);
      ASSERT_EQ(a, b) << "RGBA, width " << width;
      ASSERT_EQ(alphaA, alphaB) << "RGBA alpha, width " << width;
    }
  });
}
