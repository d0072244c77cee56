#include "raster/rgb_rows.h"

#include <cstring>

#include "raster/simd_tier.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

void QVRGBToBGRRowPlain(const uint8_t* in, uint8_t* out, int64_t pixels) {
  for (int64_t x = 0; x < pixels; ++x) {
    const uint8_t* p = in + 3 * x;
    uint8_t* o = out + 3 * x;
    const uint8_t r = p[0], g = p[1], b = p[2];
    o[0] = b;
    o[1] = g;
    o[2] = r;
  }
}

void QVRGBAToBGRRowPlain(const uint8_t* in, uint8_t* out, uint8_t* alpha, int64_t pixels) {
  for (int64_t x = 0; x < pixels; ++x) {
    const uint8_t* p = in + 4 * x;
    uint8_t* o = out + 3 * x;
    const uint8_t r = p[0], g = p[1], b = p[2], a = p[3];
    o[0] = b;
    o[1] = g;
    o[2] = r;
    if (alpha != nullptr) alpha[x] = a;
  }
}

#if defined(__x86_64__)

namespace {

#define QV_AVX2 __attribute__((target("avx2")))

// Blocks of eight 3-byte pixels while the 28 bytes touched stay inside the row.
int64_t Blocks24(int64_t pixels) {
  return pixels >= 10 ? ((pixels - 10) / 8 + 1) * 8 : 0;
}

// Eight 3-byte pixels (and four bytes beyond), in two 12-byte lanes of 16.
QV_AVX2 inline __m256i LoadPixels8(const uint8_t* p) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
}

QV_AVX2 int64_t RGBToBGR8(const uint8_t* in, uint8_t* out, int64_t pixels) {
  const int64_t n = Blocks24(pixels);
  const __m256i swap = _mm256_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15, 2, 1,
                                        0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
  if (n == 0) return 0;
  // Each block is loaded before the one behind it is stored: in a row turned in place the
  // stores overlap the next block's bytes, and a load waiting on them would stall.
  __m256i v = LoadPixels8(in);
  for (int64_t x = 0; x < n; x += 8) {
    const __m256i next = x + 8 < n ? LoadPixels8(in + 3 * (x + 8)) : v;
    const __m256i s = _mm256_shuffle_epi8(v, swap);
    uint8_t* o = out + 3 * x;
    // The second store overwrites the four spare bytes of the first (with the bytes read
    // there, so a row turned in place stays whole).
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12), _mm256_extracti128_si256(s, 1));
    v = next;
  }
  return n;
}

QV_AVX2 int64_t RGBAToBGR8(const uint8_t* in, uint8_t* out, uint8_t* alpha, int64_t pixels) {
  const int64_t n = Blocks24(pixels);
  const __m256i split = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 3, 7, 11, 15, 2, 1,
                                         0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 3, 7, 11, 15);
  for (int64_t x = 0; x < n; x += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * x));
    const __m256i s = _mm256_shuffle_epi8(v, split);
    uint8_t* o = out + 3 * x;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12), _mm256_extracti128_si256(s, 1));
    if (alpha != nullptr) {
      const uint32_t a0 = static_cast<uint32_t>(_mm256_extract_epi32(s, 3));
      const uint32_t a1 = static_cast<uint32_t>(_mm256_extract_epi32(s, 7));
      std::memcpy(alpha + x, &a0, 4);
      std::memcpy(alpha + x + 4, &a1, 4);
    }
  }
  return n;
}

}  // namespace

#endif

void QVRGBToBGRRow(const uint8_t* in, uint8_t* out, int64_t pixels) {
  int64_t done = 0;
#if defined(__x86_64__)
  if (QVSimdAllows(TQVSimdTier::Avx2)) done = RGBToBGR8(in, out, pixels);
#endif
  QVRGBToBGRRowPlain(in + 3 * done, out + 3 * done, pixels - done);
}

void QVRGBAToBGRRow(const uint8_t* in, uint8_t* out, uint8_t* alpha, int64_t pixels) {
  int64_t done = 0;
#if defined(__x86_64__)
  if (QVSimdAllows(TQVSimdTier::Avx2)) done = RGBAToBGR8(in, out, alpha, pixels);
#endif
  QVRGBAToBGRRowPlain(in + 4 * done, out + 3 * done, alpha != nullptr ? alpha + done : nullptr,
                      pixels - done);
}
