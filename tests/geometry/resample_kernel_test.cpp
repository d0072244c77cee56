// The kernel method on plain buffers: the production path (every SIMD tier, threaded or not)
// against the reference walk of the contribution lists, and the properties of the filters.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "geometry/resample.h"
#include "geometry/resample_box_rows.h"
#include "geometry/resample_fast_linear.h"
#include "geometry/resample_filters.h"
#include "geometry/resample_kernel.h"
#include "geometry/resample_stretch.h"
#include "tests/support/simd_tiers.h"

namespace {

using qvtest::ForEachSimdTier;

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
    Image g = Noise(s.sw, s.sh, 1, 7);
    for (TResampleFilter f : kKernelFilters) {
      SCOPED_TRACE(testing::Message() << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh << " filter " << f);
      Image ref(s.dw, s.dh, 3), gRef(s.dw, s.dh, 1);
      QVKernelResample24(src.Rows(), ref.Rows(), f, 1, TQVKernelImpl::Reference);
      QVKernelResample8(g.Rows(), gRef.Rows(), f, TQVKernelImpl::Reference);
      ForEachSimdTier([&](TQVSimdTier) {
        Image fast(s.dw, s.dh, 3), threaded(s.dw, s.dh, 3), gFast(s.dw, s.dh, 1);
        QVKernelResample24(src.Rows(), fast.Rows(), f, 1, TQVKernelImpl::Fast);
        QVKernelResample24(src.Rows(), threaded.Rows(), f, 3, TQVKernelImpl::Fast);
        QVKernelResample8(g.Rows(), gFast.Rows(), f, TQVKernelImpl::Fast);
        EXPECT_EQ(ref.bytes, fast.bytes);
        EXPECT_EQ(ref.bytes, threaded.bytes);
        EXPECT_EQ(gRef.bytes, gFast.bytes);
      });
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

// Rows handed out one at a time through a fetch function, as file-backed bitmaps do.
struct FetchedRows {
  Image* image;
  static uint8_t* Fetch(void* context, int32_t row) {
    return static_cast<FetchedRows*>(context)->image->Pixel(0, row);
  }
  TQVRowsRef Rows() {
    TQVRowsRef r;
    r.fetch = &Fetch;
    r.context = this;
    r.width = image->width;
    r.height = image->height;
    return r;
  }
};

TEST(ResampleFastLinear, FastPathMatchesReferenceOnEverySize) {
  // Shrinks by whole factors 2 .. 8 (windows of 3 .. 9 pixels, the last beyond the vector
  // road's eight), ratios that are not whole, rows wide enough for many groups and a tail
  // that ends inside the last 128 bytes, windows of rows above 16, and enlargements.
  const SizeCase sizes[] = {{6000 / 20, 4000 / 20, 1500 / 20, 1000 / 20},
                            {7, 5, 3, 2},
                            {101, 37, 13, 71},
                            {333, 17, 29, 5},
                            {5, 200, 11, 7},
                            {2, 2, 1, 1},
                            {1000, 8, 9, 3},
                            {31, 9, 300, 2},
                            {64, 64, 64, 63},
                            {640, 3, 17, 1},
                            {40, 40, 39, 41},
                            {3, 3, 97, 89},
                            {601, 40, 300, 20},
                            {603, 31, 201, 10},
                            {1201, 50, 240, 10},
                            {606, 12, 101, 2},
                            {701, 16, 100, 2},
                            {801, 9, 100, 1},
                            {1000, 400, 333, 19},
                            {997, 101, 1, 1},
                            {45, 300, 44, 7}};
  for (const SizeCase& s : sizes) {
    for (int32_t channels : {3, 1}) {
      Image src = Noise(s.sw, s.sh, channels, static_cast<uint32_t>(s.sw + s.dh));
      Image ref(s.dw, s.dh, channels);
      QVFastLinearResample(src.Rows(), ref.Rows(), channels, TQVKernelImpl::Reference);
      SCOPED_TRACE(testing::Message() << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh << " channels " << channels);
      ForEachSimdTier([&](TQVSimdTier) {
        Image fast(s.dw, s.dh, channels), threaded(s.dw, s.dh, channels), fetched(s.dw, s.dh, channels);
        QVFastLinearResample(src.Rows(), fast.Rows(), channels, TQVKernelImpl::Fast);
        QVFastLinearResample(src.Rows(), threaded.Rows(), channels, TQVKernelImpl::Fast, 2);
        FetchedRows rows{&src};
        QVFastLinearResample(rows.Rows(), fetched.Rows(), channels, TQVKernelImpl::Fast, 2);
        EXPECT_EQ(ref.bytes, fast.bytes);
        EXPECT_EQ(ref.bytes, threaded.bytes);
        EXPECT_EQ(ref.bytes, fetched.bytes);
      });
    }
  }
}

TEST(ResampleFastLinear, VectorRoadTakesWindowsOfUpToEightPixels) {
  if (!QVBoxRowVectorAvailable()) GTEST_SKIP() << "no byte permutes on this CPU";
  for (int32_t n : {1, 5, 8, 9}) {
    std::vector<int32_t> first(40), count(40, n);
    for (int32_t i = 0; i < 40; ++i) first[i] = 3 * i;
    const TQVBoxRowPlan plan = QVBuildBoxRowPlan(first.data(), count.data(), 40, 3 * 39 + n, 3, true);
    EXPECT_EQ(plan.vector, n <= 8) << n;
  }
}

TEST(ResampleStretch, FastRoadMatchesReferenceOnEverySize) {
  // Shrinks and enlargements, single columns and rows, and widths whose last pixels sit at
  // the right edge of the source, where word-wide copies must not reach past the row.
  const SizeCase sizes[] = {{6000 / 10, 4000 / 10, 1500 / 10, 1000 / 10}, {7, 5, 3, 2}, {4, 3, 8, 7},
                            {1, 1, 5, 3}, {5, 3, 1, 1}, {101, 37, 13, 71}, {3, 2, 97, 5}, {1000, 2, 999, 3},
                            {33, 65, 700, 9}, {640, 1, 17, 4}};
  for (const SizeCase& s : sizes) {
    for (int32_t bits : {1, 8, 16, 24, 32, 48}) {
      // 1-bit rows hold (width + 7) div 8 bytes.
      const int32_t srcBytes = bits == 1 ? (s.sw + 7) / 8 : s.sw * bits / 8;
      const int32_t dstBytes = bits == 1 ? (s.dw + 7) / 8 : s.dw * bits / 8;
      Image src = Noise(srcBytes, s.sh, 1, static_cast<uint32_t>(s.sw * 7 + bits));
      Image ref(dstBytes, s.dh, 1);
      auto rows = [](TQVRowsRef r, int32_t width) {
        r.width = width;
        return r;
      };
      QVStretchRowsReference(rows(src.Rows(), s.sw), rows(ref.Rows(), s.dw), bits);
      SCOPED_TRACE(testing::Message() << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh << " bits " << bits);
      ForEachSimdTier([&](TQVSimdTier) {
        Image fast(dstBytes, s.dh, 1), threaded(dstBytes, s.dh, 1), fetched(dstBytes, s.dh, 1);
        FetchedRows fetch{&src};
        QVStretchRows(rows(src.Rows(), s.sw), rows(fast.Rows(), s.dw), bits);
        QVStretchRows(rows(src.Rows(), s.sw), rows(threaded.Rows(), s.dw), bits, {}, nullptr, 3);
        QVStretchRows(rows(fetch.Rows(), s.sw), rows(fetched.Rows(), s.dw), bits, {}, nullptr, 2);
        EXPECT_EQ(ref.bytes, fast.bytes);
        EXPECT_EQ(ref.bytes, threaded.bytes);
        EXPECT_EQ(ref.bytes, fetched.bytes);
      });
    }
  }
}

TEST(ResampleStretch, ProgressComesRowByRowInOrder) {
  Image src = Noise(300, 400, 3, 5), dst(150, 300, 3);
  std::vector<int32_t> seen;
  const TProgressEvent progress = [&](TObject*, int32_t percent) { seen.push_back(percent); };
  // Threads are asked for, but progress keeps the rows on the calling thread, in order.
  QVStretchRows(src.Rows(), dst.Rows(), 24, progress, nullptr, 2);
  ASSERT_EQ(seen.size(), 100u);
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], static_cast<int32_t>(i));
}

}  // namespace
