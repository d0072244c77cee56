// The head of a bitmap's raw stream form: everything before its rows (magic, palette, size,
// format, display adjustments, row alignment).
#pragma once

#include <cstdint>
#include <vector>

#include "raster/bitmap.h"

class TStream;

struct TQVRawHead {
  int32_t version = 0, paletteCount = 0;
  std::vector<TRGB> palette;  // the first 256 entries; entries stored past them are skipped
  int32_t width = 0, height = 0;
  uint8_t format = 0, full = 0;
  int32_t paletteUsed = 0;
  double blackValue = 0, whiteValue = 0;
  int32_t channelOffset[4] = {0, 0, 0, 0};
  uint8_t enableChannelOffset = 0;
  int32_t contrast = 0, bitAlignment = 32;
  // Bytes of the head as stored, and of each stored row (-1 when the numbers cannot
  // describe a bitmap) and of all rows.
  int64_t headBytes = 0;
  int64_t rowLen = 0, rowsBytes = 0;

  bool HasPixels() const { return width > 0 && height > 0 && format != qvnull; }
};

// Reads the head from the stream's position; false when it is cut short or cannot describe
// a bitmap. The stream is left after the head.
bool QVReadRawHead(TStream& stream, TQVRawHead& head);

// Bytes of one stored alpha row: 8 bits a pixel, 32-bit aligned, whatever the channel's own
// alignment.
int64_t QVRawAlphaRowLen(int32_t width);
