// The fast rotation kernels against the plain reference implementations, bit for bit,
// and the sizes each path produces.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "geometry/rotate_geometry.h"
#include "geometry/rotate_plane_ops.h"
#include "geometry/rotate_reference.h"
#include "geometry/rotate_shear.h"
#include "tests/geometry/rotate_plane_helpers.h"

namespace {

using qvtest::NoisePlane;
using qvtest::PlaneDifference;

const uint8_t kBackground[8] = {11, 22, 33, 44, 55, 66, 77, 88};

// Angles that exercise every branch: zero and tiny, ordinary, halves of right angles,
// near and at right angles, negative, beyond one turn.
const double kAngles[] = {0,     1e-3,    0.3, 1,    30,    45,     45.0004, 46,
                          60,    89.9995, 90,  -90,  180,   -180,   270,     -270,
                          359.999, 360,   -720.5, 123.456, -33.3, 1e6 + 0.25, -1e-3, 135};

struct TSize {
  int32_t w, h;
};
const TSize kSizes[] = {{1, 1}, {2, 1}, {1, 3}, {2, 2}, {7, 5}, {16, 9}, {33, 47}, {64, 1}};

TEST(RotateSizes, TableOfPathsFor100x50At30Degrees) {
  EXPECT_EQ(QVNearestRotatedSize(100, 50, 30), (TQVRotatedSize{112, 93}));
  EXPECT_EQ(QVShearGeometry(100, 50, 30).Size(), (TQVRotatedSize{112, 94}));
  EXPECT_EQ(QVQualityRotatedSize(100, 50, 30), (TQVRotatedSize{110, 92}));
  // Four-decimal coefficients: c4 = 0.866, s4 = -0.5.
  const TQV1bitGeometry g = QV1bitGeometry(100, 50, 30);
  EXPECT_FALSE(g.Exact);
  EXPECT_EQ(g.Width, 111);  // Trunc(86.6 + 25)
  EXPECT_EQ(g.Height, 93);  // Trunc(50 + 43.3)
}

TEST(RotateSizes, ShearReducesToThousandthsAndQuarterTurns) {
  struct TCase {
    double angle;
    int32_t turns;
    long double reduced;
  } cases[] = {
      {46, 1, -44},        {45.0004, 0, 45},  {45, 0, 45},          {90, 1, 0},
      {-90, 3, 0},         {180, 2, 0},       {270, 3, 0},          {360, 0, 0},
      {89.9995, 1, -0.001L}, {359.999, 0, -0.001L}, {-720.5, 0, -0.5L}, {1e-3, 0, 0.001L},
      {-46, 3, 44},        {1e300, 0, 0},
  };
  for (const TCase& c : cases) {
    const TQVShearGeometry g = QVShearGeometry(100, 50, c.angle);
    EXPECT_EQ(g.QuarterTurns, c.turns) << c.angle;
    EXPECT_NEAR(static_cast<double>(g.Angle), static_cast<double>(c.reduced), 1e-9) << c.angle;
    EXPECT_EQ(g.Shear, c.reduced != 0) << c.angle;
  }
}

TEST(RotateSizes, RightAnglesAreWholeMultiplesOfNinety) {
  for (double a : {0.0, 90.0, -90.0, 180.0, 270.0, -270.0, 360.0, 450.0, -720.0, 9e18})
    EXPECT_TRUE(QVIsRightAngle(a)) << a;
  for (double a : {1e-3, 45.0, 89.9995, 90.5, -0.5, std::nan(""), HUGE_VAL})
    EXPECT_FALSE(QVIsRightAngle(a)) << a;
  EXPECT_EQ(QVRightAngleQuarterTurns(90), 1);
  EXPECT_EQ(QVRightAngleQuarterTurns(-270), 1);
  EXPECT_EQ(QVRightAngleQuarterTurns(-180), 2);
  EXPECT_EQ(QVRightAngleQuarterTurns(-90), 3);
  EXPECT_EQ(QVRightAngleQuarterTurns(720), 0);
}

TEST(RotateSizes, CoarseSizeNeverVanishes) {
  // Four-decimal cosine of 89.999 degrees is 0: the product would be 0 pixels wide.
  const TQV1bitGeometry g = QV1bitGeometry(1, 1, 89.999);
  EXPECT_EQ(g.Width, 1);
  EXPECT_EQ(g.Height, 1);
}

TEST(RotateNearest, FastEqualsReferenceForEveryPixelSize) {
  for (int32_t bpp : {1, 8, 16, 24, 32, 48}) {
    for (const TSize& size : kSizes) {
      const TQVPlaneBuffer src = NoisePlane(size.w, size.h, bpp, 17 * size.w + size.h + bpp);
      for (double angle : kAngles) {
        TQVPlaneBuffer fast, ref;
        ASSERT_TRUE(QVNearestRotatePlane(src.Plane(), angle, kBackground, fast));
        ASSERT_TRUE(QVRefNearestRotate(src.Plane(), angle, kBackground, ref));
        EXPECT_EQ(PlaneDifference(fast.Plane(), ref.Plane()), "")
            << bpp << " bpp " << size.w << "x" << size.h << " at " << angle;
      }
    }
  }
}

TEST(RotateNearest, LargeImageOnThreadsEqualsReference) {
  const TQVPlaneBuffer src = NoisePlane(301, 199, 24, 5);
  for (double angle : {30.0, -77.7, 135.0, 90.0}) {
    TQVPlaneBuffer fast, ref;
    ASSERT_TRUE(QVNearestRotatePlane(src.Plane(), angle, kBackground, fast, 3));
    ASSERT_TRUE(QVRefNearestRotate(src.Plane(), angle, kBackground, ref));
    EXPECT_EQ(PlaneDifference(fast.Plane(), ref.Plane()), "") << angle;
  }
}

TEST(RotateShear, FastEqualsReference) {
  for (int32_t bpp : {8, 24}) {
    for (bool antialias : {true, false}) {
      for (const TSize& size : kSizes) {
        const TQVPlaneBuffer src = NoisePlane(size.w, size.h, bpp, 3 * size.w + size.h);
        for (double angle : kAngles) {
          TQVPlaneBuffer fast, ref;
          ASSERT_TRUE(QVShearRotatePlane(src.Plane(), angle, antialias, kBackground, fast));
          ASSERT_TRUE(QVRefShearRotate(src.Plane(), angle, antialias, kBackground, ref));
          EXPECT_EQ(PlaneDifference(fast.Plane(), ref.Plane()), "")
              << bpp << " bpp " << size.w << "x" << size.h << " at " << angle
              << (antialias ? " mixed" : " moved");
        }
      }
    }
  }
}

TEST(RotateShear, LargeImageOnThreadsEqualsReference) {
  const TQVPlaneBuffer src = NoisePlane(517, 263, 24, 9);
  for (double angle : {30.0, -12.5, 44.999, 100.0, -170.0}) {
    TQVPlaneBuffer fast, ref;
    ASSERT_TRUE(QVShearRotatePlane(src.Plane(), angle, true, kBackground, fast, 2));
    ASSERT_TRUE(QVRefShearRotate(src.Plane(), angle, true, kBackground, ref));
    EXPECT_EQ(PlaneDifference(fast.Plane(), ref.Plane()), "") << angle;
  }
}

TEST(RotateShear, VectorMixingEqualsPlainForEveryWeight) {
  std::mt19937 rng(1);
  std::vector<uint8_t> in(200), fast(197), plain(197);
  for (uint8_t& v : in) v = static_cast<uint8_t>(rng());
  // Extremes of the bytes next to each other so that the clamp is reached both ways.
  in[10] = 255, in[13] = 0, in[20] = 0, in[23] = 255;
  for (int32_t channels : {1, 3}) {
    for (int32_t a = -2048; a <= 2048; a += 1) {
      QVShearMixBytes(in.data() + 3, fast.data(), 197, channels, a);
      QVShearMixBytesPlain(in.data() + 3, plain.data(), 197, channels, a);
      ASSERT_EQ(fast, plain) << "A " << a << ", channels " << channels;
    }
  }
}

TEST(RotateCoarse, FastEqualsReference) {
  for (int32_t bpp : {1, 8}) {
    for (uint8_t background : {uint8_t{0}, uint8_t{1}, uint8_t{200}}) {
      if (bpp == 1 && background > 1) continue;
      for (const TSize& size : kSizes) {
        const TQVPlaneBuffer src = NoisePlane(size.w, size.h, bpp, size.w * 7 + size.h);
        for (double angle : kAngles) {
          TQVPlaneBuffer fast, ref;
          ASSERT_TRUE(QVCoarseRotatePlane(src.Plane(), angle, background, fast));
          ASSERT_TRUE(QVRefCoarseRotate(src.Plane(), angle, background, ref));
          EXPECT_EQ(PlaneDifference(fast.Plane(), ref.Plane()), "")
              << bpp << " bpp " << size.w << "x" << size.h << " at " << angle;
        }
      }
    }
  }
}

TEST(RotateQuality, FastEqualsReference) {
  for (TQVAntialiasMode mode : {qvrBilinear, qvrBicubic}) {
    for (int32_t bpp : {8, 24}) {
      for (const TSize& size : kSizes) {
        const TQVPlaneBuffer src = NoisePlane(size.w, size.h, bpp, size.w + 5 * size.h);
        for (double angle : kAngles) {
          TQVPlaneBuffer fast, ref;
          const bool made = QVQualityRotatePlane(src.Plane(), angle, kBackground, mode, fast);
          EXPECT_EQ(made, QVRefQualityRotate(src.Plane(), angle, kBackground, mode, ref));
          if (made) {
            EXPECT_EQ(PlaneDifference(fast.Plane(), ref.Plane()), "")
                << (mode == qvrBilinear ? "bilinear " : "bicubic ") << bpp << " bpp " << size.w
                << "x" << size.h << " at " << angle;
          }
        }
      }
    }
  }
}

TEST(RotateQuality, LargeImageOnThreadsEqualsReference) {
  const TQVPlaneBuffer src = NoisePlane(257, 181, 24, 21);
  for (TQVAntialiasMode mode : {qvrBilinear, qvrBicubic}) {
    for (double angle : {30.0, -61.0, 1e-3, 179.5}) {
      TQVPlaneBuffer fast, ref;
      ASSERT_TRUE(QVQualityRotatePlane(src.Plane(), angle, kBackground, mode, fast, 2));
      ASSERT_TRUE(QVRefQualityRotate(src.Plane(), angle, kBackground, mode, ref));
      EXPECT_EQ(PlaneDifference(fast.Plane(), ref.Plane()), "") << angle;
    }
  }
}

TEST(RotateKernels, BadAnglesAndEmptySourcesProduceNothing) {
  const TQVPlaneBuffer src = NoisePlane(4, 4, 24, 1);
  TQVPlaneBuffer out;
  for (double angle : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    EXPECT_FALSE(QVNearestRotatePlane(src.Plane(), angle, kBackground, out));
    EXPECT_FALSE(QVShearRotatePlane(src.Plane(), angle, true, kBackground, out));
    EXPECT_FALSE(QVCoarseRotatePlane(src.Plane(), angle, 0, out));
    EXPECT_FALSE(QVQualityRotatePlane(src.Plane(), angle, kBackground, qvrBicubic, out));
  }
  const TQVPlane empty{};
  EXPECT_FALSE(QVNearestRotatePlane(empty, 30, kBackground, out));
  EXPECT_FALSE(QVShearRotatePlane(empty, 30, true, kBackground, out));
  EXPECT_TRUE(out.IsEmpty());
}

}  // namespace
