#include "geometry/resample_stretch.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "geometry/resample_threads.h"
#include "raster/simd_tier.h"

std::vector<int32_t> QVStretchTable(int32_t srcSize, int32_t dstSize) {
  std::vector<int32_t> table(static_cast<size_t>(dstSize > 0 ? dstSize : 0));
  const double ratio = static_cast<double>(srcSize) / dstSize;
  for (int32_t k = 0; k < dstSize; ++k)
    table[k] = Clamp(static_cast<int32_t>(Trunc(k * ratio)), 0, srcSize - 1);
  return table;
}

namespace {

template <int N>
void PlainRow(const uint8_t* s, uint8_t* d, const int32_t* cols, int32_t dstW) {
  for (int32_t x = 0; x < dstW; ++x) std::memcpy(d + x * N, s + cols[x] * N, N);
}

void RowBits(const uint8_t* s, uint8_t* d, const int32_t* cols, int32_t dstW) {
  std::memset(d, 0, static_cast<size_t>((dstW + 7) / 8));
  for (int32_t x = 0; x < dstW; ++x)
    if (s[cols[x] >> 3] & (0x80 >> (cols[x] & 7)))
      d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

size_t RowBytes(int32_t width, int32_t bitsPerPixel) {
  return bitsPerPixel == 1 ? static_cast<size_t>((width + 7) / 8)
                           : static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel / 8);
}

// Columns of the fast rows, computed once for all rows.
struct TStretchColumns {
  std::vector<int32_t> cols;
  std::vector<int32_t> offset;  // byte offset of each destination pixel's source pixel
  // Leading pixels that may be copied a word wide (3 bytes as 4, 6 as 8): the spare bytes
  // read stay inside the source row and the spare bytes written are overwritten by the next
  // pixel. Only the pixels at the right edge fall outside.
  int32_t wide = 0;
  // Source byte offsets that start a new cache line, for prefetching the next row, and how
  // many of them to have prefetched by the end of each chunk of pixels.
  std::vector<int32_t> lines, linesByChunk;
};

constexpr int32_t kChunk = 16;

TStretchColumns BuildColumns(int32_t srcW, int32_t dstW, int32_t bytesPerPixel) {
  TStretchColumns c;
  c.cols = QVStretchTable(srcW, dstW);
  c.offset.resize(c.cols.size());
  int32_t lastLine = -1;
  for (int32_t x = 0; x < dstW; ++x) {
    c.offset[x] = c.cols[x] * bytesPerPixel;
    if (x < dstW - 1 && c.cols[x] < srcW - 1) c.wide = x + 1;
    if (c.offset[x] >> 6 != lastLine) {
      lastLine = c.offset[x] >> 6;
      c.lines.push_back(c.offset[x]);
    }
  }
  for (int32_t x0 = 0; x0 < dstW; x0 += kChunk) {
    const int64_t x1 = std::min(x0 + kChunk, dstW);
    c.linesByChunk.push_back(
        static_cast<int32_t>(static_cast<int64_t>(c.lines.size()) * x1 / dstW));
  }
  return c;
}

// Copies one row, N bytes per pixel moved W bytes wide, and prefetches the lines of `next`
// (the following source row, or null) spread over the row's chunks of pixels.
template <int N, int W>
void FastRow(const uint8_t* s, uint8_t* d, const TStretchColumns& c, int32_t dstW,
             const uint8_t* next) {
  const int32_t* offset = c.offset.data();
  const int32_t* lines = c.lines.data();
  const int32_t* linesByChunk = c.linesByChunk.data();
  const int32_t wide = c.wide;
  int32_t line = 0;
  for (int32_t x0 = 0, chunk = 0; x0 < dstW; x0 += kChunk, ++chunk) {
    const int32_t x1 = std::min(x0 + kChunk, dstW);
    // Kept inline: a helper holding only prefetches may be dropped by the compiler.
    if (next != nullptr)
      for (; line < linesByChunk[chunk]; ++line) __builtin_prefetch(next + lines[line], 0, 3);
    int32_t x = x0;
    for (const int32_t xw = std::min(x1, wide); x < xw; ++x)
      std::memcpy(d + x * N, s + offset[x], W);
    for (; x < x1; ++x) std::memcpy(d + x * N, s + offset[x], N);
  }
}

bool UseGather() {
  return QVSimdAllows(TQVSimdTier::Avx512) && QVProcessorHasAvx512Vbmi();
}

// 3-byte pixels, 16 at a time: their words gathered from the source row and the spare
// bytes squeezed out by a byte permute; a masked store writes exactly 48 bytes.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void GatherRow24(
    const uint8_t* s, uint8_t* d, const TStretchColumns& c, int32_t dstW, const uint8_t* next) {
  alignas(64) static const uint8_t kSqueeze[64] = {
      0,  1,  2,  4,  5,  6,  8,  9,  10, 12, 13, 14, 16, 17, 18, 20, 21, 22, 24, 25, 26, 28,
      29, 30, 32, 33, 34, 36, 37, 38, 40, 41, 42, 44, 45, 46, 48, 49, 50, 52, 53, 54, 56, 57,
      58, 60, 61, 62, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
  const __m512i squeeze = _mm512_load_si512(kSqueeze);
  const __mmask64 store48 = (uint64_t{1} << 48) - 1;
  const int32_t* offset = c.offset.data();
  const int32_t* lines = c.lines.data();
  const int32_t* linesByChunk = c.linesByChunk.data();
  const int32_t wide = c.wide;
  int32_t line = 0;
  for (int32_t x0 = 0, chunk = 0; x0 < dstW; x0 += kChunk, ++chunk) {
    const int32_t x1 = std::min(x0 + kChunk, dstW);
    if (next != nullptr)
      for (; line < linesByChunk[chunk]; ++line) __builtin_prefetch(next + lines[line], 0, 3);
    if (x1 - x0 == kChunk && x1 <= wide) {
      const __m512i index = _mm512_loadu_si512(offset + x0);
      // Masked forms: GCC 12's plain ones start from an "undefined" register and warn.
      const __m512i words =
          _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, index, s, 1);
      _mm512_mask_storeu_epi8(d + 3 * x0, store48,
                              _mm512_maskz_permutexvar_epi8(store48, squeeze, words));
      continue;
    }
    int32_t x = x0;
    for (const int32_t xw = std::min(x1, wide); x < xw; ++x)
      std::memcpy(d + x * 3, s + offset[x], 4);
    for (; x < x1; ++x) std::memcpy(d + x * 3, s + offset[x], 3);
  }
}

