// Rows of whole samples (bytes, or 16-bit words in host order) to rows of the bitmap:
// grey, RGB, 5-5-5 colour, palette, CMYK, CIE L*a*b* and rows the JPEG decoder already
// turned into blue, green, red; the extra sample that carries alpha goes to the mask.
// YCbCr rows (with their subsampling) and packed 1-bit rows have their own calls.
#pragma once

#include <cstdint>

#include "raster/bitmap.h"

enum class TTIFFColour { Grey, RGB, RGB555, Palette, CMYK, Lab, BGR };

struct TTIFFConvert {
  TTIFFColour Colour = TTIFFColour::RGB;
  int32_t Samples = 3;  // samples per pixel in the row
  bool Wide = false;    // 16-bit samples
  TQVPixelFormat Format = qv24RGB;
  bool Invert = false;             // grey: white is zero
  bool Signed = false;             // grey: two's complement samples
  int32_t Shift16 = 8;             // grey words to bytes: 8, or 4 for 12-bit data in 16-bit samples
  int32_t AlphaIndex = -1;         // sample written to the mask, -1 for none
  bool AlphaInverted = false;      // the mask takes 255 - value
  bool Premultiplied = false;      // colours are multiplied by alpha (associated alpha)
  const TRGB* ColorMap = nullptr;  // palette entries (blue, green, red)
  int32_t ColorMapCount = 0;
};

// Converts width pixels of samples into dst (the bitmap row at the first pixel to write)
// and, when alpha is given and the conversion has an alpha sample, into alpha.
void TIFFConvertRow(const TTIFFConvert& c, const uint8_t* samples, int32_t width, uint8_t* dst,
                    uint8_t* alpha);

// Copies width packed pixels from src (starting at its first bit) to dst starting at bit
// dstBit, inverting them when asked. Bits of dst outside the run are kept.
void TIFFCopyBits(const uint8_t* src, int32_t width, uint8_t* dst, int64_t dstBit, bool invert);

// One row of YCbCr blocks (h x v luma samples, then Cb and Cr, for each block of the row)
// into up to v bitmap rows of width pixels (rows[i] for i < rowCount; blue, green, red).
void TIFFConvertYCbCr(const uint8_t* blocks, int32_t width, int32_t h, int32_t v,
                      uint8_t* const* rows, int32_t rowCount);
