#include "io/palette_rows.h"

#include <cstring>

void QVMakePaletteRow(const TRGB* palette, int32_t count, TQVPaletteRow& table) {
  for (int32_t i = 0; i < 256; ++i) {
    const TRGB c = i < count ? palette[i] : TRGB{0, 0, 0};
    table.entries[i] = uint32_t{c.b} | uint32_t{c.g} << 8 | uint32_t{c.r} << 16;
  }
}

void QVIndicesToBGR(const uint8_t* indices, uint8_t* out, int32_t width,
                    const TQVPaletteRow& table) {
  if (width <= 0) return;
  // Four bytes a pixel, the fourth overwritten by the next pixel; the last one in three.
  const int32_t last = width - 1;
  for (int32_t x = 0; x < last; ++x)
    std::memcpy(out + 3 * int64_t{x}, &table.entries[indices[x]], 4);
  std::memcpy(out + 3 * int64_t{last}, &table.entries[indices[last]], 3);
}
