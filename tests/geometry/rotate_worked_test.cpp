// Rotation against expectations worked out here, not with the rotation code's own angle,
// size or rounding helpers: a coordinate-plane image (blue = column, green = row, red = 200)
// turned by a fixed angle, destination pixel by destination pixel. The fast paths (under every
// SIMD tier) and the plain references are both held to these tables.
//
// cos 30 = sqrt(3) / 2 and sin 30 = 1 / 2 exactly. Every rounding that decides a table entry
// is checked to lie away from a half (or an integer, for truncations), so the entries do not
// depend on the last bits of the arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geometry/rotate.h"
#include "geometry/rotate_plane_ops.h"
#include "geometry/rotate_reference.h"
#include "geometry/virtual_rotated_bitmap.h"
#include "raster/bitmap.h"
#include "tests/support/simd_tiers.h"

namespace {

using qvtest::ForEachSimdTier;

constexpr int32_t kW = 100, kH = 51;
constexpr uint8_t kInside = 200;
// Background R = 1, G = 2, B = 3 (a platform colour is 0x00BBGGRR).
constexpr TColor kBackground = 0x030201;
const uint8_t kBackgroundBytes[3] = {3, 2, 1};

struct TSource {
  int32_t x, y;
  friend bool operator==(const TSource&, const TSource&) = default;
};
using TExpected = std::optional<TSource>;  // none: the background

void FillCoordinates(TQVBitmap& b) {
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x)
      b.SetPixels_qv24RGB(x, y,
                          CreateRGB(kInside, static_cast<uint8_t>(y), static_cast<uint8_t>(x)));
}

// The pixel as the source pixel it shows, or none for the background; anything else fails.
TExpected Shown(const uint8_t* p, const std::string& where) {
  if (p[0] == kBackgroundBytes[0] && p[1] == kBackgroundBytes[1] && p[2] == kBackgroundBytes[2])
    return std::nullopt;
  EXPECT_EQ(p[2], kInside) << where << ": neither a source pixel nor the background";
  return TSource{p[0], p[1]};
}

