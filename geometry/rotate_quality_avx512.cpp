// The bilinear and bicubic interior runs for 24-bit sources whose rows lie at one stride:
// eight destination pixels per step, one per 64-bit lane, with exactly the scalar operations
// in the scalar order (no fused multiply-add), so the results are identical. Addresses are
// computed from the stride, so one gather of eight 64-bit words fetches neighbouring pixels
// of a source row for eight destination pixels.
#include "geometry/rotate_quality_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

// GCC 12 reports the undefined upper halves inside its own AVX-512 conversion and broadcast
// intrinsics.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#define QV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))

namespace {

// The rounding forms are separate instructions that the compiler never fuses into a
// multiply-add (which would round once instead of twice and change results).
QV_AVX512 inline __m512d Add(__m512d a, __m512d b) {
  return _mm512_add_round_pd(a, b, _MM_FROUND_CUR_DIRECTION);
}
QV_AVX512 inline __m512d Sub(__m512d a, __m512d b) {
  return _mm512_sub_round_pd(a, b, _MM_FROUND_CUR_DIRECTION);
}
QV_AVX512 inline __m512d Mul(__m512d a, __m512d b) {
  return _mm512_mul_round_pd(a, b, _MM_FROUND_CUR_DIRECTION);
}

QV_AVX512 inline __m512d Lerp8(__m512d a, __m512d b, __m512d f) { return Add(a, Mul(Sub(b, a), f)); }

// Byte `k` of every 32-bit lane, zero-extended, as doubles.
QV_AVX512 inline __m512d Byte8(__m256i quads, __m256i select) {
  return _mm512_cvtepi32_pd(_mm256_shuffle_epi8(quads, select));
}

QV_AVX512 inline __m256i ByteSelect(int k) {
  const char z = -1;
  const char b = static_cast<char>(k);
  return _mm256_setr_epi8(b, z, z, z, b + 4, z, z, z, b + 8, z, z, z, b + 12, z, z, z,  //
                          b, z, z, z, b + 4, z, z, z, b + 8, z, z, z, b + 12, z, z, z);
}

// Byte `k` of both 64-bit lanes of every 128-bit lane, zero-extended to 64 bits.
// (Built from 64-bit halves: GCC 12 warns of an uninitialised value inside its own
// 128-bit broadcast.)
QV_AVX512 inline __m512i QuadSelect(int k) {
  const auto half = [](int byte) {
    return static_cast<long long>(~uint64_t{0xFF} | static_cast<uint64_t>(byte & 0xFF));
  };
  const long long low = half(k), high = half(k + 8);
  return _mm512_set4_epi64(high, low, high, low);
}

}  // namespace

