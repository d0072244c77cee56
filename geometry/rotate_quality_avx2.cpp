// Vector versions of the bilinear and bicubic interior runs for 24-bit planes: four
// destination pixels per step, one per 64-bit lane, with exactly the scalar operations in
// the scalar order (no fused multiply-add), so the results are identical.
#include "geometry/rotate_quality_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstring>

namespace {

// Each function below is compiled for AVX2 on its own, so the rest of the program need not be; the
// dispatchers call them only after QVSimdAllows(TQVSimdTier::Avx2).
#define QV_AVX2 __attribute__((target("avx2")))

// Four pixels' bytes b | g << 8 | r << 16 in 32-bit lanes, stored as 12 bytes.
QV_AVX2 inline void Store4Pixels(__m128i b, __m128i g, __m128i r, uint8_t* out, bool roomFor16) {
  const __m128i px = _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(g, 8)), _mm_slli_epi32(r, 16));
  // Keeps bytes 0 to 2 of each 32-bit lane, giving twelve packed bytes; the -1 entries zero the
  // last four.
  const __m128i packed =
      _mm_shuffle_epi8(px, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
  // The 16-byte store writes four zero bytes past these pixels. n + 6 <= Count gives 3n + 16 <= 3
  // Count, so those bytes stay inside the run's output, and pixels n + 4 and n + 5 overwrite them
  // later. Example: Count 5 at n 0 takes the 8 + 4 byte path.
  if (roomFor16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
  } else {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    // Bytes 8 to 11, the fourth pixel, are stored apart from the first eight so nothing past byte
    // 12 is touched.
    const int32_t last = _mm_extract_epi32(packed, 2);
    std::memcpy(out + 8, &last, 4);
  }
}

// The byte at bit `shift` of each 32-bit lane, zero-extended, as four doubles.
QV_AVX2 inline __m256d Byte(__m128i v, int shift) {
  return _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(v, shift), _mm_set1_epi32(0xFF)));
}

// Null base and scale 1: each 64-bit lane holds an absolute address and yields the four bytes
// stored there.
QV_AVX2 inline __m128i Gather4(__m256i addresses) {
  return _mm256_i64gather_epi32(static_cast<const int*>(nullptr), addresses, 1);
}

// Fetches rows[j] for each lane's j from the pointer table, then adds that lane's byte offset;
// callers shift `rows` to reach neighbouring source rows.
QV_AVX2 inline __m256i RowAddresses(uint8_t* const* rows, __m128i j, __m256i byteOffset) {
  const __m256i rowPtr = _mm256_i32gather_epi64(reinterpret_cast<const long long*>(rows), j, 8);
  return _mm256_add_epi64(rowPtr, byteOffset);
}

// a + (b - a) * f, with the multiply and the add as two separate roundings.
QV_AVX2 inline __m256d Lerp(__m256d a, __m256d b, __m256d f) {
  return _mm256_add_pd(a, _mm256_mul_pd(_mm256_sub_pd(b, a), f));
}

}  // namespace

QV_AVX2 void QVBilinearInterior3Avx2(const TQVQualityInterior& job) {
  const __m256d rowS = _mm256_set1_pd(job.RowS), rowC = _mm256_set1_pd(job.RowC);
  const __m256i two = _mm256_set1_epi64x(2);
  int32_t n = 0;
  for (; n + 4 <= job.Count; n += 4) {
    const __m256d sx = _mm256_sub_pd(_mm256_loadu_pd(job.X + n), rowS);
    const __m256d sy = _mm256_add_pd(_mm256_loadu_pd(job.Y + n), rowC);
    // Truncation serves as the floor because interior points are non-negative, so fx and fy fall
    // in [0, 1).
    const __m128i i = _mm256_cvttpd_epi32(sx), j = _mm256_cvttpd_epi32(sy);
    const __m256d fx = _mm256_sub_pd(sx, _mm256_cvtepi32_pd(i));
    const __m256d fy = _mm256_sub_pd(sy, _mm256_cvtepi32_pd(j));
    // 3 * i built as i + i + i, then widened to 64 bits for the address sums.
    const __m256i offset = _mm256_cvtepi32_epi64(_mm_add_epi32(i, _mm_add_epi32(i, i)));
    const __m256i a0 = RowAddresses(job.Rows, j, offset);
    const __m256i a1 = RowAddresses(job.Rows + 1, j, offset);
    // [b g r b'] of the left pixel and [r b' g' r'] two bytes on, on both rows.
    const __m128i g0 = Gather4(a0), h0 = Gather4(_mm256_add_epi64(a0, two));
    const __m128i g1 = Gather4(a1), h1 = Gather4(_mm256_add_epi64(a1, two));
    __m128i channel[3];
    for (int k = 0; k < 3; ++k) {
      // Channel k of the left pixel is byte k of g0; channel k of the right pixel is byte k + 1 of
      // h0. Example k = 0: b is g0 byte 0 and b' is h0 byte 1.
      const __m256d top = Lerp(Byte(g0, 8 * k), Byte(h0, 8 * k + 8), fx);
      const __m256d bottom = Lerp(Byte(g1, 8 * k), Byte(h1, 8 * k + 8), fx);
      // Truncated, not rounded, like the scalar path.
      channel[k] = _mm256_cvttpd_epi32(Lerp(top, bottom, fy));
    }
    Store4Pixels(channel[0], channel[1], channel[2], job.Out + 3 * n, n + 6 <= job.Count);
  }
  // Fewer than four pixels left: the scalar loop finishes the run from pixel n.
  if (n < job.Count) QVBilinearInteriorPlain(QVQualityInteriorFrom(job, n, 3), 3);
}

