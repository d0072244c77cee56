#include "geometry/crop_border.h"

#include <algorithm>
#include <cstring>

#include "raster/bitmap.h"

namespace {

// Index of the first non-zero byte of row[from, count), or count. Eight bytes at a time
// over the long transparent runs that rotated layers have at their sides.
int32_t FirstNonZero(const uint8_t* row, int32_t count) {
  int32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    uint64_t word;
    std::memcpy(&word, row + x, sizeof(word));
    if (word != 0) break;
  }
  while (x < count && row[x] == 0) ++x;
  return x;
}

}  // namespace

TRect QVGetVisibleArea(TQVBitmap* bitmap, const TProgressEvent& onProgress) {
  (void)onProgress;
  if (bitmap == nullptr) return TRect{0, 0, -1, -1};
  const int32_t width = bitmap->Width(), height = bitmap->Height();
  TQVBitmap* alpha = bitmap->AlphaChannelOpt();
  if (alpha == nullptr) return TRect{0, 0, width - 1, height - 1};

  // One pass over the rows gives the same four edges as four separate edge scans: the first
  // and last rows holding a visible pixel, and the extreme columns over those rows.
  TRect area{width, height, -1, -1};
  const int32_t w = std::min(width, alpha->Width());
  const int32_t h = std::min(height, alpha->Height());
  if (w <= 0 || h <= 0 || alpha->PixelFormat() != qv8g) return area;
  const TQVDataAccess saved = alpha->Access;
  alpha->Access = {qvdRead};
  for (int32_t y = 0; y < h; ++y) {
    const auto* row = static_cast<const uint8_t*>(alpha->Scanline(y));
    const int32_t first = FirstNonZero(row, w);
    if (first == w) continue;
    if (area.Top > y) area.Top = y;
    area.Bottom = y;
    area.Left = std::min(area.Left, first);
    int32_t last = w - 1;
    while (last > area.Right && row[last] == 0) --last;
    area.Right = std::max(area.Right, last);
  }
  alpha->Access = saved;
  return area;
}