QV_AVX512 void QVBilinearInterior3Avx512(const TQVQualityInterior& job) {
  const __m512d rowS = _mm512_set1_pd(job.RowS), rowC = _mm512_set1_pd(job.RowC);
  const __m256i stride = _mm256_set1_epi32(job.Stride);
  // Quad at the left pixel: [b g r b'] ; two bytes on: [r b' g' r'] (never past pixel i + 1).
  const int* left0 = reinterpret_cast<const int*>(job.Base);
  const int* right0 = reinterpret_cast<const int*>(job.Base + 2);
  const int* left1 = reinterpret_cast<const int*>(job.Base + job.Stride);
  const int* right1 = reinterpret_cast<const int*>(job.Base + job.Stride + 2);
  // Channel k of the left pixel is byte k of the left quad, of the right pixel byte k + 1 of
  // the right quad.
  const __m256i leftSel[3] = {ByteSelect(0), ByteSelect(1), ByteSelect(2)};
  const __m256i rightSel[3] = {ByteSelect(1), ByteSelect(2), ByteSelect(3)};
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i compact = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  const __m512i quadSel[6] = {QuadSelect(0), QuadSelect(1), QuadSelect(2),
                              QuadSelect(3), QuadSelect(4), QuadSelect(5)};
  // Columns whose eight bytes stay within the row: i <= Width - 3.
  const __m256i lastWide = _mm256_set1_epi32(job.Width - 3);
  int32_t n = 0;
  for (; n + 8 <= job.Count; n += 8) {
    const __m512d sx = Sub(_mm512_loadu_pd(job.X + n), rowS);
    const __m512d sy = Add(_mm512_loadu_pd(job.Y + n), rowC);
    // Inside the source both are non-negative: truncation is the floor.
    const __m256i i = _mm512_cvttpd_epi32(sx), j = _mm512_cvttpd_epi32(sy);
    const __m512d fx = Sub(sx, _mm512_cvtepi32_pd(i));
    const __m512d fy = Sub(sy, _mm512_cvtepi32_pd(j));
    const __m256i offset =
        _mm256_add_epi32(_mm256_mullo_epi32(j, stride), _mm256_add_epi32(i, _mm256_add_epi32(i, i)));
    __m256i pixels = _mm256_setzero_si256();
    if (_mm256_cmpgt_epi32_mask(i, lastWide) == 0) {
      // Eight bytes from each left pixel, [b g r b' g' r' . .], both pixels in one gather.
      const __m512i q0 = _mm512_i32gather_epi64(offset, job.Base, 1);
      const __m512i q1 = _mm512_i32gather_epi64(offset, job.Base + job.Stride, 1);
      for (int k = 0; k < 3; ++k) {
        const __m512d p00 = _mm512_cvtepi64_pd(_mm512_shuffle_epi8(q0, quadSel[k]));
        const __m512d p10 = _mm512_cvtepi64_pd(_mm512_shuffle_epi8(q0, quadSel[k + 3]));
        const __m512d p01 = _mm512_cvtepi64_pd(_mm512_shuffle_epi8(q1, quadSel[k]));
        const __m512d p11 = _mm512_cvtepi64_pd(_mm512_shuffle_epi8(q1, quadSel[k + 3]));
        const __m256i value = _mm512_cvttpd_epi32(Lerp8(Lerp8(p00, p10, fx), Lerp8(p01, p11, fx), fy));
        pixels = _mm256_or_si256(pixels, _mm256_slli_epi32(value, 8 * k));
      }
    } else {
      // Near the source's right edge eight bytes would run past the row: four at a time.
      const __m256i l0 = _mm256_i32gather_epi32(left0, offset, 1);
      const __m256i r0 = _mm256_i32gather_epi32(right0, offset, 1);
      const __m256i l1 = _mm256_i32gather_epi32(left1, offset, 1);
      const __m256i r1 = _mm256_i32gather_epi32(right1, offset, 1);
      for (int k = 0; k < 3; ++k) {
        const __m512d top = Lerp8(Byte8(l0, leftSel[k]), Byte8(r0, rightSel[k]), fx);
        const __m512d bottom = Lerp8(Byte8(l1, leftSel[k]), Byte8(r1, rightSel[k]), fx);
        const __m256i value = _mm512_cvttpd_epi32(Lerp8(top, bottom, fy));
        pixels = _mm256_or_si256(pixels, _mm256_slli_epi32(value, 8 * k));
      }
    }
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(pixels, pack), compact);
    _mm256_mask_storeu_epi8(job.Out + 3 * n, 0x00FFFFFF, packed);
  }
  if (n < job.Count) QVBilinearInteriorPlain(QVQualityInteriorFrom(job, n, 3), 3);
}

