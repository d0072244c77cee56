// The kernel method on plain buffers: the production path (AVX2 and scalar, threaded or not)
// against the reference walk of the contribution lists, and the properties of the filters.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "geometry/resample.h"
#include "geometry/resample_filters.h"
#include "geometry/resample_fast_linear.h"
#include "geometry/resample_kernel.h"

namespace {

constexpr TResampleFilter kKernelFilters[] = {rfTriangle, rfHermite, rfBell,    rfBSpline,
                                              rfLanczos3, rfMitchell, rfNearest, rfLinear};

struct Image {
  int32_t width, height, channels;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t*> table;
  Image(int32_t w, int32_t h, int32_t c) : width(w), height(h), channels(c) {
    // No padding: a kernel that reads past a row end is caught by the sanitizer build.
    bytes.resize(static_cast<size_t>(w) * h * c);
  }
  TQVRowsRef Rows() { return QVRowsOfBuffer(bytes.data(), int64_t{width} * channels, width, height, table); }
  uint8_t* Pixel(int32_t x, int32_t y) { return bytes.data() + (int64_t{y} * width + x) * channels; }
};

Image Noise(int32_t w, int32_t h, int32_t c, uint32_t seed) {
  Image img(w, h, c);
  std::mt19937 rng(seed);
  // Hard edges between noise blocks drive the negative lobes to both clamps.
  for (auto& b : img.bytes) b = (rng() & 1) ? static_cast<uint8_t>(rng()) : ((rng() & 1) ? 255 : 0);
  return img;
}

struct SizeCase {
  int32_t sw, sh, dw, dh;
};

const SizeCase kSizes[] = {
    {1, 1, 5, 3},     {7, 5, 3, 2},     {17, 9, 40, 21},  {101, 37, 13, 71}, {64, 64, 64, 64},
    {333, 17, 29, 5}, {5, 200, 11, 7},  {2, 2, 1, 1},     {31, 1, 300, 2},   {1000, 8, 9, 3},
    {6, 4, 1000, 3},  {257, 259, 63, 65},
};

TEST(ResampleKernel, FastPathMatchesReferenceOnEverySizeAndFilter) {
  for (const SizeCase& s : kSizes) {
    Image src = Noise(s.sw, s.sh, 3, static_cast<uint32_t>(s.sw * 131 + s.sh));
    for (TResampleFilter f : kKernelFilters) {
      Image ref(s.dw, s.dh, 3), fast(s.dw, s.dh, 3), scalar(s.dw, s.dh, 3), threaded(s.dw, s.dh, 3);
      QVKernelResample24(src.Rows(), ref.Rows(), f, 1, TQVKernelImpl::Reference);
      QVKernelResample24(src.Rows(), fast.Rows(), f, 1, TQVKernelImpl::Fast);
      QVKernelResample24(src.Rows(), threaded.Rows(), f, 3, TQVKernelImpl::Fast);
      QVResampleSetSimdEnabled(false);
      QVKernelResample24(src.Rows(), scalar.Rows(), f, 2, TQVKernelImpl::Fast);
      QVResampleSetSimdEnabled(true);
      SCOPED_TRACE(testing::Message() << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh << " filter " << f);
      EXPECT_EQ(ref.bytes, fast.bytes);
      EXPECT_EQ(ref.bytes, threaded.bytes);
      EXPECT_EQ(ref.bytes, scalar.bytes);

      Image g = Noise(s.sw, s.sh, 1, 7), gRef(s.dw, s.dh, 1), gFast(s.dw, s.dh, 1);
      QVKernelResample8(g.Rows(), gRef.Rows(), f, TQVKernelImpl::Reference);
      QVKernelResample8(g.Rows(), gFast.Rows(), f, TQVKernelImpl::Fast);
      EXPECT_EQ(gRef.bytes, gFast.bytes);
    }
  }
}

TEST(ResampleKernel, ConstantImageStaysConstantUnderEveryFilter) {
  for (TResampleFilter f : kKernelFilters) {
    for (const SizeCase& s : kSizes) {
      Image src(s.sw, s.sh, 3), dst(s.dw, s.dh, 3);
      for (int32_t i = 0; i < s.sw * s.sh; ++i) {
        src.bytes[3 * i] = 17;
        src.bytes[3 * i + 1] = 200;
        src.bytes[3 * i + 2] = 255;
      }
      QVKernelResample24(src.Rows(), dst.Rows(), f, 2);
      for (int32_t i = 0; i < s.dw * s.dh; ++i) {
        ASSERT_EQ(dst.bytes[3 * i], 17) << "filter " << f << " pixel " << i;
        ASSERT_EQ(dst.bytes[3 * i + 1], 200) << "filter " << f << " pixel " << i;
        ASSERT_EQ(dst.bytes[3 * i + 2], 255) << "filter " << f << " pixel " << i;
      }
    }
  }
}

TEST(ResampleKernel, TriangleEnlargesTwoColumnsCornerAligned) {
  Image src(2, 1, 3), dst(3, 1, 3);
  std::memset(src.Pixel(1, 0), 255, 3);
  QVKernelResample24(src.Rows(), dst.Rows(), rfTriangle, 1);
  // The middle column sits halfway: weights Round(0.5 * 256) = 128 each, 255 * 128 div 256.
  EXPECT_EQ(dst.Pixel(0, 0)[0], 0);
  EXPECT_EQ(dst.Pixel(1, 0)[1], 127);
  EXPECT_EQ(dst.Pixel(2, 0)[2], 255);
}

TEST(ResampleKernel, ContributionsMirrorAtTheEdges) {
  // Lanczos3 enlarging: destination 0 sits on source 0 and reaches j = -3..3; the taps
  // below the image read mirrored pixels 1..3 (index -j), those at 0 only the edge.
  const TQVContributions c = QVBuildContributions(10, 19, rfLanczos3);
  for (int32_t p = c.offset[0]; p < c.offset[1]; ++p) {
    EXPECT_GE(c.index[p], 0);
    EXPECT_LE(c.index[p], 3);
  }
  const TQVContributions end = QVBuildContributions(10, 19, rfLanczos3);
  for (int32_t p = end.offset[18]; p < end.offset[19]; ++p) EXPECT_GE(end.index[p], 6);
  // Weights of a destination on a source sample are exactly (0, ..., 256, ..., 0).
  ASSERT_EQ(c.offset[1] - c.offset[0], 1);
  EXPECT_EQ(c.weight[c.offset[0]], 256);
}

TEST(ResampleKernel, SixteenBitKeepsTheFullRangeAndOneBitExpandsToGrey) {
  // A 16-bit ramp enlarged with Triangle interpolates in 16-bit units.
  std::vector<uint16_t> src = {0, 65535};
  std::vector<uint16_t> dst(3);
  std::vector<uint8_t*> st, dt;
  QVKernelResample16(QVRowsOfBuffer(reinterpret_cast<uint8_t*>(src.data()), 4, 2, 1, st),
                     QVRowsOfBuffer(reinterpret_cast<uint8_t*>(dst.data()), 6, 3, 1, dt), rfTriangle);
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(dst[1], 65535 * 128 / 256);
  EXPECT_EQ(dst[2], 65535);

  // Bits 1, 0 (MSB first) read as 255 and 0; the 24-bit result is grey.
  uint8_t bits = 0x80;
  Image out(3, 1, 3);
  std::vector<uint8_t*> bt;
  QVKernelResample1(QVRowsOfBuffer(&bits, 1, 2, 1, bt), out.Rows(), rfTriangle);
  EXPECT_EQ(out.bytes, (std::vector<uint8_t>{255, 255, 255, 127, 127, 127, 0, 0, 0}));
}

TEST(ResampleKernel, ThreadCountFollowsSizeAndSettings) {
  // Below the minimum size one thread; above it, min(max threads, cores).
  EXPECT_EQ(QVGetRequiredThreads(255, 255), 1);
  const int32_t cores = QVGetCoresCount();
  EXPECT_GE(cores, 1);
  EXPECT_EQ(QVGetRequiredThreads(1000, 1000), std::min(4, cores));
}

}  // namespace