void CopyRow(int32_t bitsPerPixel, const uint8_t* s, uint8_t* d, const TStretchColumns& c,
             int32_t dstW, const uint8_t* next) {
  switch (bitsPerPixel) {
    case 1:
      RowBits(s, d, c.cols.data(), dstW);
      break;
    case 8:
      FastRow<1, 1>(s, d, c, dstW, next);
      break;
    case 16:
      FastRow<2, 2>(s, d, c, dstW, next);
      break;
    case 24:
      if (UseGather())
        GatherRow24(s, d, c, dstW, next);
      else
        FastRow<3, 4>(s, d, c, dstW, next);
      break;
    case 32:
      FastRow<4, 4>(s, d, c, dstW, next);
      break;
    case 48:
      FastRow<6, 8>(s, d, c, dstW, next);
      break;
    default:
      break;
  }
}

}  // namespace

void QVStretchRows(const TQVRowsRef& src, const TQVRowsRef& dst, int32_t bitsPerPixel,
                   const TProgressEvent& onProgress, TObject* sender, int32_t threads) {
  if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0) return;
  const TStretchColumns columns = BuildColumns(src.width, dst.width, std::max(1, bitsPerPixel / 8));
  const std::vector<int32_t> rows = QVStretchTable(src.height, dst.height);
  const size_t rowBytes = RowBytes(dst.width, bitsPerPixel);
  // Progress is reported row by row in order, which one thread does; fetched rows are valid
  // only until the next fetch.
  if (onProgress || !src.Stable() || !dst.Stable()) threads = 1;
  QVShareRowBands(dst.height, threads, [&](int32_t first, int32_t end, int32_t) {
    int32_t lastPercent = -1;
    const uint8_t* previous = nullptr;
    int32_t previousSource = -1;
    for (int32_t y = first; y < end; ++y) {
      uint8_t* d = dst.Row(y);
      // Repeated source rows (enlarging) copy the row just written, when it is still there.
      if (rows[y] == previousSource && previous != nullptr && dst.Stable()) {
        std::memcpy(d, previous, rowBytes);
      } else {
        const uint8_t* s = src.Row(rows[y]);
        // The next source row this band reads, when its address is known without fetching.
        int32_t nextY = y + 1;
        while (nextY < end && rows[nextY] == rows[y]) ++nextY;
        const uint8_t* next = nextY < end && src.Stable() ? src.Row(rows[nextY]) : nullptr;
        CopyRow(bitsPerPixel, s, d, columns, dst.width, next);
      }
      previous = d;
      previousSource = rows[y];
      if (onProgress) {
        const int32_t percent = static_cast<int32_t>(Trunc(y * 100 / (dst.height + 0.5)));
        if (percent != lastPercent) {
          lastPercent = percent;
          onProgress(sender, percent);
        }
      }
    }
  });
}

void QVStretchRowsReference(const TQVRowsRef& src, const TQVRowsRef& dst, int32_t bitsPerPixel) {
  if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0) return;
  const std::vector<int32_t> cols = QVStretchTable(src.width, dst.width);
  const std::vector<int32_t> rows = QVStretchTable(src.height, dst.height);
  for (int32_t y = 0; y < dst.height; ++y) {
    const uint8_t* s = src.Row(rows[y]);
    uint8_t* d = dst.Row(y);
    switch (bitsPerPixel) {
      case 1:
        RowBits(s, d, cols.data(), dst.width);
        break;
      case 8:
        PlainRow<1>(s, d, cols.data(), dst.width);
        break;
      case 16:
        PlainRow<2>(s, d, cols.data(), dst.width);
        break;
      case 24:
        PlainRow<3>(s, d, cols.data(), dst.width);
        break;
      case 32:
        PlainRow<4>(s, d, cols.data(), dst.width);
        break;
      case 48:
        PlainRow<6>(s, d, cols.data(), dst.width);
        break;
      default:
        break;
    }
  }
}
