// Rows of palette indices (PCX, Targa) turned into blue, green, red pixels through a table of
// 256 entries, so that any index, even one past the file's palette, gives a defined colour.
#pragma once

#include <cstdint>

#include "base/qvtypes.h"

struct TQVPaletteRow {
  uint32_t entries[256];  // blue | green << 8 | red << 16
};

// The table of count colours (at most 256); the entries past them are black.
void QVMakePaletteRow(const TRGB* palette, int32_t count, TQVPaletteRow& table);

// width pixels from one index byte each.
void QVIndicesToBGR(const uint8_t* indices, uint8_t* out, int32_t width,
                    const TQVPaletteRow& table);
