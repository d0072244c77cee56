// The renderer family: draws a prepared area of a source bitmap into B, G, R destination rows,
// one member per source pixel format (and one for virtual sources), each in a plain form
// (opaque) and an alpha form (blended by a per-pixel alpha a: d += floor(a * (t - d) / 256)).
//
// Destination pixel (x, y) of the area takes source pixel (xlut[x - x0], ylut[y - y0]).
#pragma once

#include <cstdint>

#include "base/qvtypes.h"

class TQVBitmap;
class TQVMask;

struct TQVRenderArea {
  int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive destination rectangle
  const int32_t* xlut = nullptr;             // source column of x0 + k
  const int32_t* ylut = nullptr;             // source row of y0 + k
  uint8_t* const* dstRows = nullptr;         // every destination row, top first
  int32_t transparency = 255;                // 0..255
  double opacity = 1;                        // 0..1
  bool alphaNeeded = false;                  // read the source's alpha channel
  bool alphaMember = false;                  // the blended form
  bool solidBackground = false;              // rows outside the area are uniform
  TQVRenderOperation op = qvlNormal;
  // One-to-one without tables: xlut and ylut are then consecutive from these.
  bool contiguous = false;
};

// Draws `source` (any format, virtual or not) into the area. Returns false when the source
// cannot be drawn at all (qv8p without a palette, qvnull).
bool QVRenderArea(TQVBitmap* source, const TQVRenderArea& area);
// The same, a large area split into bands of rows drawn by several threads at once when the
// source (and the alpha channel it is drawn with) can be read by them; the pixels are those
// of one thread.
bool QVRenderAreaInBands(TQVBitmap* source, const TQVRenderArea& area);

// The contrast factor A of the display adjustments, 65536 meaning unchanged.
int32_t QVContrastFactor(int32_t contrast);
