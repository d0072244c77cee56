// One tile row of the nearest-pixel rotation: out[i] = source pixel (x1[i] - r1, x2[i] + r2),
// or the background outside the source. The vector kernel needs rows at a fixed stride from
// one base whose offsets fit in 32 bits; the plain one works from any row table.
#pragma once

#include <cstdint>

struct TQVNearestTileRow {
  // Source: either a row table or a base and a stride (rows[y] = base + y * stride).
  uint8_t* const* rows = nullptr;
  const uint8_t* base = nullptr;
  int32_t stride = 0;
  int32_t width = 0, height = 0;  // source size in pixels
  int32_t bytesPerPixel = 0;      // 1 or 3 for the vector kernel
  const uint8_t* background = nullptr;
  const int32_t* x1 = nullptr;
  const int32_t* x2 = nullptr;
  int32_t count = 0;
  int32_t r1 = 0, r2 = 0;
  uint8_t* out = nullptr;
  // Bytes after out[count * bytesPerPixel] that may be written before being overwritten by
  // the caller (the following pixels of the same row, drawn later).
  int64_t slack = 0;
};

// Plain C++: any whole-byte pixel size.
void QVNearestTileRowPlain(const TQVNearestTileRow& job);
// True when this processor and the SIMD tier in force allow QVNearestTileRowVector.
bool QVNearestTileVectorAvailable();
// Eight pixels per step with gathers (bytesPerPixel 1 or 3, base and stride set, the row
// length at least 4 bytes); the same bytes as the plain kernel.
void QVNearestTileRowVector(const TQVNearestTileRow& job);