namespace {

TEST(ResampleFastLinear, FastPathMatchesReferenceOnEverySize) {
  const SizeCase sizes[] = {{6000 / 20, 4000 / 20, 1500 / 20, 1000 / 20},
                            {7, 5, 3, 2},     {101, 37, 13, 71}, {333, 17, 29, 5},  {5, 200, 11, 7},
                            {2, 2, 1, 1},     {1000, 8, 9, 3},   {31, 9, 300, 2},   {64, 64, 64, 63},
                            {640, 3, 17, 1},  {40, 40, 39, 41},  {3, 3, 97, 89}};
  for (const SizeCase& s : sizes) {
    for (int32_t channels : {3, 1}) {
      Image src = Noise(s.sw, s.sh, channels, static_cast<uint32_t>(s.sw + s.dh));
      Image ref(s.dw, s.dh, channels), fast(s.dw, s.dh, channels), threaded(s.dw, s.dh, channels);
      QVFastLinearResample(src.Rows(), ref.Rows(), channels, TQVKernelImpl::Reference);
      QVFastLinearResample(src.Rows(), fast.Rows(), channels, TQVKernelImpl::Fast);
      QVFastLinearResample(src.Rows(), threaded.Rows(), channels, TQVKernelImpl::Fast, 2);
      SCOPED_TRACE(testing::Message() << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh << " channels " << channels);
      EXPECT_EQ(ref.bytes, fast.bytes);
      EXPECT_EQ(ref.bytes, threaded.bytes);
    }
  }
}

}  // namespace
