// Vector versions of the busiest TIFF row conversions: RGB to blue, green, red, and RGBA to
// blue, green, red with the alpha bytes apart. Each does the leading pixels in blocks of
// eight (never reading or writing past the row) and the plain loop finishes the row, so both
// give the same bytes.
#include <cstring>

#include "io/tiff/tiff_convert.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

#define QV_AVX2 __attribute__((target("avx2")))

const bool kHasAvx2 = __builtin_cpu_supports("avx2");

// Blocks of eight 3-byte pixels while the 28 bytes touched stay inside the row.
int32_t Blocks24(int32_t width) {
  return width >= 10 ? ((width - 10) / 8 + 1) * 8 : 0;
}

QV_AVX2 int32_t RGBToBGR8(const uint8_t* in, uint8_t* out, int32_t width) {
  const int32_t n = Blocks24(width);
  const __m256i swap = _mm256_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15, 2, 1,
                                        0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
  for (int32_t x = 0; x < n; x += 8) {
    const uint8_t* p = in + 3 * int64_t{x};
    const __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
    const __m256i s = _mm256_shuffle_epi8(v, swap);
    uint8_t* o = out + 3 * int64_t{x};
    // The second store overwrites the four spare bytes of the first.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12), _mm256_extracti128_si256(s, 1));
  }
  return n;
}

QV_AVX2 int32_t RGBAToBGR8(const uint8_t* in, uint8_t* out, uint8_t* alpha, int32_t width) {
  const int32_t n = Blocks24(width);
  const __m256i split = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 3, 7, 11, 15, 2, 1,
                                         0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 3, 7, 11, 15);
  for (int32_t x = 0; x < n; x += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * int64_t{x}));
    const __m256i s = _mm256_shuffle_epi8(v, split);
    uint8_t* o = out + 3 * int64_t{x};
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

void TIFFRGBToBGR(const uint8_t* in, uint8_t* out, int32_t width) {
  const int32_t done = kHasAvx2 ? RGBToBGR8(in, out, width) : 0;
  TIFFRGBToBGRPlain(in + 3 * int64_t{done}, out + 3 * int64_t{done}, width - done);
}

void TIFFRGBAToBGR(const uint8_t* in, uint8_t* out, uint8_t* alpha, int32_t width) {
  const int32_t done = kHasAvx2 ? RGBAToBGR8(in, out, alpha, width) : 0;
  TIFFRGBAToBGRPlain(in + 4 * int64_t{done}, out + 3 * int64_t{done},
                     alpha != nullptr ? alpha + done : nullptr, width - done);
}

#else

void TIFFRGBToBGR(const uint8_t* in, uint8_t* out, int32_t width) {
  TIFFRGBToBGRPlain(in, out, width);
}
void TIFFRGBAToBGR(const uint8_t* in, uint8_t* out, uint8_t* alpha, int32_t width) {
  TIFFRGBAToBGRPlain(in, out, alpha, width);
}

#endif
