// Resampling against expectations worked out here from the filters' formulas, not with the
// resampler's own kernels, contribution lists or axis tables: kernel values by hand, impulse
// responses by hand, and one-dimensional rows and columns through a second formulation of
// each method. The fast paths (under every SIMD tier) and the references are both held to
// them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "geometry/resample_fast_linear.h"
#include "geometry/resample_filters.h"
#include "geometry/resample_kernel.h"
#include "geometry/resample_stretch.h"
#include "tests/support/simd_tiers.h"

namespace {

using qvtest::ForEachSimdTier;

constexpr TResampleFilter kKernelFilters[] = {rfTriangle, rfHermite,  rfBell,    rfBSpline,
                                              rfLanczos3, rfMitchell, rfNearest, rfLinear};

// ---------------------------------------------------------------------------------------
// Kernel values at points where they are simple fractions.
TEST(ResampleWorkedOut, KernelValuesByHand) {
  const long double pi = 3.14159265358979323846264338327950288L;
  struct TValue {
    TResampleFilter filter;
    double x;
    long double value;
  } values[] = {
      {rfTriangle, 0, 1},
      {rfTriangle, 0.25, 0.75},
      {rfTriangle, -0.5, 0.5},
      {rfTriangle, 1, 0},
      {rfTriangle, -1, 0},
      {rfHermite, 0, 1},
      {rfHermite, 0.5, 0.5},
      {rfHermite, -0.25, 0.84375},
      {rfHermite, 1, 0},
      {rfBell, 0, 0.75},
      {rfBell, 0.25, 0.6875},
      {rfBell, 0.5, 0.5},
      {rfBell, -1, 0.125},
      {rfBell, 1.25, 0.03125},
      {rfBell, 1.5, 0},
      {rfBSpline, 0, 2.0L / 3},
      {rfBSpline, 0.5, 23.0L / 48},
      {rfBSpline, -1, 1.0L / 6},
      {rfBSpline, 1.5, 1.0L / 48},
      {rfBSpline, 2, 0},
      {rfMitchell, 0, 8.0L / 9},
      {rfMitchell, 0.5, 77.0L / 144},
      {rfMitchell, 1, 1.0L / 18},
      {rfMitchell, -1.5, -5.0L / 144},
      {rfMitchell, 2, 0},
      {rfNearest, 0.5, 1},
      {rfNearest, -0.5, 0},
      {rfNearest, 0.49, 1},
      {rfNearest, -0.49, 1},
      {rfNearest, 0.51, 0},
      {rfLinear, -1, 0},
      {rfLinear, -0.25, 0.75},
      {rfLinear, 0.75, 0.25},
      {rfLanczos3, 0, 1},
      {rfLanczos3, 1, 0},
      {rfLanczos3, -2, 0},
      {rfLanczos3, 3, 0},
      {rfLanczos3, 0.5, 6 / (pi * pi)},
      {rfLanczos3, -1.5, -4 / (3 * pi * pi)},
      {rfLanczos3, 1.5, -4 / (3 * pi * pi)},
  };
  for (const TValue& v : values)
    EXPECT_NEAR(QVResampleKernel(v.filter, v.x), static_cast<double>(v.value), 1e-15)
        << "filter " << v.filter << " at " << v.x;
  EXPECT_EQ(QVResampleSupport(rfBell), 1.5);
  EXPECT_EQ(QVResampleSupport(rfMitchell), 2.0);
  EXPECT_EQ(QVResampleSupport(rfLanczos3), 3.0);
  EXPECT_EQ(QVResampleSupport(rfNearest), 1.0);
}

// ---------------------------------------------------------------------------------------
// A second formulation of the kernels: the cubic family of (B, C) for Hermite (0, 0),
// B-spline (1, 0) and Mitchell (1/3, 1/3); the quadratic B-spline's pieces for Bell;
// sin(pi x) sin(pi x / 3) 3 / (pi x)^2 for Lanczos3.
long double Cubic(long double x, long double B, long double C) {
  const long double a = std::fabs(x);
  if (a < 1)
    return ((12 - 9 * B - 6 * C) * a * a * a + (-18 + 12 * B + 6 * C) * a * a + (6 - 2 * B)) / 6;
  if (a < 2)
    return ((-B - 6 * C) * a * a * a + (6 * B + 30 * C) * a * a + (-12 * B - 48 * C) * a +
            (8 * B + 24 * C)) /
           6;
  return 0;
}

long double Kernel(TResampleFilter filter, long double x) {
  const long double pi = 3.14159265358979323846264338327950288L;
  switch (filter) {
    case rfTriangle:
    case rfLinear:
      return std::fabs(x) < 1 ? 1 - std::fabs(x) : 0;
    case rfHermite:
      return Cubic(x, 0, 0);
    case rfBSpline:
      return Cubic(x, 1, 0);
    case rfMitchell:
      return Cubic(x, 1.0L / 3, 1.0L / 3);
    case rfBell: {
      const long double t = x + 1.5L;  // the pieces of the quadratic B-spline on [0, 3)
      if (t <= 0 || t >= 3) return 0;
      if (t < 1) return t * t / 2;
      if (t < 2) return (-2 * t * t + 6 * t - 3) / 2;
      return (3 - t) * (3 - t) / 2;
    }
    case rfLanczos3:
      if (x == 0) return 1;
      if (std::fabs(x) >= 3) return 0;
      return std::sin(pi * x) * std::sin(pi * x / 3) * 3 / (pi * pi * x * x);
    case rfNearest:
      // A step: an argument a hair from it would make the table depend on the arithmetic.
      if (std::fabs(x) != 0.5L) {
        EXPECT_GT(std::fabs(std::fabs(x) - 0.5L), 1e-9L)
            << "at the step: " << static_cast<double>(x);
      }
      return x > -0.5L && x <= 0.5L ? 1 : 0;
    default:
      return 0;
  }
}

long double Support(TResampleFilter filter) {
  switch (filter) {
    case rfBell:
      return 1.5L;
    case rfBSpline:
    case rfMitchell:
      return 2;
    case rfLanczos3:
      return 3;
    default:
      return 1;
  }
}

// Halves to even; a value within a hair of a half that is not exactly one would make the
// table depend on the arithmetic.
int64_t RoundHalfEven(long double v) {
  const long double frac = v - std::floor(v);
  if (frac != 0.5L) {
    EXPECT_GT(std::fabs(frac - 0.5L), 1e-9L) << "near a half: " << static_cast<double>(v);
  }
  return static_cast<int64_t>(std::nearbyint(v));
}

// One axis of the kernel method: destination i centred on source i / s, s = (dst - 1) /
// (src - 1) (dst / src when either is 1); shrinking widens the kernel by 1 / s and scales
// it by s; indices mirrored (-j below, 2 n - 1 - j beyond) and clamped; integer weights in
// 1/256, the sum divided with truncation and clamped to a byte.
std::vector<uint8_t> KernelAxis(TResampleFilter filter, const std::vector<uint8_t>& in,
                                int32_t dst) {
  const int64_t n = static_cast<int64_t>(in.size());
  const long double s = (n == 1 || dst == 1) ? static_cast<long double>(dst) / n
                                             : static_cast<long double>(dst - 1) / (n - 1);
  const bool shrink = s < 1;
  const long double reach = shrink ? Support(filter) / s : Support(filter);
  std::vector<uint8_t> out;
  for (int32_t i = 0; i < dst; ++i) {
    const long double centre = i / s;
    int64_t sum = 0, weights = 0;
    for (int64_t j = static_cast<int64_t>(std::floor(centre - reach));
         j <= std::ceil(centre + reach); ++j) {
      const long double k =
          shrink ? Kernel(filter, (centre - j) * s) * s : Kernel(filter, centre - j);
      const int64_t w = RoundHalfEven(k * 256);
      if (w == 0) continue;
      int64_t at = j < 0 ? -j : (j >= n ? 2 * n - 1 - j : j);
      at = std::min(std::max<int64_t>(at, 0), n - 1);
      sum += w * in[static_cast<size_t>(at)];
      weights += w;
    }
    out.push_back(
        static_cast<uint8_t>(std::clamp<int64_t>(sum / (weights == 0 ? 256 : weights), 0, 255)));
  }
  return out;
}

// Runs a row through the 8-bit and 24-bit resamplers, fast (every tier) and reference, as a
// row of one pixel's height and as a column of one pixel's width.
void ExpectAxis(TResampleFilter filter, const std::vector<uint8_t>& in, int32_t dst,
                const std::vector<uint8_t>& want, const std::string& what) {
  const int32_t n = static_cast<int32_t>(in.size());
  // 24-bit: the row in blue and red, its negative in green (worked out by the formulation).
  std::vector<uint8_t> negative, src3, want3;
  for (const uint8_t v : in) negative.push_back(static_cast<uint8_t>(255 - v));
  const std::vector<uint8_t> wantNegative = KernelAxis(filter, negative, dst);
  for (int32_t i = 0; i < n; ++i) src3.insert(src3.end(), {in[i], negative[i], in[i]});
  for (int32_t i = 0; i < dst; ++i) want3.insert(want3.end(), {want[i], wantNegative[i], want[i]});
  auto run = [&](bool column, int32_t channels, TQVKernelImpl impl) {
    std::vector<uint8_t> source = channels == 3 ? src3 : in;
    std::vector<uint8_t> out(static_cast<size_t>(dst) * channels, 0xEE);
    std::vector<uint8_t*> st, dt;
    const int32_t sw = column ? 1 : n, sh = column ? n : 1, dw = column ? 1 : dst,
                  dh = column ? dst : 1;
    const TQVRowsRef s = QVRowsOfBuffer(source.data(), int64_t{sw} * channels, sw, sh, st);
    const TQVRowsRef d = QVRowsOfBuffer(out.data(), int64_t{dw} * channels, dw, dh, dt);
    if (channels == 3)
      QVKernelResample24(s, d, filter, 1, impl);
    else
      QVKernelResample8(s, d, filter, impl);
    return out;
  };
  for (const bool column : {false, true}) {
    const std::string where = what + (column ? " as a column" : " as a row");
    EXPECT_EQ(run(column, 1, TQVKernelImpl::Reference), want) << where << ", reference";
    EXPECT_EQ(run(column, 3, TQVKernelImpl::Reference), want3) << where << ", reference, 24-bit";
    ForEachSimdTier([&](TQVSimdTier) {
      EXPECT_EQ(run(column, 1, TQVKernelImpl::Fast), want) << where;
      EXPECT_EQ(run(column, 3, TQVKernelImpl::Fast), want3) << where << ", 24-bit";
    });
  }
}

TEST(ResampleWorkedOut, ImpulseResponsesByHand) {
  struct TCase {
    TResampleFilter filter;
    std::vector<uint8_t> in;
    int32_t dst;
    std::vector<uint8_t> out;
  } cases[] = {
      // Scale 2: centres 0, 0.5, .. 2. At 0 the weights are K(1), K(0), K(1) = 32, 192, 32,
      // the one below the image mirrored onto source 1: 255 * 64 / 256. At 0.5 two halves of
      // 128. At 2 the tap beyond the image mirrors onto source 2 itself, not the impulse.
      {rfBell, {0, 255, 0}, 5, {63, 127, 191, 127, 31}},
      // Weights 228 and 14 (K(0) 8/9, K(1) 1/18), mirrored alike.
      {rfMitchell, {0, 255, 0}, 5, {27, 127, 227, 136, 13}},
      // Scale 1/2, kernel widened to 4: weights Round(K(d / 2) * 128) = 114, 68, 7, -4 at
      // d = 0, 1, 2, 3. Destination 1 sits on the impulse: 255 * 114 / 256.
      {rfMitchell, {0, 0, 255, 0, 0}, 3, {13, 113, 2}},
      // Scale 3/8: destination 1 centred on 8/3, weights Round((1 - |d| 3/8) 96) = 36, 72,
      // 84, 48, 12 on sources 1..5; 255 * 84 / 252.
      {rfTriangle, {0, 0, 0, 255, 0, 0, 0, 0, 0}, 4, {0, 85, 12, 0}},
  };
  for (const TCase& c : cases) {
    const std::string what = "filter " + std::to_string(c.filter);
    EXPECT_EQ(KernelAxis(c.filter, c.in, c.dst), c.out) << what << ": the test's own formulation";
    ExpectAxis(c.filter, c.in, c.dst, c.out, what);
  }
}

// Every kernel filter over enlargements and reductions by whole, simple and awkward ratios,
// single pixels included, on rows with hard edges that drive the negative lobes to both
// clamps. The sizes avoid weights that are exact halves (and Nearest arguments exactly at its
// step) unless the scale is a power of two, where the arithmetic meets them exactly too.
TEST(ResampleWorkedOut, KernelMethodRowsFollowTheFilterFormulas) {
  const int32_t sizes[][2] = {{5, 9}, {4, 10}, {7, 10}, {9, 5},  {10, 4}, {14, 6},
                              {1, 5}, {5, 1},  {3, 11}, {31, 7}, {8, 29}, {64, 17}};
  std::mt19937 rng(3);
  for (const auto& size : sizes) {
    std::vector<uint8_t> in(static_cast<size_t>(size[0]));
    for (uint8_t& v : in)
      v = (rng() % 3 == 0) ? static_cast<uint8_t>(rng()) : ((rng() & 1) ? 255 : 0);
    for (const TResampleFilter f : kKernelFilters) {
      const std::string what = "filter " + std::to_string(f) + ", " + std::to_string(size[0]) +
                               " -> " + std::to_string(size[1]);
      ExpectAxis(f, in, size[1], KernelAxis(f, in, size[1]), what);
    }
  }
}

// ---------------------------------------------------------------------------------------
// The fast linear method along one axis, 64-bit floats as stated: z = dst / src; for
// destination x, c = x / z, start = Trunc(c), frac = Trunc((c - start) 131072). Shrinking
// (z <= 1): the mean of sources start .. Trunc(min(x + 1, dst - 1) / z (+ 1e-10 along rows));
// enlarging: a + (b - a) frac div 131072 with a at start and b at min(start + 1, src - 1).
std::vector<uint8_t> FastLinearAxis(const std::vector<uint8_t>& in, int32_t dst, bool alongRow) {
  const int32_t n = static_cast<int32_t>(in.size());
  const double z = static_cast<double>(dst) / n;
  std::vector<uint8_t> out;
  for (int32_t x = 0; x < dst; ++x) {
    const double c = x / z;
    const int32_t start = static_cast<int32_t>(c);
    if (z <= 1) {
      const int32_t end =
          static_cast<int32_t>(std::min(x + 1, dst - 1) / z + (alongRow ? 1e-10 : 0));
      int32_t sum = 0;
      for (int32_t j = start; j <= end; ++j) sum += in[static_cast<size_t>(j)];
      out.push_back(static_cast<uint8_t>(sum / (end - start + 1)));
    } else {
      const int64_t frac = static_cast<int64_t>((c - start) * 131072);
      const int32_t a = in[static_cast<size_t>(start)],
                    b = in[static_cast<size_t>(std::min(start + 1, n - 1))];
      out.push_back(static_cast<uint8_t>(a + (b - a) * frac / 131072));
    }
  }
  return out;
}

// The nearest stretch: destination k takes source Trunc(k * (src / dst)).
std::vector<uint8_t> StretchAxis(const std::vector<uint8_t>& in, int32_t dst) {
  const double ratio = static_cast<double>(in.size()) / dst;
  std::vector<uint8_t> out;
  for (int32_t k = 0; k < dst; ++k) out.push_back(in[static_cast<size_t>(k * ratio)]);
  return out;
}

TEST(ResampleWorkedOut, FastLinearAndNearestStretchRowsAndColumns) {
  // The worked example: halving averages three columns (2x, 2x + 1, 2x + 2), except at the
  // right edge.
  EXPECT_EQ(FastLinearAxis({0, 30, 60, 90, 120, 150}, 3, true),
            (std::vector<uint8_t>{30, 90, 120}));
  EXPECT_EQ(StretchAxis({1, 2, 3, 4}, 8), (std::vector<uint8_t>{1, 1, 2, 2, 3, 3, 4, 4}));

  const int32_t sizes[][2] = {{6, 3},   {7, 3},   {10, 3},   {9, 4},    {3, 7},   {4, 10},
                              {5, 8},   {2, 9},   {1, 6},    {6, 1},    {33, 8},  {8, 33},
                              {100, 7}, {7, 100}, {640, 17}, {17, 640}, {48, 47}, {47, 48}};
  std::mt19937 rng(11);
  for (const auto& size : sizes) {
    const int32_t n = size[0], dst = size[1];
    std::vector<uint8_t> in(static_cast<size_t>(n));
    for (uint8_t& v : in) v = static_cast<uint8_t>(rng());
    for (const bool column : {false, true}) {
      const std::string what = std::to_string(n) + " -> " + std::to_string(dst) +
                               (column ? " as a column" : " as a row");
      const int32_t sw = column ? 1 : n, sh = column ? n : 1, dw = column ? 1 : dst,
                    dh = column ? dst : 1;
      std::vector<uint8_t> in3;
      for (const uint8_t v : in)
        in3.insert(in3.end(), {v, static_cast<uint8_t>(v ^ 0x5A), static_cast<uint8_t>(255 - v)});
      auto expand = [](const std::vector<uint8_t>& v1, int channel) {
        std::vector<uint8_t> v;
        for (const uint8_t v0 : v1)
          v.push_back(channel == 0 ? v0 : (channel == 1 ? v0 ^ 0x5A : 255 - v0));
        return v;
      };
      // Each channel of the 24-bit row runs alone through the formulation.
      std::vector<uint8_t> want3(static_cast<size_t>(dst) * 3);
      for (int ch = 0; ch < 3; ++ch) {
        const std::vector<uint8_t> one = FastLinearAxis(expand(in, ch), dst, !column);
        for (int32_t i = 0; i < dst; ++i)
          want3[static_cast<size_t>(3 * i + ch)] = one[static_cast<size_t>(i)];
      }
      const std::vector<uint8_t> want = FastLinearAxis(in, dst, !column);
      auto run = [&](int32_t channels, TQVKernelImpl impl) {
        std::vector<uint8_t> source = channels == 3 ? in3 : in;
        std::vector<uint8_t> out(static_cast<size_t>(dst) * channels, 0xEE);
        std::vector<uint8_t*> st, dt;
        QVFastLinearResample(QVRowsOfBuffer(source.data(), int64_t{sw} * channels, sw, sh, st),
                             QVRowsOfBuffer(out.data(), int64_t{dw} * channels, dw, dh, dt),
                             channels, impl);
        return out;
      };
      auto stretch = [&](bool fast) {
        std::vector<uint8_t> out(static_cast<size_t>(dst) * 3, 0xEE);
        std::vector<uint8_t*> st, dt;
        const TQVRowsRef s = QVRowsOfBuffer(in3.data(), int64_t{sw} * 3, sw, sh, st);
        const TQVRowsRef d = QVRowsOfBuffer(out.data(), int64_t{dw} * 3, dw, dh, dt);
        if (fast)
          QVStretchRows(s, d, 24);
        else
          QVStretchRowsReference(s, d, 24);
        return out;
      };
      std::vector<uint8_t> stretched3;
      for (const uint8_t v : StretchAxis(in, dst))
        stretched3.insert(stretched3.end(),
                          {v, static_cast<uint8_t>(v ^ 0x5A), static_cast<uint8_t>(255 - v)});
      EXPECT_EQ(run(1, TQVKernelImpl::Reference), want) << what << ", reference";
      EXPECT_EQ(run(3, TQVKernelImpl::Reference), want3) << what << ", reference, 24-bit";
      EXPECT_EQ(stretch(false), stretched3) << what << ", stretch reference";
      ForEachSimdTier([&](TQVSimdTier) {
        EXPECT_EQ(run(1, TQVKernelImpl::Fast), want) << what;
        EXPECT_EQ(run(3, TQVKernelImpl::Fast), want3) << what << ", 24-bit";
        EXPECT_EQ(stretch(true), stretched3) << what << ", stretch";
      });
    }
  }
}

}  // namespace
