// Vector versions of the busiest row conversions (qv24RGB <-> qv32RGB, qv24RGB <-> qv8g).
// Each does the leading pixels of a row in blocks and says how many; the plain loops finish
// the row, so both give the same bytes. Loads never reach past the row's last pixel.
#include "raster/convert.h"
#include "raster/simd_tier.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

#define QV_AVX2 __attribute__((target("avx2")))

// n div 100 as (n * 41944) >> 22, exact for every grey sum a weighting of at most 100 can
// produce (0..25500).
constexpr int32_t kDiv100Multiplier = 41944;
constexpr int32_t kDiv100Shift = 22;
constexpr bool Div100IsExact() {
  for (int64_t n = 0; n <= 25500; ++n)
    if (((n * kDiv100Multiplier) >> kDiv100Shift) != n / 100) return false;
  return true;
}
static_assert(Div100IsExact());

// Pixels x .. x+7 of a 24-bit row, four in the low 12 bytes of each 128-bit half. Reads 28
// bytes from p.
QV_AVX2 inline __m256i LoadEight24(const uint8_t* p) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
}

// Blocks of eight 24-bit pixels while the 28 bytes read stay inside the row.
inline int32_t Blocks24(int32_t width) {
  int32_t n = 0;
  while ((int64_t{n} + 8) * 3 + 4 <= int64_t{width} * 3) n += 8;
  return n;
}

QV_AVX2 int32_t Row24To32(const uint8_t* in, uint8_t* out, int32_t width) {
  const int32_t n = Blocks24(width);
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                          0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  for (int32_t x = 0; x < n; x += 8) {
    const __m256i v = _mm256_or_si256(_mm256_shuffle_epi8(LoadEight24(in + 3 * int64_t{x}), spread), opaque);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * int64_t{x}), v);
  }
  return n;
}

QV_AVX2 int32_t Row32To24(const uint8_t* in, uint8_t* out, int32_t width) {
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  int32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * int64_t{x}));
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, pack), join);
    uint8_t* o = out + 3 * int64_t{x};
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm256_extracti128_si256(packed, 1));
  }
  return x;
}

QV_AVX2 int32_t Row8gTo24(const uint8_t* in, uint8_t* out, int32_t width) {
  const __m128i s0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i s1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i s2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  int32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    uint8_t* o = out + 3 * int64_t{x};
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(v, s0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_shuffle_epi8(v, s1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32), _mm_shuffle_epi8(v, s2));
  }
  return x;
}

QV_AVX2 int32_t Row24To8g(const uint8_t* in, uint8_t* out, int32_t width, const TQVConvertContext& c) {
  const int32_t n = Blocks24(width);
  // Blue and green as 16-bit pairs per pixel, red alone: two multiply-adds give the sum.
  const __m256i blueGreen = _mm256_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1,
                                             0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1);
  const __m256i red = _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1,
                                       2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
  const __m256i wBG = _mm256_set1_epi32((c.greenCoef << 16) | c.blueCoef);
  const __m256i wR = _mm256_set1_epi32(c.redCoef);
  const __m256i multiplier = _mm256_set1_epi32(kDiv100Multiplier);
  const __m256i gather = _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0);
  for (int32_t x = 0; x < n; x += 8) {
    const __m256i v = LoadEight24(in + 3 * int64_t{x});
    const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, blueGreen), wBG),
                                         _mm256_madd_epi16(_mm256_shuffle_epi8(v, red), wR));
    const __m256i grey = _mm256_srli_epi32(_mm256_mullo_epi32(sum, multiplier), kDiv100Shift);
    const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(grey, grey), _mm256_setzero_si256());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x),
                     _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, gather)));
  }
  return n;
}

}  // namespace

int32_t QVConvertRowVector(TQVPixelFormat from, TQVPixelFormat to, const uint8_t* in, uint8_t* out,
                           int32_t width, const TQVConvertContext& c) {
  if (!QVSimdAllows(TQVSimdTier::Avx2) || width <= 0) return 0;
  if (from == qv24RGB && to == qv32RGB) return Row24To32(in, out, width);
  if (from == qv32RGB && to == qv24RGB) return Row32To24(in, out, width);
  if (from == qv8g && to == qv24RGB && !c.stretch) return Row8gTo24(in, out, width);
  // Non-negative weights adding up to at most 100 keep every sum within the exact division.
  if (from == qv24RGB && to == qv8g && c.redCoef >= 0 && c.greenCoef >= 0 && c.blueCoef >= 0 &&
      int64_t{c.redCoef} + c.greenCoef + c.blueCoef <= 100)
    return Row24To8g(in, out, width, c);
  return 0;
}

#else

int32_t QVConvertRowVector(TQVPixelFormat, TQVPixelFormat, const uint8_t*, uint8_t*, int32_t,
                           const TQVConvertContext&) {
  return 0;
}

#endif
