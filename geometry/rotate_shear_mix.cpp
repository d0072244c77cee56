/*
 * Mixes shear runs and row pairs by the fractional weight, in a portable loop and in x86-64 vector
 * forms chosen at run time. QVShearMixBytes mixes each byte with the byte `channels` earlier under
 * one weight. QVShearMixRows mixes two rows under a weight per byte. On x86-64 the byte form uses
 * AVX2 when the tier allows it and SSE2 otherwise; the row form has only an AVX2 vector form and
 * otherwise runs the plain loop. Each vector loop finishes its last bytes with the scalar
 * QVShearMix.
 */
#include "geometry/rotate_shear_mix.h"

#include "raster/simd_tier.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define QV_SHEAR_MIX_X86 1
#endif

// The vector forms rest on mix(prev, cur, A) = cur + floor(((prev - cur) * A + 2048) / 4096)
// (cur * 4096 is a multiple of 4096), and on the rounded high product of 16-bit lanes:
// mulhrs(d, 8A) = floor((d * 8A + 16384) / 32768) = floor((d * A + 2048) / 4096), exact for
// |d| <= 255 and |8A| <= 16384. The unsigned pack then clamps to 0..255.

void QVShearMixBytesPlain(const uint8_t* in, uint8_t* out, int64_t n, int32_t channels,
                          int32_t a) {
  // For i < channels this reads before `in`, which is why in[-channels..-1] must be readable.
  for (int64_t i = 0; i < n; ++i) out[i] = QVShearMix(in[i - channels], in[i], a);
}

void QVShearMixRowsPlain(const uint8_t* prev, const uint8_t* cur, const int16_t* weight8,
                         uint8_t* out, int64_t n) {
  // The weights are stored as eight times A, so dividing by 8 gives back A exactly.
  for (int64_t i = 0; i < n; ++i) out[i] = QVShearMix(prev[i], cur[i], weight8[i] / 8);
}

#ifdef QV_SHEAR_MIX_X86
namespace {

#define QV_AVX2 __attribute__((target("avx2")))

// Thirty-two mixed bytes from 16-bit lanes of cur and prev (halves 0..15 and 16..31).
QV_AVX2 inline __m256i Mix32(__m256i c0, __m256i c1, __m256i p0, __m256i p1, __m256i w0,
                             __m256i w1) {
  // The difference lies in -255..255, so the rounded high product with 8A is the rounded (d * A) /
  // 4096. For example, prev 200, cur 100 and A 2048 give d 100 and (100 * 16384 + 16384) >> 15 =
  // 50, so the result is 150, the same as the scalar formula.
  const __m256i r0 = _mm256_add_epi16(c0, _mm256_mulhrs_epi16(_mm256_sub_epi16(p0, c0), w0));
  const __m256i r1 = _mm256_add_epi16(c1, _mm256_mulhrs_epi16(_mm256_sub_epi16(p1, c1), w1));
  // The pack works within 128-bit halves: put the 64-bit quarters back in order.
  return _mm256_permute4x64_epi64(_mm256_packus_epi16(r0, r1), 0xD8);
}

QV_AVX2 inline __m256i Widen(const uint8_t* p) {
  // Sixteen bytes are zero-extended into sixteen 16-bit lanes.
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

QV_AVX2 void MixBytesAvx2(const uint8_t* in, uint8_t* out, int64_t n, int32_t channels, int32_t a) {
  // 8A fits in an int16 because A lies in -2048..2048, so 8A is at most 16384.
  const __m256i w = _mm256_set1_epi16(static_cast<int16_t>(8 * a));
  int64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i mixed = Mix32(Widen(in + i), Widen(in + i + 16), Widen(in + i - channels),
                                Widen(in + i + 16 - channels), w, w);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), mixed);
  }
  for (; i < n; ++i) out[i] = QVShearMix(in[i - channels], in[i], a);
}

QV_AVX2 void MixRowsAvx2(const uint8_t* prev, const uint8_t* cur, const int16_t* weight8,
                         uint8_t* out, int64_t n) {
  int64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight8 + i));
    const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight8 + i + 16));
    const __m256i mixed =
        Mix32(Widen(cur + i), Widen(cur + i + 16), Widen(prev + i), Widen(prev + i + 16), w0, w1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), mixed);
  }
  for (; i < n; ++i) out[i] = QVShearMix(prev[i], cur[i], weight8[i] / 8);
}

// SSE2 has no 16-bit rounded high product: 32-bit sums of interleaved (prev, cur) x (A, B).
void MixBytesSse2(const uint8_t* in, uint8_t* out, int64_t n, int32_t channels, int32_t a) {
  // Each 32-bit lane holds A in its low half and 4096 - A in its high half. The mask keeps a
  // negative A in 16-bit two's complement, so madd on (prev, cur) pairs gives prev * A + cur *
  // (4096 - A).
  const int32_t b = 4096 - a;
  const __m128i weights = _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(b) << 16) |
                                                              (static_cast<uint32_t>(a) & 0xFFFF)));
  // Adding 2048 and then shifting arithmetically by 12 reproduces the rounding of QVShearMix. The
  // 32-to-16 pack saturates, and the unsigned 16-to-8 pack clamps the result to 0..255.
  const __m128i half = _mm_set1_epi32(2048);
  const __m128i zero = _mm_setzero_si128();
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i - channels));
    const __m128i pl = _mm_unpacklo_epi8(prev, zero), ph = _mm_unpackhi_epi8(prev, zero);
    const __m128i cl = _mm_unpacklo_epi8(cur, zero), ch = _mm_unpackhi_epi8(cur, zero);
    // Interleaving the widened prev and cur lanes places each byte's prev and cur side by side as
    // one 16-bit pair for the multiply-add.
    __m128i s0 = _mm_madd_epi16(_mm_unpacklo_epi16(pl, cl), weights);
    __m128i s1 = _mm_madd_epi16(_mm_unpackhi_epi16(pl, cl), weights);
    __m128i s2 = _mm_madd_epi16(_mm_unpacklo_epi16(ph, ch), weights);
    __m128i s3 = _mm_madd_epi16(_mm_unpackhi_epi16(ph, ch), weights);
    s0 = _mm_srai_epi32(_mm_add_epi32(s0, half), 12);
    s1 = _mm_srai_epi32(_mm_add_epi32(s1, half), 12);
    s2 = _mm_srai_epi32(_mm_add_epi32(s2, half), 12);
    s3 = _mm_srai_epi32(_mm_add_epi32(s3, half), 12);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3)));
  }
  for (; i < n; ++i) out[i] = QVShearMix(in[i - channels], in[i], a);
}

}  // namespace
#endif

void QVShearMixBytes(const uint8_t* in, uint8_t* out, int64_t n, int32_t channels, int32_t a) {
#ifdef QV_SHEAR_MIX_X86
  // SSE2 belongs to the x86-64 baseline, so it needs no tier check.
  if (QVSimdAllows(TQVSimdTier::Avx2)) return MixBytesAvx2(in, out, n, channels, a);
  return MixBytesSse2(in, out, n, channels, a);
#else
  QVShearMixBytesPlain(in, out, n, channels, a);
#endif
}

void QVShearMixRows(const uint8_t* prev, const uint8_t* cur, const int16_t* weight8, uint8_t* out,
                    int64_t n) {
#ifdef QV_SHEAR_MIX_X86
  if (QVSimdAllows(TQVSimdTier::Avx2)) return MixRowsAvx2(prev, cur, weight8, out, n);
#endif
  QVShearMixRowsPlain(prev, cur, weight8, out, n);
}
