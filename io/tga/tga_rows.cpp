/*
 * Turns the stored pixels of a Targa row into blue-green-red bytes and an optional alpha row, and
 * mirrors decoded rows. TgaDecodePixels switches on the form's kind. The 32-bit case goes through
 * SplitBGRA, which uses the AVX2 path for whole groups of eight pixels when the SIMD tier allows,
 * and TgaSplitBGRAPlain for what remains, so both paths must give the same bytes. TgaMirrorRow and
 * TgaMirrorBits reverse decoded 3-byte and 1-bit rows in place.
 */
#include "io/tga/tga_rows.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "raster/simd_tier.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Trunc(v / 31 * 255), the scaling of samples to their maximum that the portable maps use too.
const uint8_t kTgaFiveBits[32] = {0,   8,   16,  24,  32,  41,  49,  57,  65,  74,  82,
                                  90,  98,  106, 115, 123, 131, 139, 148, 156, 164, 172,
                                  180, 189, 197, 205, 213, 222, 230, 238, 246, 255};

// Each 4-byte pixel keeps its first three bytes; the fourth goes to alpha[x] only when alpha is
// given.
void TgaSplitBGRAPlain(const uint8_t* src, int32_t n, uint8_t* bgr, uint8_t* alpha) {
  for (int32_t x = 0; x < n; ++x, src += 4, bgr += 3) {
    bgr[0] = src[0];
    bgr[1] = src[1];
    bgr[2] = src[2];
    if (alpha != nullptr) alpha[x] = src[3];
  }
}

namespace {

#if defined(__x86_64__)
// Eight pixels a step: the colour bytes packed into 24, the alpha bytes into 8.
__attribute__((target("avx2"))) int32_t SplitBGRAVector(const uint8_t* src, int32_t n, uint8_t* bgr,
                                                        uint8_t* alpha) {
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 3, 7, 11, 15, 0, 1,
                                        2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 3, 7, 11, 15);
  // Colours of both halves side by side in the low 24 bytes, the alpha bytes in the top 8.
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  int32_t x = 0;
  // Only full groups of eight are done here; the count returned lets the plain loop take the tail,
  // so n = 21 gives 16 here and 5 there.
  for (; x + 8 <= n; x += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * int64_t{x}));
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, pack), join);
    uint8_t* o = bgr + 3 * int64_t{x};
    // The 24 colour bytes of eight pixels are written as 16 bytes and then 8 more.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(packed));
    const __m128i high = _mm256_extracti128_si256(packed, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), high);
    if (alpha != nullptr)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(alpha + x), _mm_srli_si128(high, 8));
  }
  return x;
}
#endif

void SplitBGRA(const uint8_t* src, int32_t n, uint8_t* bgr, uint8_t* alpha) {
  int32_t done = 0;
#if defined(__x86_64__)
  // The tier is checked at run time, so the AVX2 code runs only on processors it allows.
  if (QVSimdAllows(TQVSimdTier::Avx2)) done = SplitBGRAVector(src, n, bgr, alpha);
#endif
  // Source pointers advance 4 bytes a pixel and colour pointers 3; alpha advances only when given.
  TgaSplitBGRAPlain(src + 4 * int64_t{done}, n - done, bgr + 3 * int64_t{done},
                    alpha ? alpha + done : nullptr);
}

}  // namespace

void TgaDecodePixels(const TTgaPixelForm& form, const uint8_t* src, int32_t n, uint8_t* bgr,
                     uint8_t* alpha) {
  switch (form.kind) {
    case TTgaPixel::Index8:
      QVIndicesToBGR(src, bgr, n, *form.palette);
      // Alpha comes from the palette only when both a mask and per-entry alpha exist; each index
      // byte read must have an entry there.
      if (alpha != nullptr && form.paletteAlpha != nullptr)
        for (int32_t x = 0; x < n; ++x) alpha[x] = form.paletteAlpha[src[x]];
      break;
    case TTgaPixel::Colour16:
      for (int32_t x = 0; x < n; ++x, bgr += 3) {
        // Blue is bits 0 to 4, green 5 to 9 and red 10 to 14: w = 0x7C00 gives red 255 and blue
        // and green 0.
        const uint32_t w = src[2 * x] | src[2 * x + 1] << 8;
        bgr[0] = kTgaFiveBits[w & 31];
        bgr[1] = kTgaFiveBits[(w >> 5) & 31];
        bgr[2] = kTgaFiveBits[(w >> 10) & 31];
        if (alpha != nullptr && form.attributeAlpha) alpha[x] = (w & 0x8000) != 0 ? 255 : 0;
      }
      break;
    case TTgaPixel::GreyAlpha16:
      for (int32_t x = 0; x < n; ++x, bgr += 3) {
        // The grey byte is repeated into all three channels.
        bgr[0] = bgr[1] = bgr[2] = src[2 * x];
        if (alpha != nullptr) alpha[x] = src[2 * x + 1];
      }
      break;
    case TTgaPixel::Colour24:
      // Stored order is already blue, green, red, so the bytes are copied unchanged.
      std::memcpy(bgr, src, 3 * static_cast<size_t>(n));
      break;
    case TTgaPixel::Colour32:
      SplitBGRA(src, n, bgr, alpha);
      break;
  }
}

void TgaMirrorRow(uint8_t* bgr, uint8_t* alpha, int32_t width) {
  // Pairs are swapped from the ends inward; an odd width leaves the middle pixel, and widths 0 and
  // 1 change nothing.
  for (int32_t l = 0, r = width - 1; l < r; ++l, --r) {
    for (int c = 0; c < 3; ++c) std::swap(bgr[3 * int64_t{l} + c], bgr[3 * int64_t{r} + c]);
    if (alpha != nullptr) std::swap(alpha[l], alpha[r]);
  }
}

void TgaMirrorBits(uint8_t* row, int32_t width) {
  // Bits are read from a copy because writing in place would overwrite bits still to be read.
  std::vector<uint8_t> copy(row, row + (width + 7) / 8);
  for (int32_t x = 0; x < width; ++x) {
    const int32_t from = width - 1 - x;
    const bool set = (copy[static_cast<size_t>(from >> 3)] & (0x80 >> (from & 7))) != 0;
    // Only the first width bits are rewritten; padding bits of the last byte stay as they were.
    row[x >> 3] = static_cast<uint8_t>(set ? row[x >> 3] | (0x80 >> (x & 7))
                                           : row[x >> 3] & ~(0x80 >> (x & 7)));
  }
}