std::string At(int32_t x, int32_t y) {
  return "destination (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// Round and Trunc of a value that must not sit on the boundary where they change.
int64_t RoundAwayFromHalves(long double v) {
  const long double frac = v - std::floor(v);
  EXPECT_GT(std::fabs(frac - 0.5L), 1e-6L) << "a half at " << static_cast<double>(v);
  return static_cast<int64_t>(std::floor(v + 0.5L));
}

const long double kCos30 = std::sqrt(3.0L) / 2, kSin30 = 0.5L;

// ---------------------------------------------------------------------------------------
// Nearest pixel: a 100 x 51 image becomes Round(100 cos + 51 sin) x Round(100 sin + 51 cos)
// = Round(112.10) x Round(94.17) = 112 x 94, centres (49.5, 25) and (55.5, 46.5). Destination
// (x, y) shows source column Round(dx c + 49.5) - Round(dy s) and row Round(dx s + 25) +
// Round(dy c), dx = x - 55.5, dy = y - 46.5: each term rounded on its own.
TExpected NearestSource(int32_t x, int32_t y) {
  const long double dx = x - 55.5L, dy = y - 46.5L;
  const int64_t sx = RoundAwayFromHalves(dx * kCos30 + 49.5L) - RoundAwayFromHalves(dy * kSin30);
  const int64_t sy = RoundAwayFromHalves(dx * kSin30 + 25) + RoundAwayFromHalves(dy * kCos30);
  if (sx < 0 || sx >= kW || sy < 0 || sy >= kH) return std::nullopt;
  return TSource{static_cast<int32_t>(sx), static_cast<int32_t>(sy)};
}

struct TWorkedPixel {
  int32_t x, y;
  TExpected source;
};

// By hand, e.g. (5, 50): dx = -50.5, dy = 3.5; column Round(-43.73 + 49.5) - Round(1.75) =
// 6 - 2 = 4, row Round(-25.25 + 25) + Round(3.03) = 0 + 3 = 3.
const TWorkedPixel kNearestByHand[] = {
    {55, 46, TSource{49, 25}},  // the centre: Round(49.07) - Round(-0.25), Round(24.75) +
                                // Round(-0.43)
    {56, 47, TSource{50, 25}},  // Round(49.93) - Round(0.25), Round(25.25) + Round(0.43)
    {5, 50, TSource{4, 3}},     {12, 47, TSource{12, 3}},
    {5, 47, TSource{6, 0}},      // the first covered pixel of row 47: the source's top row
    {106, 47, TSource{93, 50}},  // and the last: its bottom row
    {86, 0, TSource{99, 0}},     // the top-right corner turns to the top edge
    {25, 93, TSource{0, 50}},    // the bottom-left corner to the bottom edge
    {80, 60, TSource{64, 49}},  {100, 50, TSource{86, 50}},
    {90, 30, TSource{87, 28}},  {20, 60, TSource{12, 19}},
    {106, 40, TSource{96, 44}}, {0, 0, std::nullopt},
    {111, 93, std::nullopt},  // corners of the canvas
    {30, 30, std::nullopt},   // row Round(12.25) + Round(-14.29) = -2: above the source
};

TEST(RotateWorkedOut, NearestThirtyDegreesShowsTheSourcePixelsWorkedOutByHand) {
  TQVBitmap image(kW, kH, qv24RGB);
  FillCoordinates(image);
  auto check = [](int32_t w, int32_t h, auto pixelAt, const char* path) {
    ASSERT_EQ(w, 112) << path;
    ASSERT_EQ(h, 94) << path;
    for (const TWorkedPixel& p : kNearestByHand)
      EXPECT_EQ(Shown(pixelAt(p.x, p.y), At(p.x, p.y)), p.source) << path << " " << At(p.x, p.y);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        ASSERT_EQ(Shown(pixelAt(x, y), At(x, y)), NearestSource(x, y)) << path << " " << At(x, y);
  };

  ForEachSimdTier([&](TQVSimdTier) {
    TQVBitmap rotated;
    ASSERT_TRUE(QVGRotateTo(&image, &rotated, 30, kBackground));
    check(
        rotated.Width(), rotated.Height(),
        [&](int32_t x, int32_t y) {
          return static_cast<const uint8_t*>(rotated.Scanline(y)) + 3 * x;
        },
        "QVGRotateTo");
    // What the view shows while a layer is dragged round.
    TQVVirtualRotatedBitmap view(&image, 30, kBackground, false);
    check(
        view.Width(), view.Height(),
        [&](int32_t x, int32_t y) { return static_cast<const uint8_t*>(view.Scanline(y)) + 3 * x; },
        "virtual rotated bitmap");
  });

  std::vector<uint8_t*> rows;
  for (int32_t y = 0; y < kH; ++y) rows.push_back(static_cast<uint8_t*>(image.Scanline(y)));
  TQVPlaneBuffer reference;
  ASSERT_TRUE(
      QVRefNearestRotate(TQVPlane{rows.data(), kW, kH, 24}, 30, kBackgroundBytes, reference));
  check(
      reference.Width(), reference.Height(),
      [&](int32_t x, int32_t y) { return reference.Row(y) + 3 * x; }, "reference");
}

// ---------------------------------------------------------------------------------------
// Three-shear rotation with pixels moved, not mixed. At 30 degrees sin is one half and the
// second pass's shifts k sin fall on halves, where the last bit of the computed sine decides;
// 20 degrees (and -20, and 110 = a quarter turn and 20) has no such ties.
//
// The angle reduced into -45..45 by quarter turns counter-clockwise, (x, y) -> (y, W-1-x);
// then t = |tan(a / 2)|, u = |sin a| and the sizes W1 = Round(H t + W + 1), off1 =
// Round((W1 - W) u), H2full = Round(W1 u + H + 1), off2 = Round((H2full - H - off1) t),
// H2 = H2full - 2 off1, W3 = Round(H2 t + W1 + 1 - 2 off2). Pass 1 moves row i right by
// Round(k t) (k = i for a > 0, H - i otherwise), pass 2 column g down by Round(k u) - off1
// (k = W1 - g for a > 0, g otherwise), pass 3 row j right by Round(k t) - off2 (k = j for
// a > 0, H2 - j otherwise). Here each destination pixel is followed back through the passes.
struct TShearPlan {
  int32_t turns = 0;
  int64_t W = 0, H = 0, W1 = 0, off1 = 0, H2 = 0, W3 = 0, off2 = 0;
  long double t = 0, u = 0;
  bool positive = false;
};

TShearPlan PlanShear(double degrees) {
  TShearPlan p;
  long double a = degrees;
  while (a > 45) a -= 90, ++p.turns;
  while (a < -45) a += 90, p.turns += 3;
  p.turns %= 4;
  p.W = (p.turns & 1) ? kH : kW;
  p.H = (p.turns & 1) ? kW : kH;
  const long double pi = 3.14159265358979323846264338327950288L;
  const long double theta = a * pi / 180;
  p.positive = theta > 0;
  p.t = std::fabs(std::tan(theta / 2));
  p.u = std::fabs(std::sin(theta));
  p.W1 = RoundAwayFromHalves(p.H * p.t + p.W + 1);
  p.off1 = RoundAwayFromHalves((p.W1 - p.W) * p.u);
  const int64_t h2full = RoundAwayFromHalves(p.W1 * p.u + p.H + 1);
  p.off2 = RoundAwayFromHalves((h2full - p.H - p.off1) * p.t);
  p.H2 = h2full - 2 * p.off1;
  p.W3 = RoundAwayFromHalves(p.H2 * p.t + p.W1 + 1 - 2 * p.off2);
  return p;
}

// A shift k * f rounded; k = 0 is exact.
int64_t Shift(int64_t k, long double f) {
  return k == 0 ? 0 : RoundAwayFromHalves(k * f);
}

TExpected ShearSource(const TShearPlan& p, int64_t x, int64_t y) {
  const int64_t g = x - (Shift(p.positive ? y : p.H2 - y, p.t) - p.off2);
  if (g < 0 || g >= p.W1) return std::nullopt;
  const int64_t m = y - (Shift(p.positive ? p.W1 - g : g, p.u) - p.off1);
  if (m < 0 || m >= p.H) return std::nullopt;
  const int64_t tx = g - Shift(p.positive ? m : p.H - m, p.t), ty = m;
  if (tx < 0 || tx >= p.W) return std::nullopt;
  // Undo the quarter turns: a turned pixel (tx, ty) came from (W - 1 - ty, tx) of the image
  // before the turn (W its width then).
  int64_t sx = tx, sy = ty, w = p.W, h = p.H;
  for (int32_t k = 0; k < p.turns; ++k) {
    const int64_t px = h - 1 - sy, py = sx;
    sx = px, sy = py;
    std::swap(w, h);
  }
  return TSource{static_cast<int32_t>(sx), static_cast<int32_t>(sy)};
}

TEST(RotateWorkedOut, ThreeShearMovesEachPixelWhereTheShearsTakeIt) {
  TQVBitmap image(kW, kH, qv24RGB);
  FillCoordinates(image);
  std::vector<uint8_t*> rows;
  for (int32_t y = 0; y < kH; ++y) rows.push_back(static_cast<uint8_t*>(image.Scanline(y)));
  for (const double angle : {20.0, -20.0, 110.0}) {
    const TShearPlan plan = PlanShear(angle);
    auto check = [&](int32_t w, int32_t h, auto pixelAt, const char* path) {
      ASSERT_EQ(w, plan.W3) << path << " at " << angle;
      ASSERT_EQ(h, plan.H2) << path << " at " << angle;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          ASSERT_EQ(Shown(pixelAt(x, y), At(x, y)), ShearSource(plan, x, y))
              << path << " at " << angle << ", " << At(x, y);
    };
    ForEachSimdTier([&](TQVSimdTier) {
      TQVBitmap rotated(&image);
      ASSERT_TRUE(_RotateEx(&rotated, angle, false, CreateRGB(1, 2, 3)));
      check(
          rotated.Width(), rotated.Height(),
          [&](int32_t x, int32_t y) {
            return static_cast<const uint8_t*>(rotated.Scanline(y)) + 3 * x;
          },
          "_RotateEx");
    });
    TQVPlaneBuffer reference;
    ASSERT_TRUE(QVRefShearRotate(TQVPlane{rows.data(), kW, kH, 24}, angle, false, kBackgroundBytes,
                                 reference));
    check(
        reference.Width(), reference.Height(),
        [&](int32_t x, int32_t y) { return reference.Row(y) + 3 * x; }, "reference");
  }
  // 20 degrees by hand: t = tan 10 = 0.17633, u = sin 20 = 0.34202; W1 = Round(51 t + 101) =
  // 110, off1 = Round(10 u) = 3, H2full = Round(110 u + 52) = 90, off2 = Round(36 t) = 6,
  // H2 = 84, W3 = Round(84 t + 111 - 12) = 114.
  const TShearPlan twenty = PlanShear(20);
  EXPECT_EQ(twenty.W1, 110);
  EXPECT_EQ(twenty.off1, 3);
  EXPECT_EQ(twenty.off2, 6);
  EXPECT_EQ(twenty.H2, 84);
  EXPECT_EQ(twenty.W3, 114);
}

// ---------------------------------------------------------------------------------------
// The 1-bit rotation's geometry, shown on 8-bit planes (its alpha companion): coefficients
// cut to four decimals, c4 = 0.866 and s4 = -0.5, so exact in thousandths here. 100 x 51
// becomes Trunc(86.6 + 25.5) x Trunc(50 + 44.166) = 112 x 94. Row y: v = y - 46.5, A =
// Trunc(49.5 - v / 2), B = Trunc(0.866 v + 25); column x: u = x - 55.5, source column
// A + Trunc(0.866 u), row B + Trunc(u / 2).
int64_t TruncThousandths(int64_t thousandths) {
  return thousandths / 1000;
}  // toward zero

TExpected CoarseSource(int32_t x, int32_t y) {
  // In thousandths of a pixel, from doubled coordinates (2u = 2x - 111, 2v = 2y - 93).
  const int64_t u2 = 2 * x - 111, v2 = 2 * y - 93;
  const int64_t a = TruncThousandths(49500 - 250 * v2);
  const int64_t b = TruncThousandths(433 * v2 + 25000);
  const int64_t sx = a + TruncThousandths(433 * u2);
  const int64_t sy = b + TruncThousandths(250 * u2);
  if (sx < 0 || sx >= kW || sy < 0 || sy >= kH) return std::nullopt;
  return TSource{static_cast<int32_t>(sx), static_cast<int32_t>(sy)};
}

TEST(RotateWorkedOut, CoarseRotationCutsItsCoefficientsToFourDecimals) {
  // Two 8-bit planes, one holding the column and one the row (uncovered: 255).
  TQVBitmap columns(kW, kH, qv8g), rowsOf(kW, kH, qv8g);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      static_cast<uint8_t*>(columns.Scanline(y))[x] = static_cast<uint8_t>(x);
      static_cast<uint8_t*>(rowsOf.Scanline(y))[x] = static_cast<uint8_t>(y);
    }
  ASSERT_TRUE(_rotate8bit(&columns, 30, 255));
  ASSERT_TRUE(_rotate8bit(&rowsOf, 30, 255));
  ASSERT_EQ(columns.Width(), 112);
  ASSERT_EQ(columns.Height(), 94);
  for (int32_t y = 0; y < 94; ++y)
    for (int32_t x = 0; x < 112; ++x) {
      const uint8_t cx = static_cast<const uint8_t*>(columns.Scanline(y))[x];
      const uint8_t cy = static_cast<const uint8_t*>(rowsOf.Scanline(y))[x];
      const TExpected shown = cx == 255 ? TExpected{} : TExpected{TSource{cx, cy}};
      ASSERT_EQ(shown, CoarseSource(x, y)) << At(x, y);
    }
  // By hand: (55, 46) has u = -0.5, v = -0.5: A = Trunc(49.75) = 49, B = Trunc(24.567) = 24,
  // column 49 + Trunc(-0.433) = 49, row 24 + Trunc(-0.25) = 24.
  EXPECT_EQ(CoarseSource(55, 46), (TExpected{TSource{49, 24}}));
}

