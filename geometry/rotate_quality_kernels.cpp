/*
 * Scalar loops work through a run of interior destination pixels for C channels, and dispatchers
 * pick a version for each run. The AVX-512 versions are used when the source rows share one stride
 * (job.Base set) and the CPU allows that tier. Otherwise 24-bit runs go to the AVX2 versions when
 * allowed, and everything else goes to the scalar loop. The vector versions hand their last few
 * pixels back to these scalar loops.
 */
#include "geometry/rotate_quality_kernels.h"

#include "raster/simd_tier.h"

void QVBilinearInteriorPlain(const TQVQualityInterior& job, int32_t C) {
  for (int32_t n = 0; n < job.Count; ++n) {
    const double sx = job.X[n] - job.RowS, sy = job.Y[n] + job.RowC;
    // Inside the source both are non-negative: truncation is the floor.
    const int32_t i = static_cast<int32_t>(sx), j = static_cast<int32_t>(sy);
    const double fx = sx - i, fy = sy - j;
    // No bounds checks here: the caller's interior span must keep pixels (i, j) through (i + 1, j
    // + 1) inside the source.
    const uint8_t* r0 = job.Rows[j] + static_cast<int64_t>(i) * C;
    const uint8_t* r1 = job.Rows[j + 1] + static_cast<int64_t>(i) * C;
    uint8_t* out = job.Out + static_cast<int64_t>(n) * C;
    for (int32_t k = 0; k < C; ++k) out[k] = QVBilinearValue(r0[k], r0[C + k], r1[k], r1[C + k], fx, fy);
  }
}

void QVBicubicInteriorPlain(const TQVQualityInterior& job, int32_t C) {
  for (int32_t n = 0; n < job.Count; ++n) {
    const double sx = job.X[n] - job.RowS, sy = job.Y[n] + job.RowC;
    const int32_t i = static_cast<int32_t>(sx), j = static_cast<int32_t>(sy);
    double wx[4], wy[4];
    QVCubicWeights(sx - i, wx);
    QVCubicWeights(sy - j, wy);
    uint8_t* out = job.Out + static_cast<int64_t>(n) * C;
    for (int32_t k = 0; k < C; ++k) {
      double rows[4];
      for (int32_t r = 0; r < 4; ++r) {
        // Rows j - 1 to j + 2 and columns i - 1 to i + 2; p starts at channel k of column i - 1
        // and steps C bytes to reach the same channel of the next pixel.
        const uint8_t* p = job.Rows[j - 1 + r] + static_cast<int64_t>(i - 1) * C + k;
        rows[r] = QVCubicRow(wx, p[0], p[C], p[2 * C], p[3 * C]);
      }
      out[k] = QVCubicValue(wy, rows);
    }
  }
}

#if defined(__x86_64__)
// rotate_quality_avx2.cpp
void QVBilinearInterior3Avx2(const TQVQualityInterior& job);
void QVBicubicInterior3Avx2(const TQVQualityInterior& job);
// rotate_quality_avx512.cpp
void QVBilinearInterior3Avx512(const TQVQualityInterior& job);
void QVBicubicInterior3Avx512(const TQVQualityInterior& job);
void QVBilinearInterior1Avx512(const TQVQualityInterior& job);
void QVBicubicInterior1Avx512(const TQVQualityInterior& job);
#endif

void QVBilinearInterior(const TQVQualityInterior& job, int32_t channels) {
#if defined(__x86_64__)
  if (job.Base && QVSimdAllows(TQVSimdTier::Avx512))
    return channels == 3 ? QVBilinearInterior3Avx512(job) : QVBilinearInterior1Avx512(job);
  // Without a single stride, only three-channel runs have a vector version; one-channel runs stay
  // scalar.
  if (channels == 3 && QVSimdAllows(TQVSimdTier::Avx2)) return QVBilinearInterior3Avx2(job);
#endif
  QVBilinearInteriorPlain(job, channels);
}

void QVBicubicInterior(const TQVQualityInterior& job, int32_t channels) {
#if defined(__x86_64__)
  if (job.Base && QVSimdAllows(TQVSimdTier::Avx512))
    return channels == 3 ? QVBicubicInterior3Avx512(job) : QVBicubicInterior1Avx512(job);
  if (channels == 3 && QVSimdAllows(TQVSimdTier::Avx2)) return QVBicubicInterior3Avx2(job);
#endif
  QVBicubicInteriorPlain(job, channels);
}
