// The arithmetic of the bilinear and bicubic rotation, shared by the general per-pixel
// path and the interior loops (plain and vector), so that every path rounds alike.
#pragma once

#include <cmath>
#include <cstdint>

#include "base/qvtypes.h"

// Lerp along x on both rows, then along y; truncated (values stay within 0..255).
inline uint8_t QVBilinearValue(double p00, double p10, double p01, double p11, double fx,
                               double fy) {
  const double top = p00 + (p10 - p00) * fx;
  const double bottom = p01 + (p11 - p01) * fx;
  return ClampByte(static_cast<int32_t>(top + (bottom - top) * fy));
}

// Cubic convolution weights (a = -1) of the neighbours at -1, 0, 1, 2 for a fraction f.
inline void QVCubicWeights(double f, double w[4]) {
  const double f2 = f * f, f3 = f2 * f;
  w[0] = -f * (1 - f) * (1 - f);
  w[1] = 1 - 2 * f2 + f3;
  w[2] = f + f2 - f3;
  w[3] = -f2 * (1 - f);
}

inline double QVCubicRow(const double w[4], double p0, double p1, double p2, double p3) {
  return w[0] * p0 + w[1] * p1 + w[2] * p2 + w[3] * p3;
}

inline uint8_t QVCubicValue(const double wy[4], const double rows[4]) {
  // Halves to even, as nearbyint, in one conversion; |v| stays far below the int range.
  const long v = std::lrint(wy[0] * rows[0] + wy[1] * rows[1] + wy[2] * rows[2] + wy[3] * rows[3]);
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// A run of destination pixels whose neighbourhoods lie inside the source: source point
// (X[i] - RowS, Y[i] + RowC) for i in [0, Count), written to Out. When the source rows lie
// at one stride from Base (every byte offset from Base fitting in 32 bits), Base is set and
// the vector kernels compute addresses instead of reading the row table.
struct TQVQualityInterior {
  uint8_t* const* Rows;
  const uint8_t* Base;
  int32_t Stride;
  int32_t Width;  // of the source, in pixels
  const double* X;
  const double* Y;
  double RowS, RowC;
  int32_t Count;
  uint8_t* Out;
};

// The part of a run from pixel `first` on (the tail a vector kernel leaves to the plain one).
inline TQVQualityInterior QVQualityInteriorFrom(const TQVQualityInterior& job, int32_t first,
                                                int32_t channels) {
  TQVQualityInterior rest = job;
  rest.X += first;
  rest.Y += first;
  rest.Count -= first;
  rest.Out += static_cast<int64_t>(channels) * first;
  return rest;
}

// Interior runs, 1 or 3 channels; the vector versions are chosen at run time.
void QVBilinearInterior(const TQVQualityInterior& job, int32_t channels);
void QVBicubicInterior(const TQVQualityInterior& job, int32_t channels);
void QVBilinearInteriorPlain(const TQVQualityInterior& job, int32_t channels);
void QVBicubicInteriorPlain(const TQVQualityInterior& job, int32_t channels);