// ---------------------------------------------------------------------------------------
// Bilinear and bicubic: 100 x 51 becomes Round(99 cos + 50 sin) x Round(99 sin + 50 cos) =
// Round(110.74) x Round(92.80) = 111 x 93, centres (49.5, 25) and (55, 46); destination
// (x, y) samples the source at sx = dx c + 49.5 - dy s, sy = dx s + 25 + dy c.
//
// Blue = column is a ramp. Bilinear interpolation gives the ramp at the point, truncated:
// Trunc(sx). The cubic convolution with a = -1 gives i + 2f - 3f^2 + 2f^3 for i = Floor(sx),
// f = sx - i (its weights sum to 1 but do not reproduce a ramp), rounded. The same holds for
// green = row along y; red stays 200.
struct TPoint2 {
  long double x, y;
};

TPoint2 QualityPoint(int32_t x, int32_t y) {
  const long double dx = x - 55.0L, dy = y - 46.0L;
  return {dx * kCos30 + 49.5L - dy * kSin30, dx * kSin30 + 25 + dy * kCos30};
}

// Sample points on a whole pixel (and cubic values on a half) are left out: there the last
// bits of the arithmetic decide (the computed sine of 30 degrees is a half plus one unit in
// the last place), and the toward-zero column of a point just below 0 is a column further on.
std::optional<int64_t> TruncClear(long double v) {
  if (std::fabs(v - std::round(v)) < 1e-9L) return std::nullopt;
  return static_cast<int64_t>(std::floor(v));
}

