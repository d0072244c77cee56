// Horizontal differencing undone sixteen bytes at a time for rows of 1, 3 or 4 interleaved
// 8-bit channels: within a block the running sums come from three or four shifted additions
// (each byte gains the byte one, two, four, eight pixels before it), and the last pixel of a
// block carries into the next. The bytes are those of the plain loop.
#include <cstring>

#include "io/tiff/tiff_samples.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

#define QV_SSSE3 __attribute__((target("ssse3")))

const bool kHasSsse3 = __builtin_cpu_supports("ssse3");

// The running sums of the pixels of one block (pixel size s bytes) and the carry added.
template <int S>
QV_SSSE3 inline __m128i BlockSums(__m128i v, __m128i carry) {
  if constexpr (S == 1) {
    v = _mm_add_epi8(v, _mm_slli_si128(v, 1));
    v = _mm_add_epi8(v, _mm_slli_si128(v, 2));
    v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
    v = _mm_add_epi8(v, _mm_slli_si128(v, 8));
  } else if constexpr (S == 3) {
    v = _mm_add_epi8(v, _mm_slli_si128(v, 3));
    v = _mm_add_epi8(v, _mm_slli_si128(v, 6));
    v = _mm_add_epi8(v, _mm_slli_si128(v, 12));
  } else {
    v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
    v = _mm_add_epi8(v, _mm_slli_si128(v, 8));
  }
  return _mm_add_epi8(v, carry);
}

// The last pixel of a block of sums repeated over a whole register.
template <int S>
QV_SSSE3 inline __m128i LastPixel(__m128i v) {
  if constexpr (S == 1) return _mm_shuffle_epi8(v, _mm_set1_epi8(15));
  if constexpr (S == 3)
    return _mm_shuffle_epi8(
        v, _mm_setr_epi8(12, 13, 14, 12, 13, 14, 12, 13, 14, 12, 13, 14, 12, 13, 14, 12));
  return _mm_shuffle_epi32(v, 0xFF);
}

// Undoes the differences of the leading whole blocks of n bytes and returns how many bytes
// were done; the row holds the sums there, as stored bytes beyond.
template <int S>
QV_SSSE3 int64_t Blocks(uint8_t* row, int64_t n) {
  // Blocks of 16 bytes (15 for three channels: five pixels), each loaded before the
  // previous one is stored, because a three-channel store spills one byte into the next.
  constexpr int64_t kStep = S == 3 ? 15 : 16;
  if (n < kStep + 16) return 0;
  __m128i carry = _mm_setzero_si128();
  __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
  int64_t at = 0;
  for (; at + kStep + 16 <= n; at += kStep) {
    const __m128i v = next;
    next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at + kStep));
    const __m128i sums = BlockSums<S>(v, carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + at), sums);
    carry = LastPixel<S>(sums);
  }
  // The stored bytes of the next block go back where a spilled byte may have landed.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(row + at), next);
  // The last pixel done seeds the plain loop: its sums are in place before `at`.
  return at;
}

}  // namespace

void TIFFUndoPredictor8(uint8_t* row, int64_t width, int32_t samples) {
  const int64_t n = width * samples;
  int64_t done = 0;
  if (kHasSsse3) {
    if (samples == 1)
      done = Blocks<1>(row, n);
    else if (samples == 3)
      done = Blocks<3>(row, n);
    else if (samples == 4)
      done = Blocks<4>(row, n);
  }
  // The rest goes on from the sums already made.
  for (int64_t i = done > 0 ? done : samples; i < n; ++i)
    row[i] = static_cast<uint8_t>(row[i] + row[i - samples]);
}

#else

void TIFFUndoPredictor8(uint8_t* row, int64_t width, int32_t samples) {
  TIFFUndoPredictor8Plain(row, width, samples);
}

#endif