// Bicubic: two gathers of eight bytes per source row ([b0 g0 r0 b1 g1 r1 . .] and, four bytes
// on, [. . b2 g2 r2 b3 g3 r3]) bring the row's four pixels for eight destination pixels, read
// no further than the fourth pixel's last byte.
QV_AVX512 void QVBicubicInterior3Avx512(const TQVQualityInterior& job) {
  const __m512d rowS = _mm512_set1_pd(job.RowS), rowC = _mm512_set1_pd(job.RowC);
  const __m512d one = _mm512_set1_pd(1), two = _mm512_set1_pd(2), zero = _mm512_setzero_pd();
  const __m512d top = _mm512_set1_pd(255);
  const __m256i stride = _mm256_set1_epi32(job.Stride);
  const __m256i oneI = _mm256_set1_epi32(1);
  const __m512i sel[8] = {QuadSelect(0), QuadSelect(1), QuadSelect(2), QuadSelect(3),
                          QuadSelect(4), QuadSelect(5), QuadSelect(6), QuadSelect(7)};
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i compact = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  // The weights of the scalar code, operation for operation.
  auto weights = [&](__m512d f, __m512d w[4]) QV_AVX512 {
    const __m512d f2 = Mul(f, f), f3 = Mul(f2, f);
    const __m512d omf = Sub(one, f);
    w[0] = Mul(Mul(Sub(zero, f), omf), omf);
    w[1] = Add(Sub(one, Mul(two, f2)), f3);
    w[2] = Sub(Add(f, f2), f3);
    w[3] = Mul(Sub(zero, f2), omf);
  };
  auto channel = [&](__m512i q, int byte) QV_AVX512 {
    return _mm512_cvtepi64_pd(_mm512_shuffle_epi8(q, sel[byte]));
  };
  int32_t n = 0;
  for (; n + 8 <= job.Count; n += 8) {
    const __m512d sx = Sub(_mm512_loadu_pd(job.X + n), rowS);
    const __m512d sy = Add(_mm512_loadu_pd(job.Y + n), rowC);
    // Inside the source (one pixel from its edges) truncation is the floor.
    const __m256i i = _mm512_cvttpd_epi32(sx), j = _mm512_cvttpd_epi32(sy);
    __m512d wx[4], wy[4];
    weights(Sub(sx, _mm512_cvtepi32_pd(i)), wx);
    weights(Sub(sy, _mm512_cvtepi32_pd(j)), wy);
    // Byte offset of pixel (i - 1, j - 1).
    const __m256i im1 = _mm256_sub_epi32(i, oneI);
    __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(j, oneI), stride),
                                      _mm256_add_epi32(im1, _mm256_add_epi32(im1, im1)));
    __m512d total[3];
    for (int r = 0; r < 4; ++r) {
      const __m512i qa = _mm512_i32gather_epi64(offset, job.Base, 1);
      const __m512i qb = _mm512_i32gather_epi64(offset, job.Base + 4, 1);
      offset = _mm256_add_epi32(offset, stride);
      for (int k = 0; k < 3; ++k) {
        __m512d row = Mul(wx[0], channel(qa, k));
        row = Add(row, Mul(wx[1], channel(qa, 3 + k)));
        row = Add(row, Mul(wx[2], channel(qb, 2 + k)));
        row = Add(row, Mul(wx[3], channel(qb, 5 + k)));
        const __m512d weighted = Mul(wy[r], row);
        total[k] = r == 0 ? weighted : Add(total[k], weighted);
      }
    }
    __m256i pixels = _mm256_setzero_si256();
    for (int k = 0; k < 3; ++k) {
      // Halves to even, then clamped.
      const __m512d v = _mm512_roundscale_pd(total[k], _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
      const __m256i value = _mm512_cvttpd_epi32(_mm512_min_pd(_mm512_max_pd(v, zero), top));
      pixels = _mm256_or_si256(pixels, _mm256_slli_epi32(value, 8 * k));
    }
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(pixels, pack), compact);
    _mm256_mask_storeu_epi8(job.Out + 3 * n, 0x00FFFFFF, packed);
  }
  if (n < job.Count) QVBicubicInteriorPlain(QVQualityInteriorFrom(job, n, 3), 3);
}

// One channel (alpha and grey planes): one 32-bit gather per source row brings the bytes
// from column i on, enough for both kernels (bicubic reads from i - 1 exactly four).
QV_AVX512 inline __m512d ByteOf(__m256i quads, int k) {
  return _mm512_cvtepi32_pd(_mm256_and_si256(_mm256_srli_epi32(quads, 8 * k), _mm256_set1_epi32(0xFF)));
}

QV_AVX512 inline void Store8Bytes(__m256i values, uint8_t* out) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_cvtepi32_epi8(values));
}

