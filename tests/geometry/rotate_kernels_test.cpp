// The fast rotation kernels against the plain reference implementations, bit for bit, under
// every SIMD tier this processor has, and the sizes each path produces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <limits>
#include <random>

#include <sys/mman.h>
#include <unistd.h>

#include "geometry/rotate_geometry.h"
#include "geometry/rotate_nearest.h"
#include "geometry/rotate_nearest_tile.h"
#include "geometry/rotate_plane_ops.h"
#include "geometry/rotate_reference.h"
#include "geometry/rotate_shear.h"
#include "geometry/rotate_span.h"
#include "tests/geometry/rotate_plane_helpers.h"
#include "tests/support/simd_tiers.h"

namespace {

using qvtest::ForEachSimdTier;
using qvtest::NoisePlane;
using qvtest::PlaneDifference;

// Checks each fast rotation entry point (nearest, shear, coarse, quality) against its reference
// counterpart over pixel sizes, source sizes and the angle table, and pins the output sizes and
// angle reductions the paths compute. Most tests compute one reference result, then rerun the fast
// call inside ForEachSimdTier so every tier is compared with that same result. The tier argument
// passed to the callback is ignored. Guard pages around the source and sentinel-filled tails on
// the outputs catch reads outside the source and writes past the pixels asked for. kBackground has
// eight distinct bytes, enough for the widest pixel tested (48 bits), so a background written with
// the wrong channel offset shows up.
const uint8_t kBackground[8] = {11, 22, 33, 44, 55, 66, 77, 88};

// Angles that exercise every branch: zero and tiny, ordinary, halves of right angles,
// near and at right angles, negative, beyond one turn.
const double kAngles[] = {0,     1e-3,    0.3, 1,    30,    45,     45.0004, 46,
                          60,    89.9995, 90,  -90,  180,   -180,   270,     -270,
                          359.999, 360,   -720.5, 123.456, -33.3, 1e6 + 0.25, -1e-3, 135};

// Width and height of a noise source.
struct TSize {
  int32_t w, h;
};
// One pixel, a single row, a single column and odd sizes, so each kernel reaches its edge and tail
// cases at small scale.
const TSize kSizes[] = {{1, 1}, {2, 1}, {1, 3}, {2, 2}, {7, 5}, {16, 9}, {33, 47}, {64, 1}};

// One fixed case gives four different sizes, so the sizing functions are not interchangeable and a
// test must use the one matching its path.
TEST(RotateSizes, TableOfPathsFor100x50At30Degrees) {
  EXPECT_EQ(QVNearestRotatedSize(100, 50, 30), (TQVRotatedSize{112, 93}));
  EXPECT_EQ(QVShearGeometry(100, 50, 30).Size(), (TQVRotatedSize{112, 94}));
  EXPECT_EQ(QVQualityRotatedSize(100, 50, 30), (TQVRotatedSize{110, 92}));
  // Four-decimal coefficients: c4 = 0.866, s4 = -0.5.
  const TQV1bitGeometry g = QV1bitGeometry(100, 50, 30);
  // Thirty degrees is not a right angle, so the coarse geometry is not marked exact.
  EXPECT_FALSE(g.Exact);
  EXPECT_EQ(g.Width, 111);  // Trunc(86.6 + 25)
  EXPECT_EQ(g.Height, 93);  // Trunc(50 + 43.3)
}

// Each angle is split into whole quarter turns and a residual that stays within plus or minus 45
// degrees. For example, 46 becomes one turn and -44 (46 - 90), and -46 becomes three turns and 44
// (314 - 270). Exactly 45 stays at zero turns, 45.0004 comes out as 45, and 89.9995 comes out as
// one turn and -0.001. A huge finite angle such as 1e300 gives no turns and no residual.
TEST(RotateSizes, ShearReducesToThousandthsAndQuarterTurns) {
  struct TCase {
    double angle;
    int32_t turns;
    // Expected residual in degrees, compared within 1e-9 after conversion to double.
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
    // The shear flag must be set exactly when a residual is left over after the quarter turns.
    EXPECT_EQ(g.Shear, c.reduced != 0) << c.angle;
  }
}

// 9e18 is exactly representable and is divisible by 90, so it must count as a right angle. NaN and
// infinity must not.
TEST(RotateSizes, RightAnglesAreWholeMultiplesOfNinety) {
  for (double a : {0.0, 90.0, -90.0, 180.0, 270.0, -270.0, 360.0, 450.0, -720.0, 9e18})
    EXPECT_TRUE(QVIsRightAngle(a)) << a;
  for (double a : {1e-3, 45.0, 89.9995, 90.5, -0.5, std::nan(""), HUGE_VAL})
    EXPECT_FALSE(QVIsRightAngle(a)) << a;
  EXPECT_EQ(QVRightAngleQuarterTurns(90), 1);
  // -270 is 90 modulo 360, so it gives one quarter turn, and -90 gives three.
  EXPECT_EQ(QVRightAngleQuarterTurns(-270), 1);
  EXPECT_EQ(QVRightAngleQuarterTurns(-180), 2);
  EXPECT_EQ(QVRightAngleQuarterTurns(-90), 3);
  EXPECT_EQ(QVRightAngleQuarterTurns(720), 0);
}

TEST(RotateSizes, CoarseSizeNeverVanishes) {
  // Four-decimal cosine of 89.999 degrees is 0: the product would be 0 pixels wide.
  const TQV1bitGeometry g = QV1bitGeometry(1, 1, 89.999);
  // Both dimensions are expected to be held at a minimum of one pixel.
  EXPECT_EQ(g.Width, 1);
  EXPECT_EQ(g.Height, 1);
}

// Covers 1-bit through 48-bit pixels. The seed mixes size and pixel size, so each combination gets
// different noise.
TEST(RotateNearest, FastEqualsReferenceForEveryPixelSize) {
  for (int32_t bpp : {1, 8, 16, 24, 32, 48}) {
    for (const TSize& size : kSizes) {
      const TQVPlaneBuffer src = NoisePlane(size.w, size.h, bpp, 17 * size.w + size.h + bpp);
      for (double angle : kAngles) {
        TQVPlaneBuffer ref;
        // The reference is built once per angle, outside the tier loop, and every tier is compared
        // with it.
        ASSERT_TRUE(QVRefNearestRotate(src.Plane(), angle, kBackground, ref));
        ForEachSimdTier([&](TQVSimdTier) {
          TQVPlaneBuffer fast;
          ASSERT_TRUE(QVNearestRotatePlane(src.Plane(), angle, kBackground, fast));
          // PlaneDifference returns an empty string when the planes match and a description
          // otherwise.
          EXPECT_EQ(PlaneDifference(fast.Plane(), ref.Plane()), "")
              << bpp << " bpp " << size.w << "x" << size.h << " at " << angle;
        });
      }
    }
  }
}

// A source whose rows are packed edge to edge between two inaccessible pages: a read one
// byte before the first row or after the last one faults.
class TGuardedPlane {
 public:
  // Maps the data plus two extra pages, makes the first and last page inaccessible, and places the
  // pixel bytes so that they end right where the trailing guard page begins. Rows are packed with
  // no padding (rowBytes is w * bpp / 8). With bottomUp set, row 0 is the last row in memory, so
  // consecutive rows step backwards. Example: with 4096-byte pages and 100 bytes of data, (100 +
  // 4095) / 4096 = 1 data page plus 2 guards gives 3 pages.
  TGuardedPlane(int32_t w, int32_t h, int32_t bpp, uint32_t seed, bool bottomUp) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t rowBytes = static_cast<size_t>(w) * bpp / 8, bytes = rowBytes * h;
    fSize = ((bytes + page - 1) / page + 2) * page;
    fBlock = static_cast<uint8_t*>(mmap(nullptr, fSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(fBlock, page, PROT_NONE);
    mprotect(fBlock + fSize - page, page, PROT_NONE);
    uint8_t* data = fBlock + fSize - page - bytes;
    std::mt19937 rng(seed);
    for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(rng());
    for (int32_t y = 0; y < h; ++y) fRows.push_back(data + rowBytes * (bottomUp ? h - 1 - y : y));
    fPlane = TQVPlane{fRows.data(), w, h, bpp};
  }
  // Unmaps the whole block, guard pages included, which also invalidates every row pointer held by
  // fPlane.
  ~TGuardedPlane() { munmap(fBlock, fSize); }
  const TQVPlane& Plane() const { return fPlane; }

 private:
  uint8_t* fBlock = nullptr;
  size_t fSize = 0;
  // Row pointer table that fPlane points into. It is filled completely before fPlane is built and
  // never changes afterwards, so the pointer stays valid.
  std::vector<uint8_t*> fRows;
  TQVPlane fPlane;
};

// Bands of pixels asked at chosen columns and rows (as the renderer asks for a virtual
// rotated bitmap) equal the reference rotation, on sources read right up to their last
// byte, and nothing is written past the pixels asked for.
TEST(RotateNearest, PixelBandsEqualReferenceAndStayInBounds) {
  // Pixel sizes in bits. bottomUp defaults to false, so only the one case that sets it uses
  // reversed rows.
  struct TCase {
    int32_t w, h, bpp;
    bool bottomUp = false;
  } cases[] = {{1, 1, 8}, {3, 2, 8}, {4, 3, 8}, {1, 5, 24}, {2, 2, 24}, {130, 70, 24},
               {131, 70, 24}, {130, 71, 8}, {97, 45, 24}, {97, 45, 24, true}, {40, 30, 32},
               {40, 30, 48}, {33, 20, 16}};
  // Bytes of 0xA5 sentinel appended to each output row to detect writes past the requested pixels.
  const int32_t kGuard = 40;
  for (const TCase& c : cases) {
    const TGuardedPlane src(c.w, c.h, c.bpp, static_cast<uint32_t>(c.w * 31 + c.bpp), c.bottomUp);
    // Bytes per pixel from here on, not bits.
    const int32_t bpp = c.bpp / 8;
    for (double angle : {30.0, -12.5, 45.0, 90.0, 200.0, 1e-3}) {
      TQVPlaneBuffer ref;
      ASSERT_TRUE(QVRefNearestRotate(src.Plane(), angle, kBackground, ref));
      ForEachSimdTier([&](TQVSimdTier) {
        TQVNearestRotation rotation;
        // Prepare is called once per angle and tier, and then RenderPixels draws many bands from
        // that one prepared rotation.
        ASSERT_TRUE(rotation.Prepare(src.Plane(), angle, kBackground));
        ASSERT_EQ(rotation.Width(), ref.Width());
        // Every column once, then every third column backwards (a zoomed or mirrored table).
        std::vector<std::vector<int32_t>> columnSets(2);
        for (int32_t x = 0; x < ref.Width(); ++x) columnSets[0].push_back(x);
        // Starts at the last column and steps down by three, so the column list is descending and
        // sparse.
        for (int32_t x = ref.Width() - 1; x >= 0; x -= 3) columnSets[1].push_back(x);
        for (const std::vector<int32_t>& xs : columnSets) {
          const int32_t n = static_cast<int32_t>(xs.size());
          // Long bands, and bands shorter than the rows the tiles prefetch ahead; the row list
          // holds exactly the band's rows, so that a read past it shows under the sanitizer.
          for (const int32_t band : {37, 3})
            for (int32_t y0 = 0; y0 < ref.Height(); y0 += band) {
              // The last band is clipped to the rows left in the output.
              const int32_t rows = std::min(band, ref.Height() - y0);
              std::vector<int32_t> ys(static_cast<size_t>(rows));
              for (int32_t k = 0; k < rows; ++k)
                ys[k] = (k % 5 == 4) ? ys[k - 1] : y0 + k;  // repeats
              std::vector<std::vector<uint8_t>> out(rows,
                                                    std::vector<uint8_t>(n * bpp + kGuard, 0xA5));
              std::vector<uint8_t*> outRows;
              for (auto& r : out) outRows.push_back(r.data());
              // Output pixel i of band row k is the rotated pixel at column xs[i] and row ys[k].
              // Each pointer in outRows receives n pixels.
              rotation.RenderPixels(xs.data(), n, ys.data(), rows, outRows.data());
              for (int32_t k = 0; k < rows; ++k) {
                for (int32_t i = 0; i < n; ++i)
                  ASSERT_EQ(0,
                            std::memcmp(out[k].data() + i * bpp, ref.Row(ys[k]) + xs[i] * bpp, bpp))
                      << c.w << "x" << c.h << "x" << c.bpp << " at " << angle << ": pixel " << xs[i]
                      << ", " << ys[k];
                for (int32_t g = 0; g < kGuard; ++g)
                  ASSERT_EQ(out[k][n * bpp + g], 0xA5) << "written past the row";
              }
            }
        }
      });
    }
  }
}

// The vector tile kernel against the plain one on rows that leave the source on both sides
// and touch its last column, with and without room to write past the tile.
TEST(RotateNearest, VectorTileRowEqualsPlain) {
  // The whole test is skipped when the vector tile kernel is not available.
  if (!QVNearestTileVectorAvailable()) {
    GTEST_SKIP() << "no vector unit";
  }
  for (int32_t bpp : {1, 3}) {
    for (int32_t w : {2, 4, 5, 17, 64}) {
      // Skips combinations whose row holds fewer than four bytes, such as width 2 at one byte per
      // pixel.
      if (w * bpp < 4) continue;
      // Nine guarded rows with no padding, which matches the stride set below.
      const TGuardedPlane src(w, 9, bpp * 8, static_cast<uint32_t>(w + bpp), false);
      std::mt19937 rng(static_cast<uint32_t>(w * bpp));
      for (int32_t trial = 0; trial < 200; ++trial) {
        const int32_t count = 1 + static_cast<int32_t>(rng() % 40);
        std::vector<int32_t> x1(count), x2(count);
        for (int32_t i = 0; i < count; ++i) {
          // Mostly inside, often on the last column, sometimes outside.
          x1[i] = static_cast<int32_t>(rng() % 4 == 0 ? w - 1 : rng() % (w + 4)) - 2;
          // x2 ends up between -2 and 10, while the source has rows 0 to 8.
          x2[i] = static_cast<int32_t>(rng() % 13) - 2;
        }
        TQVNearestTileRow job;
        job.rows = src.Plane().Rows;
        job.base = job.rows[0];
        job.stride = w * bpp;
        job.width = w;
        job.height = 9;
        job.bytesPerPixel = bpp;
        job.background = kBackground;
        job.x1 = x1.data();
        job.x2 = x2.data();
        job.count = count;
        job.r1 = -2;
        job.r2 = 2;
        // Even trials pass no slack and odd trials pass 16. Only the zero-slack trials check the
        // bytes after the output.
        job.slack = trial % 2 == 0 ? 0 : 16;
        // Both outputs start as identical 0x5A buffers with 32 spare bytes.
        std::vector<uint8_t> plain(count * bpp + 32, 0x5A), vector(plain);
        job.out = plain.data();
        QVNearestTileRowPlain(job);
        job.out = vector.data();
        QVNearestTileRowVector(job);
        // Only the count * bpp bytes produced are compared, because with slack the bytes past them
        // may differ.
        ASSERT_EQ(0, std::memcmp(plain.data(), vector.data(), count * bpp)) << "w " << w << " bpp " << bpp;
        if (job.slack == 0) {
          for (int32_t g = count * bpp; g < count * bpp + 32; ++g) ASSERT_EQ(vector[g], 0x5A);
        }
      }
    }
  }
}

// The trailing argument 3 is passed to the fast call only. The result must still match the single
// reference.
TEST(RotateNearest, LargeImageOnThreadsEqualsReference) {
  const TQVPlaneBuffer src = NoisePlane(301, 199, 24, 5);
  for (double angle : {30.0, -77.7, 135.0, 90.0}) {
    TQVPlaneBuffer ref;
    ASSERT_TRUE(QVRefNearestRotate(src.Plane(), angle, kBackground, ref));
    ForEachSimdTier([&](TQVSimdTier) {
      TQVPlaneBuffer fast;
      ASSERT_TRUE(QVNearestRotatePlane(src.Plane(), angle, kBackground, fast, 3));
      EXPECT_EQ(PlaneDifference(fast.Plane(), ref.Plane()), "") << angle;
    });
  }
}

// Checks both the mixed (antialiased) and moved variants at 8 and 24 bits against the reference.
TEST(RotateShear, FastEqualsReference) {
  for (int32_t bpp : {8, 24}) {
    for (bool antialias : {true, false}) {
      for (const TSize& size : kSizes) {
        const TQVPlaneBuffer src = NoisePlane(size.w, size.h, bpp, 3 * size.w + size.h);
        for (double angle : kAngles) {
          TQVPlaneBuffer ref;
          ASSERT_TRUE(QVRefShearRotate(src.Plane(), angle, antialias, kBackground, ref));
          ForEachSimdTier([&](TQVSimdTier) {
            TQVPlaneBuffer fast;
            ASSERT_TRUE(QVShearRotatePlane(src.Plane(), angle, antialias, kBackground, fast));
            EXPECT_EQ(PlaneDifference(fast.Plane(), ref.Plane()), "")
                << bpp << " bpp " << size.w << "x" << size.h << " at " << angle
                << (antialias ? " mixed" : " moved");
          });
        }
      }
    }
  }
}

// Wide enough for several column strips of the second pass and tall enough for many bands.
TEST(RotateShear, LargeImageOnThreadsEqualsReference) {
  // The trailing argument 2 is passed to the fast call. 44.999 lies just below half a right angle,
  // while 100 and -170 need quarter turns plus a residual.
  for (int32_t bpp : {8, 24}) {
    const TQVPlaneBuffer src = NoisePlane(1117, 263, bpp, 9);
    for (bool antialias : {true, false}) {
      for (double angle : {30.0, -12.5, 44.999, 100.0, -170.0}) {
        TQVPlaneBuffer ref;
        ASSERT_TRUE(QVRefShearRotate(src.Plane(), angle, antialias, kBackground, ref));
        ForEachSimdTier([&](TQVSimdTier) {
          TQVPlaneBuffer fast;
          ASSERT_TRUE(QVShearRotatePlane(src.Plane(), angle, antialias, kBackground, fast, 2));
          EXPECT_EQ(PlaneDifference(fast.Plane(), ref.Plane()), "")
              << bpp << " bpp at " << angle << (antialias ? " mixed" : " moved");
        });
      }
    }
  }
}

// Checks the vector mixing kernels against the plain ones for every weight from -2048 to 2048, on
// both 1-channel and 3-channel data.
TEST(RotateShear, VectorMixingEqualsPlainForEveryWeight) {
  std::mt19937 rng(1);
  // The input starts three bytes into a 200-byte buffer, and the output is 197 bytes.
  std::vector<uint8_t> in(200), fast(197), plain(197);
  for (uint8_t& v : in) v = static_cast<uint8_t>(rng());
  // Extremes of the bytes next to each other so that the clamp is reached both ways.
  in[10] = 255, in[13] = 0, in[20] = 0, in[23] = 255;
  ForEachSimdTier([&](TQVSimdTier) {
    for (int32_t channels : {1, 3}) {
      for (int32_t a = -2048; a <= 2048; a += 1) {
        QVShearMixBytes(in.data() + 3, fast.data(), 197, channels, a);
        QVShearMixBytesPlain(in.data() + 3, plain.data(), 197, channels, a);
        ASSERT_EQ(fast, plain) << "A " << a << ", channels " << channels;
      }
    }
  });
  // Two rows with a weight per byte: every weight against every difference of bytes.
  std::vector<uint8_t> prev(4097 * 8), cur(4097 * 8);
  std::vector<int16_t> weight8(4097 * 8);
  for (size_t i = 0; i < prev.size(); ++i) {
    prev[i] = static_cast<uint8_t>(rng());
    // In each group of eight, bytes 0 and 1 of cur are 0 and 255, and prev holds the complement
    // (255 and 0). These give the largest differences in both directions.
    cur[i] = static_cast<uint8_t>(i % 8 < 2 ? 255 * (i % 2) : rng());
    if (i % 8 < 2) prev[i] = static_cast<uint8_t>(255 - cur[i]);
    weight8[i] = static_cast<int16_t>(8 * (static_cast<int32_t>(i / 8) - 2048));
  }
  std::vector<uint8_t> rowsPlain(prev.size());
  // An odd length leaves a tail for the scalar end of the vector loop.
  QVShearMixRowsPlain(prev.data(), cur.data(), weight8.data(), rowsPlain.data(), prev.size() - 5);
  ForEachSimdTier([&](TQVSimdTier) {
    std::vector<uint8_t> rowsFast(prev.size());
    QVShearMixRows(prev.data(), cur.data(), weight8.data(), rowsFast.data(), prev.size() - 5);
    EXPECT_EQ(rowsFast, rowsPlain);
  });
  EXPECT_EQ(QVShearMix(0, 255, -2048), 255);   // extrapolated beyond 255, clamped
  EXPECT_EQ(QVShearMix(255, 0, -2048), 0);     // and below 0
  EXPECT_EQ(QVShearMix(10, 20, 2048), 15);     // halfway, halves rounded up
}

// There is no tier loop here: the fast coarse call runs once. The background is a single byte
// value rather than a pixel pattern.
TEST(RotateCoarse, FastEqualsReference) {
  for (int32_t bpp : {1, 8}) {
    for (uint8_t background : {uint8_t{0}, uint8_t{1}, uint8_t{200}}) {
      // A 1-bit plane is only tried with the backgrounds 0 and 1.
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

// The reference may decline to produce a result. The fast path must decline in exactly the same
// cases, and pixels are compared only when a result was made.
TEST(RotateQuality, FastEqualsReference) {
  for (TQVAntialiasMode mode : {qvrBilinear, qvrBicubic}) {
    for (int32_t bpp : {8, 24}) {
      for (const TSize& size : kSizes) {
        const TQVPlaneBuffer src = NoisePlane(size.w, size.h, bpp, size.w + 5 * size.h);
        for (double angle : kAngles) {
          TQVPlaneBuffer ref;
          const bool madeRef = QVRefQualityRotate(src.Plane(), angle, kBackground, mode, ref);
          ForEachSimdTier([&](TQVSimdTier) {
            TQVPlaneBuffer fast;
            const bool made = QVQualityRotatePlane(src.Plane(), angle, kBackground, mode, fast);
            EXPECT_EQ(made, madeRef);
            if (made) {
              EXPECT_EQ(PlaneDifference(fast.Plane(), ref.Plane()), "")
                  << (mode == qvrBilinear ? "bilinear " : "bicubic ") << bpp << " bpp " << size.w
                  << "x" << size.h << " at " << angle;
            }
          });
        }
      }
    }
  }
}

TEST(RotateQuality, LargeImageOnThreadsEqualsReference) {
  for (int32_t bpp : {8, 24}) {
    const TQVPlaneBuffer src = NoisePlane(257, 181, bpp, 21);
    for (TQVAntialiasMode mode : {qvrBilinear, qvrBicubic}) {
      for (double angle : {30.0, -61.0, 1e-3, 179.5}) {
        TQVPlaneBuffer ref;
        ASSERT_TRUE(QVRefQualityRotate(src.Plane(), angle, kBackground, mode, ref));
        ForEachSimdTier([&](TQVSimdTier) {
          TQVPlaneBuffer fast;
          // The trailing argument 2 is passed to the fast call, on a source with odd dimensions.
          ASSERT_TRUE(QVQualityRotatePlane(src.Plane(), angle, kBackground, mode, fast, 2));
          EXPECT_EQ(PlaneDifference(fast.Plane(), ref.Plane()), "") << bpp << " bpp at " << angle;
        });
      }
    }
  }
}

// The same pixels behind row tables of other layouts: rows bottom-up (one negative stride)
// and rows in no order (no stride at all), which take other kernel paths.
TEST(RotateQuality, RowLayoutsGiveTheSameResult) {
  const TQVPlaneBuffer src = NoisePlane(211, 173, 24, 33);
  std::vector<uint8_t*> bottomUp(173), scattered(173);
  // Copies of the rows stored in reverse order, and rows picked from a buffer out of order.
  TQVPlaneBuffer reversed = NoisePlane(211, 173, 24, 0), shuffled = NoisePlane(211, 173, 24, 0);
  for (int32_t y = 0; y < 173; ++y) {
    bottomUp[y] = reversed.Row(172 - y);
    // 173 is prime and 37 is not a multiple of it, so (y * 37) % 173 visits each buffer row
    // exactly once.
    scattered[y] = shuffled.Row((y * 37) % 173);
    // One row at 24 bits is 3 * 211 bytes.
    std::memcpy(bottomUp[y], src.Row(y), 3 * 211);
    std::memcpy(scattered[y], src.Row(y), 3 * 211);
  }
  // Each row table is borrowed by a plane describing the same pixels as src.
  for (uint8_t* const* rows : {bottomUp.data(), scattered.data()}) {
    const TQVPlane plane{rows, 211, 173, 24};
    for (TQVAntialiasMode mode : {qvrBilinear, qvrBicubic}) {
      for (double angle : {30.0, -61.0, 100.0}) {
        TQVPlaneBuffer ref;
        // The reference comes from src with its ordinary layout, so both row orders must match it.
        ASSERT_TRUE(QVRefQualityRotate(src.Plane(), angle, kBackground, mode, ref));
        ForEachSimdTier([&](TQVSimdTier) {
          TQVPlaneBuffer fast;
          ASSERT_TRUE(QVQualityRotatePlane(plane, angle, kBackground, mode, fast));
          EXPECT_EQ(PlaneDifference(fast.Plane(), ref.Plane()), "")
              << (rows == bottomUp.data() ? "bottom-up " : "scattered ") << angle;
        });
      }
    }
  }
}

// Fills with a pattern of distinct bytes and with a uniform one, for pixel sizes from 1 to 8
// bytes, including a count of zero.
TEST(RotateKernels, BackgroundFillWritesWholePixelsAndNothingBeyond) {
  const uint8_t patterns[2][8] = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 9, 9, 9, 9, 9, 9, 9}};
  for (const uint8_t* pixel : patterns) {
    for (int32_t bpp : {1, 2, 3, 4, 6, 8}) {
      for (int64_t count : {0, 1, 5, 20, 21, 22, 64, 100}) {
        // Sixteen bytes of 0xEE past the pixels act as a sentinel.
        std::vector<uint8_t> out(static_cast<size_t>(count * bpp + 16), 0xEE);
        QVFillPixels(out.data(), count, pixel, bpp);
        for (int64_t i = 0; i < count * bpp; ++i)
          ASSERT_EQ(out[i], pixel[i % bpp]) << bpp << " bytes, " << count << " pixels, byte " << i;
        for (size_t i = static_cast<size_t>(count * bpp); i < out.size(); ++i)
          ASSERT_EQ(out[i], 0xEE) << bpp << " bytes, " << count << " pixels: written past the end";
      }
    }
  }
}

// NaN and both infinities are rejected by all four paths. An empty plane is tried with the nearest
// and shear paths only.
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
  // The same buffer was passed to every failed call, and it must still be empty afterwards.
  EXPECT_TRUE(out.IsEmpty());
}

}  // namespace
