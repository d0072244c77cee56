// The rotation of 1-bit planes and of the 8-bit planes (alpha) that accompany them.
//
// Right angles are exact moves. Otherwise the coefficients are cut to four decimals,
// c4 = Trunc(cos(-theta) * 10000) / 10000 and s4 likewise, and with x0 = W'/2 - 0.5,
// y0 = H'/2 - 0.5, v = y - y0, destination pixel (x, y) shows source pixel
//   column Trunc(s4 * v + (W/2 - 0.5)) + Trunc(c4 * (x - x0))
//   row    Trunc(c4 * v + (H/2 - 0.5)) + Trunc(s4 * -(x - x0))
// and the background outside the source.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/rotate_geometry.h"
#include "geometry/rotate_plane.h"
#include "geometry/rotate_span.h"

class TQVCoarseRotation {
 public:
  // 1-bit or 8-bit source; `background` is the bit (0 or 1) or the byte. False for an
  // empty source, a non-finite angle or a size beyond the 32-bit range.
  bool Prepare(const TQVPlane& src, double angle, uint8_t background);

  const TQV1bitGeometry& Geometry() const { return fGeometry; }
  bool Exact() const { return fGeometry.Exact; }
  int32_t Width() const { return static_cast<int32_t>(fGeometry.Width); }
  int32_t Height() const { return static_cast<int32_t>(fGeometry.Height); }

  // Destination row y (not for right angles, which are exact quarter turns).
  void RenderRow(int32_t y, uint8_t* out) const;

 private:
  TQVPlane fSrc;
  TQV1bitGeometry fGeometry;
  uint8_t fBackground = 0;
  std::vector<int32_t> fP, fQ;  // per destination column
  std::vector<int32_t> fA, fB;  // per destination row
  bool fPIncreasing = true, fQIncreasing = true;
};
