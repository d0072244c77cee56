// The nearest-pixel tile row eight pixels at a time: the source offsets are computed in
// 32-bit lanes from one base and stride, and the pixels fetched with a masked gather of
// 32-bit words (lanes outside the source read nothing and take the background).
//
// A 32-bit word holds a 3-byte (or 1-byte) pixel and the bytes after it; at the end of a
// source row those bytes may lie past the storage, so there the word is read a few bytes
// earlier and shifted down instead: every read stays inside the row.
#include "geometry/rotate_nearest_tile.h"

#include "raster/simd_tier.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstring>

namespace {

#define QV_AVX2 __attribute__((target("avx2")))

// Pixels i..i+7 as 32-bit words, the pixel in the low bytes.
template <int N>
QV_AVX2 inline __m256i FetchEight(const TQVNearestTileRow& job, int32_t i, __m256i background) {
  const __m256i sx = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(job.x1 + i)),
                                      _mm256_set1_epi32(job.r1));
  const __m256i sy = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(job.x2 + i)),
                                      _mm256_set1_epi32(job.r2));
  const __m256i minus1 = _mm256_set1_epi32(-1);
  const __m256i inside = _mm256_and_si256(
      _mm256_and_si256(_mm256_cmpgt_epi32(sx, minus1), _mm256_cmpgt_epi32(_mm256_set1_epi32(job.width), sx)),
      _mm256_and_si256(_mm256_cmpgt_epi32(sy, minus1), _mm256_cmpgt_epi32(_mm256_set1_epi32(job.height), sy)));
  // Byte of the pixel within its row, and where the word is read from (at most rowBytes - 4).
  const __m256i byteX = N == 3 ? _mm256_add_epi32(sx, _mm256_add_epi32(sx, sx)) : sx;
  const __m256i readX = _mm256_min_epi32(byteX, _mm256_set1_epi32(job.width * N - 4));
  const __m256i shift = _mm256_slli_epi32(_mm256_sub_epi32(byteX, readX), 3);
  const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(sy, _mm256_set1_epi32(job.stride)), readX);
  const __m256i words = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(job.base),
                                                    offset, inside, 1);
  return _mm256_blendv_epi8(background, _mm256_srlv_epi32(words, shift), inside);
}

template <int N>
QV_AVX2 void TileRow(const TQVNearestTileRow& job) {
  uint32_t backgroundWord = 0;
  std::memcpy(&backgroundWord, job.background, N);
  const __m256i background = _mm256_set1_epi32(static_cast<int32_t>(backgroundWord));
  int32_t i = 0;
  uint8_t* out = job.out;
  for (; i + 8 <= job.count; i += 8, out += 8 * N) {
    const __m256i words = FetchEight<N>(job, i, background);
    if constexpr (N == 3) {
      // Four pixels of 3 bytes at the bottom of each 128-bit half, then the halves joined.
      const __m256i packed = _mm256_shuffle_epi8(
          words, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                  0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
      const __m256i joined = _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
      const int64_t room = static_cast<int64_t>(job.count - i - 8) * 3 + job.slack;
      if (room >= 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), joined);
      } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(joined));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(joined, 1));
      }
    } else {
      const __m256i packed = _mm256_shuffle_epi8(
          words, _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                  0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
      const __m256i joined = _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(joined));
    }
  }
  if (i < job.count) {
    TQVNearestTileRow rest = job;
    rest.x1 += i;
    rest.x2 += i;
    rest.count -= i;
    rest.out = out;
    // The plain kernel addresses rows through the table.
    QVNearestTileRowPlain(rest);
  }
}

}  // namespace

bool QVNearestTileVectorAvailable() {
  return QVSimdAllows(TQVSimdTier::Avx2);
}

void QVNearestTileRowVector(const TQVNearestTileRow& job) {
  if (job.bytesPerPixel == 3)
    TileRow<3>(job);
  else if (job.bytesPerPixel == 1)
    TileRow<1>(job);
  else
    QVNearestTileRowPlain(job);
}
#endif
