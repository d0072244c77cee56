// The Gaussian blur against a direct double-precision convolution with the same edge rule.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "raster/bitmap.h"
#include "raster/gaussian_blur.h"

namespace {

// Two-dimensional convolution with exp(-(dx^2 + dy^2) / (2 r^2)), cut at 3r, edges repeated,
// normalised; the exact result the fixed-point passes approximate.
std::vector<double> Reference(const std::vector<uint8_t>& in, int w, int h, double r) {
  // The window reaches ceil(3r) pixels on each side. For r = 2.5 that is 8, so the window is 17 x
  // 17, which matches the kernel length of ceil(3r) + 1 checked in the next test.
  const int half = static_cast<int>(std::ceil(3 * r));
  std::vector<double> out(in.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double sum = 0, total = 0;
      for (int dy = -half; dy <= half; ++dy)
        for (int dx = -half; dx <= half; ++dx) {
          const double wgt = std::exp(-(dx * dx + dy * dy) / (2 * r * r));
          // Clamping repeats the edge pixels. Near a border, the taps that fall outside reuse the
          // nearest row or column, so no weight is dropped and total covers the whole window.
          const int sx = std::clamp(x + dx, 0, w - 1), sy = std::clamp(y + dy, 0, h - 1);
          sum += wgt * in[static_cast<size_t>(sy * w + sx)];
          total += wgt;
        }
      out[static_cast<size_t>(y * w + x)] = sum / total;
    }
  return out;
}

TEST(GaussianBlur, KernelIsSymmetricNormalisedAndFallsOff) {
  for (double r : {0.5, 2.5, 8.0}) {
    const std::vector<int32_t> k = QVGaussianKernel(r);
    // The kernel holds only the centre and one side. For r = 0.5, ceil(1.5) = 2, so it has three
    // entries.
    ASSERT_EQ(static_cast<int>(k.size()), static_cast<int>(std::ceil(3 * r)) + 1);
    // The weights are 16.16 fixed point. The centre counted once plus each side entry counted
    // twice must come to exactly 65536, which is 1.0.
    EXPECT_EQ(std::accumulate(k.begin() + 1, k.end(), 0) * 2 + k[0], 65536);
    for (size_t i = 1; i < k.size(); ++i) EXPECT_LE(k[i], k[i - 1]);
  }
  // A zero or NaN radius gives the identity kernel, a single centre weight of 1.0.
  EXPECT_EQ(QVGaussianKernel(0), std::vector<int32_t>{65536});
  EXPECT_EQ(QVGaussianKernel(std::nan("")), std::vector<int32_t>{65536});
}

TEST(GaussianBlur, MatchesTheDirectConvolutionWithinOneLevel) {
  const int w = 37, h = 23;
  std::vector<uint8_t> pixels(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>((x * 53 + y * 97 + x * y) % 256);
  for (double r : {1.0, 2.5, 8.0}) {
    SCOPED_TRACE(r);
    std::vector<uint8_t> blurred = pixels;
    std::vector<uint8_t*> rows;
    for (int y = 0; y < h; ++y) rows.push_back(blurred.data() + y * w);
    // The pointer-per-row form blurs one channel in place. The bound of 1.0 leaves room for the
    // fixed-point rounding against the double result.
    QVGaussianBlurRows(rows.data(), w, h, 1, r);
    const std::vector<double> expected = Reference(pixels, w, h, r);
    for (size_t i = 0; i < pixels.size(); ++i) ASSERT_NEAR(blurred[i], expected[i], 1.0) << i;
  }
}

TEST(GaussianBlur, ConstantStaysConstantAndChannelsStayApart) {
  TQVBitmap b(20, 10, qv24RGB);
  b.Fill(TRGBA{10, 200, 90, 255});
  // A constant image must come back unchanged in each of the three channels. Any mixing between
  // channels would move 10, 200 or 90.
  ASSERT_TRUE(QVGaussianBlur(&b, 8));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(b.Pixels(x, y), (TRGB{10, 200, 90}));
  TQVBitmap f(4, 4, qv32f);
  // A qv32f bitmap and an unallocated one are both refused with false.
  EXPECT_FALSE(QVGaussianBlur(&f, 2));
  TQVBitmap empty;
  EXPECT_FALSE(QVGaussianBlur(&empty, 2));
}

}  // namespace
