/*
 * Turns decoded PCX plane lines into pixels or palette indices: three 8-bit planes into
 * interleaved blue, green, red bytes, 1-bit planes into one index a pixel, and packed 1-, 2- or
 * 4-bit lines into one index a pixel. PcxPlanesToBGR runs the AVX2 path over whole groups of 16
 * pixels when the tier allows it, then hands the rest to the plain loop from where the vector path
 * stopped.
 */
#include "io/pcx/pcx_rows.h"

#include "raster/simd_tier.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

void PcxPlanesToBGRPlain(const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                         uint8_t* out, int32_t width) {
  for (int32_t x = 0; x < width; ++x, out += 3) {
    out[0] = blue[x];
    out[1] = green[x];
    out[2] = red[x];
  }
}

void PcxBitPlanesToIndices(const uint8_t* const* planes, int count, uint8_t* indices,
                           int32_t width) {
  for (int32_t x = 0; x < width; ++x) {
    // Most significant bit first: pixel 0 takes bit 7 of byte 0, and pixel 9 takes bit 6 of byte
    // 1.
    const int shift = 7 - (x & 7);
    uint8_t index = 0;
    for (int k = 0; k < count; ++k)
      index = static_cast<uint8_t>(index | ((planes[k][x >> 3] >> shift) & 1) << k);
    indices[x] = index;
  }
}

void PcxUnpackIndices(const uint8_t* line, int bits, uint8_t* indices, int32_t width) {
  const int perByte = 8 / bits;
  const uint8_t mask = static_cast<uint8_t>((1 << bits) - 1);
  for (int32_t x = 0; x < width; ++x) {
    // With 2 bits, 4 pixels share a byte; pixel 5 is in byte 1 with shift 8 - 2 * (1 + 1) = 4.
    const int shift = 8 - bits * (x % perByte + 1);
    indices[x] = static_cast<uint8_t>((line[x / perByte] >> shift) & mask);
  }
}

#if defined(__x86_64__)

namespace {

// Shuffle masks that place sixteen bytes of one plane at their channel's positions in 48
// bytes of blue, green, red pixels (three masks per plane, one per 16 bytes of output).
struct TInterleaveMasks {
  alignas(16) int8_t m[3][3][16];  // [channel: blue, green, red][output block][byte]
  TInterleaveMasks() {
    for (int c = 0; c < 3; ++c)
      for (int block = 0; block < 3; ++block)
        for (int j = 0; j < 16; ++j) {
          const int byte = block * 16 + j;
          // Output byte 7 is 7 % 3 = 1, green, from source byte 2. A -1 makes the shuffle write
          // zero, so the three channels' shuffles can be ORed together.
          m[c][block][j] = static_cast<int8_t>(byte % 3 == c ? byte / 3 : -1);
        }
  }
};

__attribute__((target("avx2"))) int32_t PlanesToBGRVector(const uint8_t* red, const uint8_t* green,
                                                          const uint8_t* blue, uint8_t* out,
                                                          int32_t width) {
  static const TInterleaveMasks masks;
  auto mask = [&](int c, int block) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(masks.m[c][block]));
  };
  int32_t x = 0;
  // Only whole groups of 16; each writes exactly 48 bytes, none past pixel x + 15.
  for (; x + 16 <= width; x += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blue + x));
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(green + x));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(red + x));
    uint8_t* o = out + 3 * int64_t{x};
    for (int block = 0; block < 3; ++block) {
      const __m128i v = _mm_or_si128(
          _mm_or_si128(_mm_shuffle_epi8(b, mask(0, block)), _mm_shuffle_epi8(g, mask(1, block))),
          _mm_shuffle_epi8(r, mask(2, block)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * block), v);
    }
  }
  // The pixels converted; the caller converts the remaining width - x plainly.
  return x;
}

}  // namespace

void PcxPlanesToBGR(const uint8_t* red, const uint8_t* green, const uint8_t* blue, uint8_t* out,
                    int32_t width) {
  const int32_t done =
      QVSimdAllows(TQVSimdTier::Avx2) ? PlanesToBGRVector(red, green, blue, out, width) : 0;
  PcxPlanesToBGRPlain(red + done, green + done, blue + done, out + 3 * int64_t{done}, width - done);
}

#else

void PcxPlanesToBGR(const uint8_t* red, const uint8_t* green, const uint8_t* blue, uint8_t* out,
                    int32_t width) {
  PcxPlanesToBGRPlain(red, green, blue, out, width);
}

#endif
