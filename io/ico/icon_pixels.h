// The pixel stage shared by the icon and cursor readers: the XOR rows of one image into an
// allocated bitmap and the AND rows (or 32-bit alpha) into an 8-bit mask.
//
// The first stored row is the bitmap's bottom row; AND row k belongs to the same bitmap row
// as XOR row k. Rows the stream does not cover keep what they held; missing AND bits count
// as opaque.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/bitmap.h"

class TStream;

struct TIconPixelJob {
  int32_t width = 0, height = 0, depth = 0;
  // Palette indices written as they are (qv8p) instead of through the colour map (qv24RGB).
  bool nativeIndices = false;
  // The colour of transparent pixels of palette images (non-native).
  TRGB background{255, 255, 255};
  // 2^depth entries for depths up to 8.
  const std::vector<TRGB>* colorMap = nullptr;
};

struct TIconPixelResult {
  // Stored row (from the bottom) of the first non-zero 32-bit alpha byte; -1 when none.
  int32_t firstAlphaRow = -1;
};

// Reads the image at the stream's position into `bitmap` (qv1g for depth 1, qv8p for native
// indices, qv24RGB otherwise). `mask` (width x height, 8 bits, filled with 255) receives
// the transparency; nullptr reads no AND rows and writes no mask. Depths other than 1, 4,
// 8, 24 and 32 read nothing.
TIconPixelResult ReadIconPixels(TStream& stream, TQVBitmap& bitmap, TQVMask* mask,
                                const TIconPixelJob& job);
