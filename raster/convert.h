// Row kernels of pixel format conversion.
//
// Grey weights: 8-bit and 1-bit targets (R*RedToGrayCoef + G*GreenToGrayCoef +
// B*BlueToGrayCoef) div 100; 16-bit targets (212*R16 + 713*G16 + 75*B16) div 1000 with 8-bit
// channels widened as v*257; float targets (0.2126 R + 0.7152 G + 0.0722 B) / 255 with 16-bit
// channels divided by 256 first. Float sources are clamped to 0..1 before scaling.
#pragma once

#include <cstdint>

#include "raster/bitmap.h"

struct TQVConvertContext {
  const TRGB* palette = nullptr;  // the source palette (qv8p sources)
  int32_t redCoef = 21, greenCoef = 71, blueCoef = 8;
  // Grey to colour stretch of BlackValue..WhiteValue (qv8g, qv16g to qv24RGB) when set.
  bool stretch = false;
  double blackValue = 0, whiteValue = 0;

  // The weights of the global settings, read once.
  static TQVConvertContext FromSettings();
};

// True when `to` is reached from `from` by a row kernel (QVConvertRow).
bool QVHasRowKernel(TQVPixelFormat from, TQVPixelFormat to);

// True when `to` is reached from `from` without going through qv24RGB first (row kernels,
// dithering to qv1g, quantizing qv24RGB to qv8p).
bool QVIsDirectConversion(TQVPixelFormat from, TQVPixelFormat to);

// Converts one row of width pixels. Only for pairs with QVHasRowKernel.
void QVConvertRow(TQVPixelFormat from, TQVPixelFormat to, const uint8_t* in, uint8_t* out,
                  int32_t width, const TQVConvertContext& context);

// The same with the plain loops only (the reference of the vector kernels).
void QVConvertRowPlain(TQVPixelFormat from, TQVPixelFormat to, const uint8_t* in, uint8_t* out,
                       int32_t width, const TQVConvertContext& context);
// The vector kernels of the busiest pairs: converts the leading pixels of the row and returns
// how many (0 when the pair, the weights or the machine are not covered).
int32_t QVConvertRowVector(TQVPixelFormat from, TQVPixelFormat to, const uint8_t* in, uint8_t* out,
                           int32_t width, const TQVConvertContext& context);

// A float grey (0..1) as a whole level of 0..scale: Trunc(v * scale), clamped, NaN as 0.
// A level written as level / scale reads back as itself: the float's own rounding error
// (at most scale * 2^-24) is allowed for before truncating.
inline int64_t QVFloatToLevel(float v, double scale) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return static_cast<int64_t>(scale);
  return Trunc(v * scale + scale * (1.0 / 4194304.0));
}

// The 8-bit grey of a colour with the context's weights.
inline uint8_t QVGrey8(const TQVConvertContext& c, int r, int g, int b) {
  return ClampByte((r * c.redCoef + g * c.greenCoef + b * c.blueCoef) / 100);
}

// The 8x8 ordered dithering matrix, read as M[x mod 8][y mod 8].
extern const uint8_t QVDitherMatrix[8][8];

// Dithers source (qv8p, qv8g, qv16g, qv24RGB, qv32f, qv48RGB) into dest (qv1g, same size)
// by dest's DefaultDitherMethod. qvThreshold on qv48RGB is to be applied to its qv24RGB form.
void QVDitherTo1Bit(TQVBitmap* source, TQVBitmap* dest);

// Builds dest's palette (PaletteUsed colours, all 256 entries written) from the qv24RGB
// source and maps every pixel to its nearest entry.
void QVQuantizeTo8Bit(TQVBitmap* source, TQVBitmap* dest);
