// Exact quarter and half turns of a pixel plane (see rotate_geometry.h for the sketch).
// `quarterTurns` counts counter-clockwise turns, 0..3; the destination has the turned size
// and the source's bits per pixel. 1-bit pixels are set and cleared one by one, so the
// padding bits of a destination row are left as they were.
#pragma once

#include <cstdint>

#include "geometry/rotate_plane.h"

// Writes destination rows [y0, y1) of a destination dstWidth pixels wide; rows[k] is row
// y0 + k.
void QVQuarterTurnRows(const TQVPlane& src, int32_t quarterTurns, int32_t dstWidth,
                       uint8_t* const* rows, int32_t y0, int32_t y1);

// Source pixel shown at destination (x, y) after the turns.
inline void QVQuarterTurnSource(int32_t srcW, int32_t srcH, int32_t quarterTurns, int32_t x,
                                int32_t y, int32_t& sx, int32_t& sy) {
  switch (quarterTurns & 3) {
    case 1: sx = srcW - 1 - y; sy = x; break;
    case 2: sx = srcW - 1 - x; sy = srcH - 1 - y; break;
    case 3: sx = y; sy = srcH - 1 - x; break;
    default: sx = x; sy = y; break;
  }
}