QV_AVX512 void QVBilinearInterior1Avx512(const TQVQualityInterior& job) {
  const __m512d rowS = _mm512_set1_pd(job.RowS), rowC = _mm512_set1_pd(job.RowC);
  const __m256i stride = _mm256_set1_epi32(job.Stride);
  // Columns whose four bytes stay within the row: i <= Width - 4.
  const __m256i lastWide = _mm256_set1_epi32(job.Width - 4);
  const int* row0 = reinterpret_cast<const int*>(job.Base);
  const int* row1 = reinterpret_cast<const int*>(job.Base + job.Stride);
  int32_t n = 0;
  for (; n + 8 <= job.Count; n += 8) {
    const __m512d sx = Sub(_mm512_loadu_pd(job.X + n), rowS);
    const __m512d sy = Add(_mm512_loadu_pd(job.Y + n), rowC);
    const __m256i i = _mm512_cvttpd_epi32(sx), j = _mm512_cvttpd_epi32(sy);
    if (_mm256_cmpgt_epi32_mask(i, lastWide) != 0) {
      // Next to the right edge four bytes would run past the row.
      TQVQualityInterior some = job;
      some.X += n;
      some.Y += n;
      some.Count = 8;
      some.Out += n;
      QVBilinearInteriorPlain(some, 1);
      continue;
    }
    const __m512d fx = Sub(sx, _mm512_cvtepi32_pd(i));
    const __m512d fy = Sub(sy, _mm512_cvtepi32_pd(j));
    const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(j, stride), i);
    const __m256i q0 = _mm256_i32gather_epi32(row0, offset, 1);
    const __m256i q1 = _mm256_i32gather_epi32(row1, offset, 1);
    const __m512d value =
        Lerp8(Lerp8(ByteOf(q0, 0), ByteOf(q0, 1), fx), Lerp8(ByteOf(q1, 0), ByteOf(q1, 1), fx), fy);
    Store8Bytes(_mm512_cvttpd_epi32(value), job.Out + n);
  }
  if (n < job.Count) QVBilinearInteriorPlain(QVQualityInteriorFrom(job, n, 1), 1);
}

QV_AVX512 void QVBicubicInterior1Avx512(const TQVQualityInterior& job) {
  const __m512d rowS = _mm512_set1_pd(job.RowS), rowC = _mm512_set1_pd(job.RowC);
  const __m512d one = _mm512_set1_pd(1), two = _mm512_set1_pd(2), zero = _mm512_setzero_pd();
  const __m512d top = _mm512_set1_pd(255);
  const __m256i stride = _mm256_set1_epi32(job.Stride);
  const __m256i oneI = _mm256_set1_epi32(1);
  const int* base = reinterpret_cast<const int*>(job.Base);
  auto weights = [&](__m512d f, __m512d w[4]) QV_AVX512 {
    const __m512d f2 = Mul(f, f), f3 = Mul(f2, f);
    const __m512d omf = Sub(one, f);
    w[0] = Mul(Mul(Sub(zero, f), omf), omf);
    w[1] = Add(Sub(one, Mul(two, f2)), f3);
    w[2] = Sub(Add(f, f2), f3);
    w[3] = Mul(Sub(zero, f2), omf);
  };
  int32_t n = 0;
  for (; n + 8 <= job.Count; n += 8) {
    const __m512d sx = Sub(_mm512_loadu_pd(job.X + n), rowS);
    const __m512d sy = Add(_mm512_loadu_pd(job.Y + n), rowC);
    const __m256i i = _mm512_cvttpd_epi32(sx), j = _mm512_cvttpd_epi32(sy);
    __m512d wx[4], wy[4];
    weights(Sub(sx, _mm512_cvtepi32_pd(i)), wx);
    weights(Sub(sy, _mm512_cvtepi32_pd(j)), wy);
    __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(j, oneI), stride),
                                      _mm256_sub_epi32(i, oneI));
    __m512d total = zero;
    for (int r = 0; r < 4; ++r) {
      const __m256i q = _mm256_i32gather_epi32(base, offset, 1);
      offset = _mm256_add_epi32(offset, stride);
      __m512d row = Mul(wx[0], ByteOf(q, 0));
      row = Add(row, Mul(wx[1], ByteOf(q, 1)));
      row = Add(row, Mul(wx[2], ByteOf(q, 2)));
      row = Add(row, Mul(wx[3], ByteOf(q, 3)));
      const __m512d weighted = Mul(wy[r], row);
      total = r == 0 ? weighted : Add(total, weighted);
    }
    const __m512d v = _mm512_roundscale_pd(total, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    Store8Bytes(_mm512_cvttpd_epi32(_mm512_min_pd(_mm512_max_pd(v, zero), top)), job.Out + n);
  }
  if (n < job.Count) QVBicubicInteriorPlain(QVQualityInteriorFrom(job, n, 1), 1);
}

#endif
