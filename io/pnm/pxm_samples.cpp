/*
 * Converts binary portable-map samples to 8- or 16-bit levels through tables built from the map's
 * maximum value. PxmLevels8 and PxmLevels16 build such a table, and the mapping functions clamp
 * each sample to the table's top entry before looking it up. On x86-64, 16-bit samples with
 * maximum 65535 and an allowed AVX2 tier go through a vector loop first, and the plain loop
 * finishes the rest.
 */
#include "io/pnm/pxm_samples.h"

#include <algorithm>

#include "raster/simd_tier.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

std::vector<uint8_t> PxmLevels8(int32_t maxValue) {
  // maxValue must be at least 1, since it is the divisor; the table has maxValue + 1 entries.
  // Example: maxValue 3 gives 0, 85, 170, 255.
  std::vector<uint8_t> levels(static_cast<size_t>(maxValue) + 1);
  for (int64_t s = 0; s <= maxValue; ++s)
    levels[static_cast<size_t>(s)] = static_cast<uint8_t>(s * 255 / maxValue);
  return levels;
}

std::vector<uint16_t> PxmLevels16(int32_t maxValue) {
  std::vector<uint16_t> levels(static_cast<size_t>(maxValue) + 1);
  for (int64_t s = 0; s <= maxValue; ++s)
    levels[static_cast<size_t>(s)] = static_cast<uint16_t>(s * 65535 / maxValue);
  return levels;
}

void PxmMapSamples8(uint8_t* samples, int64_t count, const std::vector<uint8_t>& levels) {
  const int32_t top = static_cast<int32_t>(levels.size()) - 1;
  // A sample above maxValue takes the last entry, 255.
  for (int64_t i = 0; i < count; ++i) samples[i] = levels[std::min<int32_t>(samples[i], top)];
}

void PxmSamples16To8Plain(const uint8_t* in, uint8_t* out, int64_t count,
                          const std::vector<uint8_t>& levels) {
  const int32_t top = static_cast<int32_t>(levels.size()) - 1;
  for (int64_t i = 0; i < count; ++i) {
    // Big-endian pair: bytes 0x01 0x2C give 300.
    const int32_t s = in[2 * i] << 8 | in[2 * i + 1];
    out[i] = levels[std::min(s, top)];
  }
}

void PxmSamples16To16(const uint8_t* in, uint16_t* out, int64_t count, int32_t maxValue,
                      const std::vector<uint16_t>& levels) {
  // At 65535 every level equals its sample, so the table is skipped.
  if (maxValue == 65535) {
    for (int64_t i = 0; i < count; ++i)
      out[i] = static_cast<uint16_t>(in[2 * i] << 8 | in[2 * i + 1]);
    return;
  }
  for (int64_t i = 0; i < count; ++i) {
    const int32_t s = in[2 * i] << 8 | in[2 * i + 1];
    out[i] = levels[std::min(s, maxValue)];
  }
}

#if defined(__x86_64__)

namespace {

#define QV_AVX2 __attribute__((target("avx2")))

// Thirty-two samples a step: byte swap, then s div 257 as (s * 65281) >> 24, exact for
// every 16-bit s (that is Trunc(s / 65535 * 255)).
QV_AVX2 int64_t Samples16To8Vector(const uint8_t* in, uint8_t* out, int64_t count) {
  // Swaps each byte pair so that big-endian samples become native 16-bit lanes.
  const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0,
                                        3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  const __m256i magic = _mm256_set1_epi16(static_cast<int16_t>(65281));
  int64_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i a =
        _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * i)), swap);
    const __m256i b = _mm256_shuffle_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * i + 32)), swap);
    // mulhi keeps the upper 16 bits of s * 65281 and the shift by 8 completes the >> 24. For
    // example, s = 257 gives 1 and s = 65535 gives 255.
    const __m256i qa = _mm256_srli_epi16(_mm256_mulhi_epu16(a, magic), 8);
    const __m256i qb = _mm256_srli_epi16(_mm256_mulhi_epu16(b, magic), 8);
    // packus interleaves the two 128-bit halves; permute 0xD8 orders the quadwords 0, 2, 1, 3 so
    // the 32 bytes come out in sample order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(qa, qb), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packed);
  }
  // The count done is a multiple of 32; the remaining samples are left to the plain loop.
  return i;
}

}  // namespace

void PxmSamples16To8(const uint8_t* in, uint8_t* out, int64_t count, int32_t maxValue,
                     const std::vector<uint8_t>& levels) {
  const int64_t done =
      maxValue == 65535 && QVSimdAllows(TQVSimdTier::Avx2) ? Samples16To8Vector(in, out, count) : 0;
  PxmSamples16To8Plain(in + 2 * done, out + done, count - done, levels);
}

#else

// Without x86-64, every maximum value takes the plain loop.
void PxmSamples16To8(const uint8_t* in, uint8_t* out, int64_t count, int32_t,
                     const std::vector<uint8_t>& levels) {
  PxmSamples16To8Plain(in, out, count, levels);
}

#endif
