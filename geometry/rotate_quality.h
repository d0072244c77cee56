// Bilinear and bicubic rotation of 24-bit planes (B, G, R) and 8-bit planes.
//
// The destination is Round(|c (W-1)| + |s (H-1)|) x Round(|s (W-1)| + |c (H-1)|). Column
// tables of 64-bit floats X[x] = (x - cd.x) c + cs.x and Y[x] = (x - cd.x) s + cs.y, and per
// row the terms dy s and dy c rounded to 64 bits once, give the source point
//   sx = X[x] - dy s,  sy = Y[x] + dy c   (64-bit sums).
// Fetching pixel (i, j): a 24-bit source repeats its edge pixels in a one-pixel frame
// (-1 <= i <= W, -1 <= j <= H) and gives the background farther out; an 8-bit source
// gives the background outside 0 <= i < W, 0 <= j < H.
//   bilinear: i = Trunc(sx), j = Trunc(sy), fx = sx - Floor(sx), fy = sy - Floor(sy);
//             top and bottom lerps along x, then along y, truncated (64-bit floats).
//   bicubic:  i = Floor(sx), j = Floor(sy); 4 x 4 neighbours with the cubic convolution
//             weights of a = -1; rows summed first; rounded half to even, clamped.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/rotate_plane.h"
#include "geometry/rotate_span.h"
#include "base/qvtypes.h"

class TQVQualityRotation {
 public:
  // False for an empty source, a format other than 8 or 24 bits, a mode other than
  // qvrBilinear and qvrBicubic, or an empty or oversized destination.
  bool Prepare(const TQVPlane& src, double angle, const uint8_t* background,
               TQVAntialiasMode mode);

  int32_t Width() const { return fWidth; }
  int32_t Height() const { return fHeight; }

  // Rows and column blocks of a band: the source read stays in cache.
  static constexpr int32_t kBandHeight = 32;
  static constexpr int32_t kBlockWidth = 128;

  void RenderRow(int32_t y, uint8_t* out) const;
  // Rows [y0, y1), rows[k] being row y0 + k.
  void RenderBand(int32_t y0, int32_t y1, uint8_t* const* rows) const;

 private:
  struct TRowSpans {
    TQVSpan Touched;  // outside: the background
    TQVSpan Inner;    // inside: the interior loops
  };
  TRowSpans Spans(int32_t y) const;
  // Pixels x0..x1-1 of row y (out is the row's start).
  void RenderSegment(int32_t y, const TRowSpans& spans, int32_t x0, int32_t x1, uint8_t* out) const;
  void GeneralPixel(double sx, double sy, uint8_t* out) const;
  // The parallelogram of source points of destination columns [x0, x1) and rows [y0, y1)
  // (corners in order around it), and the source rows its kernels read.
  struct TSourceArea {
    double X[4] = {}, Y[4] = {};
    int32_t RowBegin = 0, RowEnd = 0;
  };
  TSourceArea Area(int32_t x0, int32_t x1, int32_t y0, int32_t y1) const;
  // Prefetches the lines the kernels read on source rows [r0, r1) of `area`. Inline in the
  // caller's loop: the compiler drops calls to functions holding only prefetches.
  __attribute__((always_inline)) inline void PrefetchRows(const TSourceArea& area, int32_t r0,
                                                          int32_t r1) const;
  // Base and stride when the source rows lie at one stride (else Base stays null).
  void DetectStride();

  TQVPlane fSrc;
  int32_t fWidth = 0, fHeight = 0;
  int32_t fChannels = 3;
  TQVAntialiasMode fMode = qvrBilinear;
  uint8_t fBackground[3] = {};
  std::vector<double> fX, fY;        // per destination column
  std::vector<double> fRowS, fRowC;  // per destination row: dy * s, dy * c
  bool fXIncreasing = true, fYIncreasing = true;
  const uint8_t* fBase = nullptr;
  int32_t fStride = 0;
};
