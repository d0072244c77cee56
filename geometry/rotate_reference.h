// Plain reference implementations of every rotation path: one pixel at a time, straight
// from the formulas, with no tables, intervals, vectors or threads. The fast kernels are
// tested to agree with them bit for bit; nothing else should call them.
//
// Each allocates `out` with the path's destination size and the source's bits per pixel
// and returns false when that is impossible (empty source, no memory, a size beyond the
// 32-bit range). Sizes and conventions: rotate_geometry.h.
#pragma once

#include <cstdint>

#include "geometry/rotate_plane.h"
#include "base/qvtypes.h"

// Nearest pixel, any pixel size; right angles are exact moves. `background` holds one
// pixel's bytes (1-bit planes take 0 for uncovered pixels).
bool QVRefNearestRotate(const TQVPlane& src, double angle, const uint8_t* background,
                        TQVPlaneBuffer& out);

// Three-shear rotation of 8-bit or 24-bit planes; background: 1 or 3 bytes.
bool QVRefShearRotate(const TQVPlane& src, double angle, bool antialias,
                      const uint8_t* background, TQVPlaneBuffer& out);

// The 1-bit rotation (and its 8-bit companion): `background` is the bit (0 or 1) for
// 1-bit planes, the byte for 8-bit ones.
bool QVRefCoarseRotate(const TQVPlane& src, double angle, uint8_t background,
                       TQVPlaneBuffer& out);

// Bilinear or bicubic rotation of 24-bit planes (with the edge-repeating frame) or 8-bit
// planes (plain bounds); background: 3 or 1 bytes.
bool QVRefQualityRotate(const TQVPlane& src, double angle, const uint8_t* background,
                        TQVAntialiasMode mode, TQVPlaneBuffer& out);
