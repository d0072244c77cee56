#include "geometry/resample_stretch.h"

#include <cstring>

std::vector<int32_t> QVStretchTable(int32_t srcSize, int32_t dstSize) {
  std::vector<int32_t> table(static_cast<size_t>(dstSize > 0 ? dstSize : 0));
  const double ratio = static_cast<double>(srcSize) / dstSize;
  for (int32_t k = 0; k < dstSize; ++k)
    table[k] = Clamp(static_cast<int32_t>(Trunc(k * ratio)), 0, srcSize - 1);
  return table;
}

namespace {

template <int N>
void StretchRow(const uint8_t* s, uint8_t* d, const int32_t* cols, int32_t dstW) {
  for (int32_t x = 0; x < dstW; ++x) std::memcpy(d + x * N, s + cols[x] * N, N);
}

void StretchRowBits(const uint8_t* s, uint8_t* d, const int32_t* cols, int32_t dstW) {
  std::memset(d, 0, static_cast<size_t>((dstW + 7) / 8));
  for (int32_t x = 0; x < dstW; ++x)
    if (s[cols[x] >> 3] & (0x80 >> (cols[x] & 7))) d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

}  // namespace

void QVStretchRows(const TQVRowsRef& src, const TQVRowsRef& dst, int32_t bitsPerPixel,
                   const TProgressEvent& onProgress, TObject* sender) {
  if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0) return;
  const std::vector<int32_t> cols = QVStretchTable(src.width, dst.width);
  const std::vector<int32_t> rows = QVStretchTable(src.height, dst.height);
  const size_t rowBytes = bitsPerPixel == 1 ? static_cast<size_t>((dst.width + 7) / 8)
                                            : static_cast<size_t>(dst.width) * (bitsPerPixel / 8);
  int32_t lastPercent = -1;
  const uint8_t* previous = nullptr;
  int32_t previousSource = -1;
  for (int32_t y = 0; y < dst.height; ++y) {
    uint8_t* d = dst.Row(y);
    // Repeated source rows (enlarging) copy the row just written, when it is still there.
    if (rows[y] == previousSource && previous != nullptr && dst.Stable()) {
      std::memcpy(d, previous, rowBytes);
    } else {
      const uint8_t* s = src.Row(rows[y]);
      switch (bitsPerPixel) {
        case 1: StretchRowBits(s, d, cols.data(), dst.width); break;
        case 8: StretchRow<1>(s, d, cols.data(), dst.width); break;
        case 16: StretchRow<2>(s, d, cols.data(), dst.width); break;
        case 24: StretchRow<3>(s, d, cols.data(), dst.width); break;
        case 32: StretchRow<4>(s, d, cols.data(), dst.width); break;
        case 48: StretchRow<6>(s, d, cols.data(), dst.width); break;
        default: break;
      }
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
}
