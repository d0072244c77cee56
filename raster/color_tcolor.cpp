// Platform colours (0x00BBGGRR) to and from pixel records.
#include "platform/core/colors.h"
#include "raster/bitmap.h"

TRGB TColor2TRGB(TColor color) {
  const uint32_t rgb = static_cast<uint32_t>(ColorToRGB(color));
  return CreateRGB(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

TColor TRGB2TColor(const TRGB& rgb) { return rgb.r | (rgb.g << 8) | (rgb.b << 16); }
