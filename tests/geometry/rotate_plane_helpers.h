// Small helpers of the rotation tests: planes filled with reproducible noise or with
// coordinates, and comparison of planes pixel by pixel.
#pragma once

#include <cstdint>
#include <random>
#include <sstream>
#include <string>

#include "geometry/rotate_plane.h"

namespace qvtest {

inline TQVPlaneBuffer NoisePlane(int32_t w, int32_t h, int32_t bpp, uint32_t seed) {
  TQVPlaneBuffer p;
  p.Allocate(w, h, bpp);
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < h; ++y)
    for (int64_t i = 0; i < p.Stride(); ++i) p.Row(y)[i] = static_cast<uint8_t>(rng());
  return p;
}

// 24-bit pixels that encode their coordinates: B = x, G = y, R = x + y (mod 256).
inline TQVPlaneBuffer CoordinatePlane(int32_t w, int32_t h) {
  TQVPlaneBuffer p;
  p.Allocate(w, h, 24);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      p.Row(y)[3 * x] = static_cast<uint8_t>(x);
      p.Row(y)[3 * x + 1] = static_cast<uint8_t>(y);
      p.Row(y)[3 * x + 2] = static_cast<uint8_t>(x + y);
    }
  return p;
}

inline bool PlaneBit(const TQVPlane& p, int32_t x, int32_t y) {
  return (p.Rows[y][x >> 3] & (0x80 >> (x & 7))) != 0;
}

// Empty string when equal, else where they first differ.
inline std::string PlaneDifference(const TQVPlane& a, const TQVPlane& b) {
  std::ostringstream why;
  if (a.Width != b.Width || a.Height != b.Height || a.BitsPerPixel != b.BitsPerPixel) {
    why << "size " << a.Width << "x" << a.Height << "x" << a.BitsPerPixel << " vs " << b.Width
        << "x" << b.Height << "x" << b.BitsPerPixel;
    return why.str();
  }
  for (int32_t y = 0; y < a.Height; ++y) {
    if (a.BitsPerPixel == 1) {
      for (int32_t x = 0; x < a.Width; ++x)
        if (PlaneBit(a, x, y) != PlaneBit(b, x, y)) {
          why << "bit (" << x << ", " << y << ")";
          return why.str();
        }
      continue;
    }
    const int32_t bpp = a.BytesPerPixel();
    for (int64_t i = 0; i < static_cast<int64_t>(a.Width) * bpp; ++i)
      if (a.Rows[y][i] != b.Rows[y][i]) {
        why << "pixel (" << i / bpp << ", " << y << ") byte " << i % bpp << ": "
            << int(a.Rows[y][i]) << " vs " << int(b.Rows[y][i]);
        return why.str();
      }
  }
  return {};
}

}  // namespace qvtest
