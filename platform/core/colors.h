// Colours as the platform keeps them (0x00BBGGRR) and the system colours, which name an
// entry of the desktop's colour scheme instead of a value (0x80000000 | index).
#pragma once

#include <cstdint>

#include "base/qvtypes.h"

// A system colour resolved to its RGB value; any other colour keeps its low 24 bits.
TColor ColorToRGB(TColor color);

inline constexpr uint8_t GetRValue(TColor color) { return static_cast<uint8_t>(color & 0xFF); }
inline constexpr uint8_t GetGValue(TColor color) { return static_cast<uint8_t>((color >> 8) & 0xFF); }
inline constexpr uint8_t GetBValue(TColor color) { return static_cast<uint8_t>((color >> 16) & 0xFF); }
inline constexpr TColor RGBColor(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<TColor>(r | (g << 8) | (b << 16));
}
// Pixel record of a colour, system colours resolved.
inline TRGB ColorToTRGB(TColor color) {
  const TColor c = ColorToRGB(color);
  return CreateRGB(GetRValue(c), GetGValue(c), GetBValue(c));
}