QV_AVX2 void QVBicubicInterior3Avx2(const TQVQualityInterior& job) {
  const __m256d rowS = _mm256_set1_pd(job.RowS), rowC = _mm256_set1_pd(job.RowC);
  const __m256d one = _mm256_set1_pd(1), two = _mm256_set1_pd(2), zero = _mm256_setzero_pd();
  const __m256d top = _mm256_set1_pd(255);
  const __m256i four = _mm256_set1_epi64x(4), eight = _mm256_set1_epi64x(8);
  // Cubic convolution weights for a = -1 at fraction f; they sum to 1. Example f = 0.5: -0.125,
  // 0.625, 0.625, -0.125.
  auto weights = [&](__m256d f, __m256d w[4]) QV_AVX2 {
    const __m256d f2 = _mm256_mul_pd(f, f), f3 = _mm256_mul_pd(f2, f);
    const __m256d omf = _mm256_sub_pd(one, f);
    w[0] = _mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd(zero, f), omf), omf);
    w[1] = _mm256_add_pd(_mm256_sub_pd(one, _mm256_mul_pd(two, f2)), f3);
    w[2] = _mm256_sub_pd(_mm256_add_pd(f, f2), f3);
    w[3] = _mm256_mul_pd(_mm256_sub_pd(zero, f2), omf);
  };
  int32_t n = 0;
  for (; n + 4 <= job.Count; n += 4) {
    const __m256d sx = _mm256_sub_pd(_mm256_loadu_pd(job.X + n), rowS);
    const __m256d sy = _mm256_add_pd(_mm256_loadu_pd(job.Y + n), rowC);
    const __m128i i = _mm256_cvttpd_epi32(sx), j = _mm256_cvttpd_epi32(sy);
    __m256d wx[4], wy[4];
    weights(_mm256_sub_pd(sx, _mm256_cvtepi32_pd(i)), wx);
    weights(_mm256_sub_pd(sy, _mm256_cvtepi32_pd(j)), wy);
    // Byte offset of column i - 1.
    const __m128i im1 = _mm_sub_epi32(i, _mm_set1_epi32(1));
    const __m256i offset = _mm256_cvtepi32_epi64(_mm_add_epi32(im1, _mm_add_epi32(im1, im1)));
    __m256d total[3];
    for (int r = 0; r < 4; ++r) {
      // r = 0..3 reads source rows j - 1 to j + 2.
      const __m256i a = RowAddresses(job.Rows + (r - 1), j, offset);
      // Twelve bytes: [b0 g0 r0 b1] [g1 r1 b2 g2] [r2 b3 g3 r3].
      const __m128i q0 = Gather4(a), q1 = Gather4(_mm256_add_epi64(a, four));
      const __m128i q2 = Gather4(_mm256_add_epi64(a, eight));
      // p[k][c] is channel k of pixel c, which is byte 3c + k of the twelve. Example k = 0, c = 2:
      // byte 6 is q1 shifted by 16.
      const __m256d p[3][4] = {
          {Byte(q0, 0), Byte(q0, 24), Byte(q1, 16), Byte(q2, 8)},
          {Byte(q0, 8), Byte(q1, 0), Byte(q1, 24), Byte(q2, 16)},
          {Byte(q0, 16), Byte(q1, 8), Byte(q2, 0), Byte(q2, 24)},
      };
      for (int k = 0; k < 3; ++k) {
        __m256d row = _mm256_mul_pd(wx[0], p[k][0]);
        row = _mm256_add_pd(row, _mm256_mul_pd(wx[1], p[k][1]));
        row = _mm256_add_pd(row, _mm256_mul_pd(wx[2], p[k][2]));
        row = _mm256_add_pd(row, _mm256_mul_pd(wx[3], p[k][3]));
        const __m256d weighted = _mm256_mul_pd(wy[r], row);
        // Rows are weighted by wy and summed in order r = 0..3; the first row assigns the total
        // instead of being added to zero.
        total[k] = r == 0 ? weighted : _mm256_add_pd(total[k], weighted);
      }
    }
    __m128i channel[3];
    for (int k = 0; k < 3; ++k) {
      // Negative weights can overshoot. A row of 0, 255, 255, 0 at f = 0.5 on all four rows gives
      // 318.75, which rounds half to even to 319 and is clamped to 255.
      const __m256d v = _mm256_round_pd(total[k], _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
      channel[k] = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(v, zero), top));
    }
    Store4Pixels(channel[0], channel[1], channel[2], job.Out + 3 * n, n + 6 <= job.Count);
  }
  // The remaining pixels go through the scalar loop from pixel n.
  if (n < job.Count) QVBicubicInteriorPlain(QVQualityInteriorFrom(job, n, 3), 3);
}

#endif
