// Three-shear rotation of 8-bit (one channel) and 24-bit (three channels) planes.
//
// The angle is used to a thousandth of a degree and brought into -45..45 by exact quarter
// turns (QVShearGeometry); the image is then sheared three times, each pixel mixed with
// its predecessor along the shear by the fractional shift in 1/4096 units:
//
//   out = clamp((prev * A + cur * (4096 - A) + 2048) >> 12, 0, 255)
//
// prev starts as the background and advances only on pixels written; A may be negative
// (the mix then extrapolates and the clamp bounds it). Pass 1 shears rows into W1 x H,
// pass 2 shears columns into W1 x H2, pass 3 shears rows into the W3 x H2 result.
// Without antialias pixels are moved, not mixed.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/rotate_geometry.h"
#include "geometry/rotate_parallel.h"
#include "geometry/rotate_plane.h"

class TQVShearRotation {
 public:
  // Plans the rotation of `src` (1 or 3 bytes per pixel). False for an empty source, a
  // non-finite angle or sizes beyond the 32-bit range.
  bool Prepare(const TQVPlane& src, double angle, bool antialias, const uint8_t* background);

  const TQVShearGeometry& Geometry() const { return fGeometry; }
  // Whether there is anything to shear (false: the result is the quarter-turned source).
  bool Shears() const { return fGeometry.Shear; }
  int32_t Width() const { return static_cast<int32_t>(fGeometry.Size().Width); }
  int32_t Height() const { return static_cast<int32_t>(fGeometry.Size().Height); }
  // Progress steps of the whole rotation: H + W1 + H2.
  int64_t ProgressSteps() const { return fGeometry.H + fGeometry.W1 + fGeometry.H2; }

  // Quarter turns, then passes 1 and 2 into the internal buffers. False without memory.
  bool RunFirstPasses(int32_t threads, TQVProgressCounter* progress);
  // Pass 3: destination row y (W3 pixels) from the second buffer.
  void RenderRow(int32_t y, uint8_t* out) const;
  // Frees the internal buffers.
  void Release();

 private:
  void Pass1Rows(int32_t i0, int32_t i1) const;
  void Pass2Rows(int32_t r0, int32_t r1) const;
  void Pass2Pixel(int32_t r, int32_t g, uint8_t* out) const;

  TQVPlane fSrc;
  TQVShearGeometry fGeometry;
  bool fAntialias = true;
  int32_t fChannels = 3;
  uint8_t fBackground[3] = {};
  TQVPlaneBuffer fTurned, fBuf1, fBuf2;
  TQVPlane fIn;  // the source after the quarter turns
  // Pass 2 per column: shift and mixing weight; byte offset of (row 0 - shift, column g).
  std::vector<int32_t> fShift2, fA2;
  std::vector<int64_t> fOffset2;
  bool fShift2Increasing = true;
};

// Mixing of one shear run: out[i] = mix(in[i - channels], in[i], a) for bytes [0, n);
// in[-channels..-1] must be readable. Exposed for tests of the vector path.
void QVShearMixBytes(const uint8_t* in, uint8_t* out, int64_t n, int32_t channels, int32_t a);
void QVShearMixBytesPlain(const uint8_t* in, uint8_t* out, int64_t n, int32_t channels, int32_t a);
