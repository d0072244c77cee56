// Nearest-pixel rotation of a plane (any pixel size, 1-bit included), shared by the bitmap
// rotation and by the virtual rotated bitmap.
//
// Destination pixel (x, y) shows source pixel (X1[x] - R1[y], X2[x] + R2[y]) with
//   X1[x] = Round((x - cd.x) * c + cs.x)   X2[x] = Round((x - cd.x) * s + cs.y)
//   R1[y] = Round((y - cd.y) * s)          R2[y] = Round((y - cd.y) * c)
// and the background outside the source. Right angles use the same tables filled with
// the exact quarter-turn mapping, so no rounding of halves can double or drop a line.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/rotate_plane.h"
#include "geometry/rotate_span.h"
#include "base/qvtypes.h"

class TQVNearestRotation {
 public:
  // Prepares the rotation of `src` (rows must stay valid while rendering); the destination
  // size is QVNearestRotatedSize, or the turned size for a right angle. `background` holds
  // one pixel (ignored for 1-bit planes, whose uncovered pixels are 0). False when the size
  // does not fit or the tables cannot be allocated.
  bool Prepare(const TQVPlane& src, double angle, const uint8_t* background);

  int32_t Width() const { return fWidth; }
  int32_t Height() const { return fHeight; }

  // Writes pixels x0..x1-1 of destination row y to out[0..]. Whole-byte pixels only.
  void RenderSegment(int32_t y, int32_t x0, int32_t x1, uint8_t* out) const;
  // Writes the whole destination row y (any pixel size; 1-bit rows are written whole).
  void RenderRow(int32_t y, uint8_t* out) const;

  // Rows [y0, y1) (rows[k] is row y0 + k, at most kBandHeight of them), tile by tile as
  // RenderPixels does.
  static constexpr int32_t kBandHeight = 32;
  void RenderBand(int32_t y0, int32_t y1, uint8_t* const* rows) const;
  // Pixels (xs[i], ys[k]) of the destination into out[k] + i * pixel bytes, for any columns
  // and rows inside it (whole-byte pixels only). Works in tiles of kTileWidth columns over
  // all the rows, so that the source pixels along the slanted lines stay in cache and TLB.
  static constexpr int32_t kTileWidth = 64;
  static constexpr int32_t kPrefetchRows = 8;  // rows ahead, every kPrefetchStep-th pixel
  static constexpr int32_t kPrefetchStep = 4;
  void RenderPixels(const int32_t* xs, int32_t count, const int32_t* ys, int32_t rows,
                    uint8_t* const* out) const;
  // The columns of row y whose source pixel lies inside the image.
  TQVSpan CoveredSpan(int32_t y) const;

  // The tables (exposed for the virtual rotated bitmap and for tests).
  const std::vector<int32_t>& X1() const { return fX1; }
  const std::vector<int32_t>& X2() const { return fX2; }
  const std::vector<int32_t>& R1() const { return fR1; }
  const std::vector<int32_t>& R2() const { return fR2; }

 private:
  void Render1bitRow(int32_t y, uint8_t* out) const;
  // Whether the source rows lie at one stride from row 0 (the vector tile kernel's case).
  void DetectStride();
  // Pixels x0..x1-1 of row y given its covered span; out receives pixel x0.
  void RenderCovered(int32_t y, TQVSpan covered, int32_t x0, int32_t x1, uint8_t* out) const;

  TQVPlane fSrc;
  int32_t fWidth = 0, fHeight = 0;
  int32_t fBytesPerPixel = 0;
  uint8_t fBackground[16] = {};
  bool fX1Increasing = true, fX2Increasing = true;
  bool fStrided = false;
  int32_t fStride = 0;
  std::vector<int32_t> fX1, fX2, fR1, fR2;
  std::vector<int32_t> fColumns;  // 0, 1, 2, ...: whole rows for RenderPixels
};
