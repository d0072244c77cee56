// Pixel decoding of the Targa reader: the stored forms of one pixel (a palette index, a
// 16-bit word, grey and alpha bytes, blue-green-red with or without alpha) into blue, green,
// red bytes and, when asked, an alpha byte; and mirroring of decoded rows.
#pragma once

#include <cstdint>

#include "io/palette_rows.h"

enum class TTgaPixel {
  Index8,       // one palette index (grey images use a grey ramp as palette)
  Colour16,     // 5-5-5 word, little-endian; bit 15 an attribute (alpha) bit
  GreyAlpha16,  // grey byte, alpha byte
  Colour24,     // blue, green, red
  Colour32,     // blue, green, red, alpha
};

struct TTgaPixelForm {
  TTgaPixel kind = TTgaPixel::Colour24;
  int32_t bytes = 3;                       // stored bytes of one pixel
  const TQVPaletteRow* palette = nullptr;  // Index8
  const uint8_t* paletteAlpha = nullptr;   // Index8: alpha of each entry, when it has one
  bool attributeAlpha = false;             // Colour16: bit 15 is alpha (0 clear, 1 opaque)
};

// A 5-bit channel at full scale: 0 stays 0 and 31 becomes 255.
extern const uint8_t kTgaFiveBits[32];

// n stored pixels into n blue, green, red triples and, when alpha is given, n alpha bytes
// (forms without alpha leave it untouched).
void TgaDecodePixels(const TTgaPixelForm& form, const uint8_t* src, int32_t n, uint8_t* bgr,
                     uint8_t* alpha);
// The 32-bit case a byte at a time (the reference of the vector path).
void TgaSplitBGRAPlain(const uint8_t* src, int32_t n, uint8_t* bgr, uint8_t* alpha);

// Reverses the pixel order of a decoded row (3 bytes a pixel, with its alpha when given).
void TgaMirrorRow(uint8_t* bgr, uint8_t* alpha, int32_t width);
// Reverses the first width bits of a 1-bit row (most significant bit first).
void TgaMirrorBits(uint8_t* row, int32_t width);
