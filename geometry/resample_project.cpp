/*
 * Reduces line art so that thin strokes survive. QVProjectRows thresholds a B, G, R image into
 * 1-bit, turning a destination bit on when any source pixel in its window passes the test.
 * QVReduce1bitToGrey turns a 1-bit rectangle into grey B, G, R by the share of set bits in each
 * window. Both compute the column windows once, then for each destination row gather one value per
 * source column over that row's window.
 */
#include "geometry/resample_project.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/qvtypes.h"

void QVProjectRows(const TQVRowsRef& src, const TQVRowsRef& dst, bool whiteOnBlack) {
  if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0) return;
  const double ratio = static_cast<double>(src.width) / dst.width;
  // With 10 source and 4 destination columns the ratio is 2.5 and xs is 0, 2, 5, 7, giving column
  // windows 0..0, 0..2, 2..5 and 5..7; neighbouring windows share their edge column.
  std::vector<int32_t> xs(static_cast<size_t>(dst.width));
  for (int32_t k = 0; k < dst.width; ++k)
    xs[k] = Clamp(static_cast<int32_t>(Trunc(k * ratio)), 0, src.width - 1);
  const double zy = static_cast<double>(src.height) / dst.height;
  // hit[x]: some pixel of column x in the row window turns the bit.
  std::vector<uint8_t> hit(static_cast<size_t>(src.width));
  const size_t rowBytes = static_cast<size_t>((dst.width + 7) / 8);
  for (int32_t j = 0; j < dst.height; ++j) {
    const int32_t top = j == 0 ? 0 : Clamp(static_cast<int32_t>(Trunc(zy * (j - 1))), 0, src.height - 1);
    const int32_t bottom = j == 0 ? 0 : Clamp(static_cast<int32_t>(Trunc(zy * j)), top, src.height - 1);
    std::fill(hit.begin(), hit.end(), 0);
    for (int32_t y = top; y <= bottom; ++y) {
      const uint8_t* s = src.Row(y);
      for (int32_t x = 0; x < src.width; ++x) {
        const uint8_t* p = s + 3 * x;
        // The comparisons are strict, so a channel of exactly 128 never turns the bit.
        const bool turns = whiteOnBlack ? (p[0] > 128 && p[1] > 128 && p[2] > 128)
                                        : (p[0] < 128 && p[1] < 128 && p[2] < 128);
        hit[x] |= turns;
      }
    }
    uint8_t* d = dst.Row(j);
    // Starting from the background also fills the padding bits past dst.width in the last byte.
    std::memset(d, whiteOnBlack ? 0x00 : 0xFF, rowBytes);
    for (int32_t k = 0; k < dst.width; ++k) {
      const int32_t left = k == 0 ? 0 : xs[k - 1];
      const int32_t right = k == 0 ? 0 : xs[k];
      bool any = false;
      for (int32_t x = left; x <= right && !any; ++x) any = hit[x] != 0;
      if (!any) continue;
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (k & 7));
      if (whiteOnBlack) d[k >> 3] |= bit;
      else d[k >> 3] &= static_cast<uint8_t>(~bit);
    }
  }
}

void QVReduce1bitToGrey(const TQVRowsRef& src, const TQVRowsRef& dst, int32_t x1, int32_t y1,
                        int32_t x2, int32_t y2) {
  if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0) return;
  x1 = Clamp(x1, 0, src.width - 1);
  y1 = Clamp(y1, 0, src.height - 1);
  x2 = Clamp(x2, x1, src.width - 1);
  y2 = Clamp(y2, y1, src.height - 1);
  const double ey = static_cast<double>(y2 - y1 + 1) / dst.height;
  const double fy = static_cast<double>(Trunc(ey));
  const double ex = static_cast<double>(x2 - x1 + 1) / dst.width;
  std::vector<int32_t> left(static_cast<size_t>(dst.width)), right(static_cast<size_t>(dst.width));
  for (int32_t i = 0; i < dst.width; ++i) {
    const double h = ex * i;
    // Trunc rounds toward zero, so at i = 0 with ex = 3 the left offset is Trunc(-1.5) = -1,
    // giving x1 - 1, which max keeps from going below 0.
    left[i] = std::max(0, x1 + static_cast<int32_t>(Trunc(h - ex / 2)));
    right[i] = std::max(0, x1 + static_cast<int32_t>(Trunc(ex / 2 + h)));
    // Windows stay inside the source, never past its right edge.
    right[i] = std::min(right[i], src.width - 1);
    left[i] = std::min(left[i], right[i]);
  }
  // prefix[x + 1]: set bits of columns 0..x summed over the window's rows.
  std::vector<int32_t> counts(static_cast<size_t>(src.width)), prefix(static_cast<size_t>(src.width) + 1);
  for (int32_t i = 0; i < dst.height; ++i) {
    const double g = ey * i;
    const int32_t top = Clamp(static_cast<int32_t>(Trunc(g - ey / 2)), 0, src.height - 1);
    const int32_t bottom = Clamp(static_cast<int32_t>(Trunc(fy / 2 + g)), 0, src.height - 1);
    // The offsets are clamped before y1 is added, so first and last are clamped again; last is at
    // least first, so rowsRead and pixels are at least 1.
    const int32_t first = std::min(y1 + top, src.height - 1);
    const int32_t last = std::max(first, std::min(y1 + bottom, src.height - 1));
    std::fill(counts.begin(), counts.end(), 0);
    for (int32_t y = first; y <= last; ++y) {
      const uint8_t* s = src.Row(y);
      for (int32_t x = 0; x < src.width; ++x) counts[x] += (s[x >> 3] >> (7 - (x & 7))) & 1;
    }
    for (int32_t x = 0; x < src.width; ++x) prefix[x + 1] = prefix[x] + counts[x];
    const int32_t rowsRead = last - first + 1;
    uint8_t* d = dst.Row(i);
    for (int32_t k = 0; k < dst.width; ++k) {
      const int32_t set = prefix[right[k] + 1] - prefix[left[k]];
      const int32_t pixels = (right[k] - left[k] + 1) * rowsRead;
      // set is at most pixels, so v stays in 0..255; 4 set bits in a 2 x 3 window give 255 * 4 / 6
      // = 170.
      const uint8_t v = static_cast<uint8_t>(255 * set / pixels);
      d[3 * k] = d[3 * k + 1] = d[3 * k + 2] = v;
    }
  }
}
