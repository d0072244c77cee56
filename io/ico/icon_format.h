// The layout shared by icon and cursor files (little-endian): a 6-byte directory header
// (reserved, type 1 icon or 2 cursor, image count), one 16-byte entry per image, and for
// each image a 40-byte info header, its colour table (depths up to 8), the XOR rows and the
// 1-bit AND rows (1 = transparent), every row padded to 4 bytes and stored bottom-up.
#pragma once

#include <cstdint>

class TStream;

struct TIconDirectoryHeader {
  uint16_t reserved = 0, type = 0, count = 0;
};

struct TIconDirectoryEntry {
  // As stored: a width or height byte of 0 means 256.
  int32_t widthByte = 0, heightByte = 0, colorCount = 0;
  // Icons: planes and bit count; cursors: the hot spot.
  int32_t field1 = 0, field2 = 0;
  uint32_t size = 0, offset = 0;
};

struct TIconInfoHeader {
  int32_t width = 0, height = 0;  // height covers the XOR and the AND rows together
  int32_t bitCount = 0;
  int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
  // The first bytes as read, to recognise a PNG stream in place of the header.
  uint8_t raw[8] = {};
};

// False when the stream ends first.
bool ReadIconDirectoryHeader(TStream& stream, TIconDirectoryHeader& header);
bool ReadIconDirectoryEntry(TStream& stream, TIconDirectoryEntry& entry);
// Reads 40 bytes (zeros where the stream ends first).
TIconInfoHeader ReadIconInfoHeader(TStream& stream);
bool IsPNGSignature(const uint8_t raw[8]);

// Bits needed for n colours: the highest set bit's position for a power of two, one more
// otherwise (2 -> 1, 16 -> 4, 3 -> 2); 0 for 0.
int32_t BitsForColorCount(int32_t n);

// A stored width or height byte as a size (0 means 256).
inline int32_t IconEntrySize(int32_t storedByte) {
  return storedByte == 0 ? 256 : storedByte;
}

// Bytes of one stored row: ((width x bits + 31) div 32) x 4.
inline int64_t IconRowBytes(int64_t width, int32_t bits) {
  return (width * bits + 31) / 32 * 4;
}

// Resolution in dots per inch from pixels per metre (below 1: the default).
int32_t IconDpi(int32_t pelsPerMeter, int32_t defaultDpi);
