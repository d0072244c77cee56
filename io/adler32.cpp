#include "io/adler32.h"

#include <algorithm>

#include "raster/simd_tier.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kBase = 65521;
// The most bytes summed before reducing, so that the second sum stays within 32 bits.
constexpr size_t kMaxRun = 5552;

uint32_t PlainSums(uint32_t adler, const uint8_t* p, size_t n) {
  uint32_t a = adler & 0xFFFF, b = adler >> 16;
  while (n > 0) {
    const size_t run = std::min(n, kMaxRun);
    for (size_t i = 0; i < run; ++i) {
      a += p[i];
      b += a;
    }
    a %= kBase;
    b %= kBase;
    p += run;
    n -= run;
  }
  return b << 16 | a;
}

#if defined(__x86_64__)

#define QV_AVX2 __attribute__((target("avx2")))

QV_AVX2 uint64_t Sum64(__m256i v) {
  const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  return static_cast<uint64_t>(_mm_cvtsi128_si64(s)) +
         static_cast<uint64_t>(_mm_extract_epi64(s, 1));
}

// Whole blocks of 32 bytes. Within a block byte i adds (32 - i) times to the second sum;
// each block adds 32 times the first sum before it.
QV_AVX2 uint32_t BlockSums(uint32_t adler, const uint8_t*& p, size_t& n) {
  uint64_t a = adler & 0xFFFF, b = adler >> 16;
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19,
                                           18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3,
                                           2, 1);
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i zero = _mm256_setzero_si256();
  while (n >= 32) {
    const size_t blocks = std::min(n / 32, kMaxRun / 32);
    __m256i sums = zero, before = zero, weighted = zero;
    for (size_t k = 0; k < blocks; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
      before = _mm256_add_epi64(before, sums);
      sums = _mm256_add_epi64(sums, _mm256_sad_epu8(v, zero));
      weighted =
          _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
    }
    // The weighted sums are eight 32-bit lanes; widen them to add as 64-bit lanes.
    const __m256i weighted64 = _mm256_add_epi64(_mm256_and_si256(weighted, _mm256_set1_epi64x(0xFFFFFFFF)),
                                                _mm256_srli_epi64(weighted, 32));
    b = (b + a * 32 * blocks + 32 * Sum64(before) + Sum64(weighted64)) % kBase;
    a = (a + Sum64(sums)) % kBase;
    p += 32 * blocks;
    n -= 32 * blocks;
  }
  return static_cast<uint32_t>(b << 16 | a);
}

#endif

}  // namespace

uint32_t QVAdler32(uint32_t adler, const uint8_t* data, size_t size) {
#if defined(__x86_64__)
  if (size >= 64 && QVSimdAllows(TQVSimdTier::Avx2)) adler = BlockSums(adler, data, size);
#endif
  return PlainSums(adler, data, size);
}
