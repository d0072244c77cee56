#include "dialog/glyphs.h"

namespace {
constexpr uint32_t kInk = 0xFF202020, kGlass = 0xFFB8D8F0, kNone = 0x00000000;
}

std::vector<uint32_t> PreviewGlyph() {
  std::vector<uint32_t> p(kGlyphSize * kGlyphSize, kNone);
  // A ring of radius 5 around (6, 6) filled with glass, and a handle down to the corner.
  for (int y = 0; y < kGlyphSize; ++y) {
    for (int x = 0; x < kGlyphSize; ++x) {
      const int d2 = (x - 6) * (x - 6) + (y - 6) * (y - 6);
      if (d2 <= 16) p[y * kGlyphSize + x] = kGlass;
      else if (d2 <= 30) p[y * kGlyphSize + x] = kInk;
    }
  }
  for (int i = 10; i < 15; ++i) {
    p[i * kGlyphSize + i] = kInk;
    if (i + 1 < kGlyphSize) p[i * kGlyphSize + i + 1] = kInk;
  }
  return p;
}

std::vector<uint32_t> PlayGlyph() {
  std::vector<uint32_t> p(kGlyphSize * kGlyphSize, kNone);
  // A triangle pointing right: columns 4..12, narrowing toward the tip.
  for (int x = 4; x <= 12; ++x) {
    const int half = (12 - x) * 6 / 8;
    for (int y = 8 - half; y <= 7 + half; ++y) p[y * kGlyphSize + x] = kInk;
  }
  return p;
}