std::optional<int64_t> CubicOfRampClear(long double v) {
  const long double i = std::floor(v), f = v - i, value = i + 2 * f - 3 * f * f + 2 * f * f * f;
  if (std::fabs(value - std::floor(value) - 0.5L) < 1e-9L) return std::nullopt;
  return static_cast<int64_t>(std::floor(value + 0.5L));
}

TEST(RotateWorkedOut, BilinearAndBicubicSampleTheRampAtTheTurnedPoint) {
  TQVBitmap image(kW, kH, qv24RGB);
  FillCoordinates(image);
  for (const TQVAntialiasMode mode : {qvrBilinear, qvrBicubic}) {
    const bool cubic = mode == qvrBicubic;
    const int32_t reach = cubic ? 1 : 0;  // neighbours before the sample's own pixel
    ForEachSimdTier([&](TQVSimdTier) {
      TQVBitmap rotated;
      ASSERT_TRUE(QVQRotateTo(&image, &rotated, 30, kBackground, mode));
      ASSERT_EQ(rotated.Width(), 111);
      ASSERT_EQ(rotated.Height(), 93);
      int32_t inside = 0, outside = 0, undecided = 0;
      for (int32_t y = 0; y < 93; ++y)
        for (int32_t x = 0; x < 111; ++x) {
          const TPoint2 p = QualityPoint(x, y);
          const uint8_t* px = static_cast<const uint8_t*>(rotated.Scanline(y)) + 3 * x;
          const std::string where = (cubic ? "bicubic " : "bilinear ") + At(x, y);
          const long double fx = std::floor(p.x), fy = std::floor(p.y);
          if (fx - reach >= 0 && fx + 1 + reach <= kW - 1 && fy - reach >= 0 &&
              fy + 1 + reach <= kH - 1) {
            // Every neighbour the kernel reads lies inside the source.
            ++inside;
            const std::optional<int64_t> blue = cubic ? CubicOfRampClear(p.x) : TruncClear(p.x);
            const std::optional<int64_t> green = cubic ? CubicOfRampClear(p.y) : TruncClear(p.y);
            if (blue) {
              ASSERT_EQ(px[0], *blue) << where;
            }
            if (green) {
              ASSERT_EQ(px[1], *green) << where;
            }
            undecided += !blue + !green;
            ASSERT_EQ(px[2], kInside) << where;
          } else if (p.x < -4 || p.x > kW + 3 || p.y < -4 || p.y > kH + 3) {
            // Every neighbour lies beyond the one-pixel frame that repeats the edge.
            ++outside;
            ASSERT_EQ(Shown(px, where), std::nullopt) << where;
          }
        }
      EXPECT_LT(undecided, 100);
      // Most of the canvas is one or the other; the edge band between them is left to the
      // fast-equals-reference tests.
      EXPECT_GT(inside, 3500);
      EXPECT_GT(outside, 1500);
    });
  }
}

}  // namespace
