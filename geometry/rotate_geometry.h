// Geometry shared by the rotation paths: angles, right angles and the rotated sizes.
//
// Angles are degrees, positive counter-clockwise as seen on screen (row 0 at the top);
// rad = angle * pi / 180 in extended precision. Every path maps a destination pixel (x, y)
// back to a source point around the two centres cs = ((W-1)/2, (H-1)/2) and
// cd = ((W'-1)/2, (H'-1)/2), with c = cos rad, s = sin rad, dx = x - cd.x, dy = y - cd.y:
//
//   source x = cs.x + c*dx - s*dy
//   source y = cs.y + s*dx + c*dy
//
// The paths differ in the destination size, the rounding and the sampling:
//
//   nearest pixel, virtual bitmap  Round(|c W| + |s H|)          x Round(|s W| + |c H|)
//   bilinear, bicubic              Round(|c (W-1)| + |s (H-1)|)  x Round(|s (W-1)| + |c (H-1)|)
//   three-shear                    W3 x H2 (QVShearGeometry)
//   1-bit and its 8-bit alpha      Trunc(|W c4| + |H s4|)        x Trunc(|W s4| + |H c4|)
//
// Quarter turns (exact pixel moves) for a W x H source:
//
//   counter-clockwise (90, -270)   clockwise (270, -90)        half (180, -180)
//     H x W, (x, y) -> (y, W-1-x)    H x W, (x, y) -> (H-1-y, x)  (x, y) -> (W-1-x, H-1-y)
//
//     a b c      c f              a b c      d a
//     d e f  ->  b e              d e f  ->  e b
//                a d                         f c
//
// Sizes are 64-bit here: a caller fails when one does not fit a bitmap dimension.
#pragma once

#include <cstdint>

#include "base/qvtypes.h"

struct TQVRotatedSize {
  int64_t Width = 0;
  int64_t Height = 0;
  friend bool operator==(const TQVRotatedSize&, const TQVRotatedSize&) = default;
};

// True for a finite angle (NaN and infinities rotate nothing).
inline bool QVIsUsableAngle(double angle) { return std::isfinite(angle); }

// Cosine and sine of the angle in extended precision.
void QVRotationCosSin(double angle, Extended& c, Extended& s);

// A right angle: a whole number whose truncation is a multiple of 90 (0 and 360 included).
bool QVIsRightAngle(double angle);

// Counter-clockwise quarter turns (0..3) of a right angle: 90 and -270 give 1, 180 and -180
// give 2, 270 and -90 give 3, multiples of 360 give 0.
int32_t QVRightAngleQuarterTurns(double angle);

// Size after `quarterTurns` counter-clockwise quarter turns.
inline TQVRotatedSize QVQuarterTurnedSize(int32_t width, int32_t height, int32_t quarterTurns) {
  return (quarterTurns & 1) ? TQVRotatedSize{height, width} : TQVRotatedSize{width, height};
}

// Nearest-pixel rotation and the virtual rotated bitmap (right angles excluded: those are
// exact moves whose size is QVQuarterTurnedSize).
TQVRotatedSize QVNearestRotatedSize(int32_t width, int32_t height, double angle);
// Bilinear and bicubic rotation.
TQVRotatedSize QVQualityRotatedSize(int32_t width, int32_t height, double angle);

// The three-shear rotation's plan for a W x H image: the angle is used to a thousandth of a
// degree, reduced into -45..45 by exact quarter turns, then sheared three times.
struct TQVShearGeometry {
  int32_t QuarterTurns = 0;  // counter-clockwise, 0..3, done before shearing
  Extended Angle = 0;        // reduced angle in degrees, -45..45
  bool Shear = false;        // false when the reduced angle is 0 (turns only)
  int64_t W = 0, H = 0;      // size after the quarter turns
  Extended T = 0;            // abs(tan(theta / 2))
  Extended U = 0;            // abs(sin theta)
  bool Positive = false;     // theta > 0
  int64_t W1 = 0, Off1 = 0, H2Full = 0, Off2 = 0, H2 = 0, W3 = 0;
  // Result size: W3 x H2 after a shear, W x H after turns only.
  TQVRotatedSize Size() const { return Shear ? TQVRotatedSize{W3, H2} : TQVRotatedSize{W, H}; }
};
TQVShearGeometry QVShearGeometry(int32_t width, int32_t height, double angle);

// The 1-bit rotation's plan: exact moves for right angles, else coefficients cut to four
// decimals and the truncated size.
struct TQV1bitGeometry {
  bool Exact = false;        // a right angle: QuarterTurns exact moves
  int32_t QuarterTurns = 0;
  double C4 = 1, S4 = 0;     // Trunc(cos(-theta) * 10000) / 10000, the same for sin
  int64_t Width = 0, Height = 0;
};
TQV1bitGeometry QV1bitGeometry(int32_t width, int32_t height, double angle);

// Rounding of the rotation code, in extended precision: halves to even, and toward zero.
inline int64_t QVRoundX(Extended v) { return static_cast<int64_t>(std::llrintl(v)); }
inline int64_t QVTruncX(Extended v) { return static_cast<int64_t>(v); }
