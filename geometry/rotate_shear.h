// Three-shear rotation of 8-bit (one channel) and 24-bit (three channels) planes.
//
// The angle is used to a thousandth of a degree and brought into -45..45 by exact quarter
// turns (QVShearGeometry); the image is then sheared three times, each pixel mixed with
// its predecessor along the shear by the fractional shift (rotate_shear_mix.h). prev starts
// as the background and advances only on pixels written. Pass 1 shears rows into W1 x H,
// pass 2 shears columns into W1 x H2, pass 3 shears rows into the W3 x H2 result.
// Without antialias pixels are moved, not mixed (the same as a weight of 0).
//
// How it is computed: a column keeps one weight A over all its rows, so pass 2's mixing of
// a buffer-1 pixel with the one above it does not depend on where the column lands. Pass 1
// therefore writes those mixed rows directly (row m mixed with row m - 1, row H the trailing
// mix with the background), and pass 2 becomes a pure move: row r of its result takes, in
// each run of columns sharing a shift s, the bytes of mixed row r - s. Only row 0 differs
// (its first pixel's predecessor is the background, not the row above), and is made apart.
// The moves and pass 3 run together, band by band, so that pass 2's result never exists
// whole; nor does the quarter-turned source, whose rows pass 1 turns a band at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/rotate_geometry.h"
#include "geometry/rotate_parallel.h"
#include "geometry/rotate_plane.h"
#include "geometry/rotate_shear_mix.h"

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
  // Progress steps of the whole rotation: H + W1 + H2 (RunFirstPasses reports the first
  // H + W1 of them).
  int64_t ProgressSteps() const { return fGeometry.H + fGeometry.W1 + fGeometry.H2; }

  // Quarter turns, then pass 1 with the mixing of pass 2, and the scratch of `threads`
  // concurrent RenderBand calls. False without memory.
  bool RunFirstPasses(int32_t threads, TQVProgressCounter* progress);

  // Destination rows [y0, y1), at most kBandHeight of them (rows[k] is row y0 + k).
  static constexpr int32_t kBandHeight = 16;
  void RenderBand(int32_t y0, int32_t y1, uint8_t* const* rows) const;
  // Frees the internal buffers.
  void Release();

 private:
  // Columns of pass 2 moved together, so that the mixed rows read stay in cache and TLB.
  static constexpr int32_t kStrip = 512;
  // Bytes read and written past a run's end by the 16-byte moves.
  static constexpr int64_t kSlack = 16;
  // Rows ahead whose mixed bytes are prefetched while a row is moved.
  static constexpr int32_t kPrefetchRows = 4;

  // Rows of the quarter-turned source, turned a band at a time where a thread needs them.
  struct TSourceRows;
  bool BuildColumnTables();
  // Pass 1: row i (its pixels `in`) into W1 pixels.
  void ShearSourceRow(int32_t i, const uint8_t* in, uint8_t* out) const;
  void MixedRows(int32_t m0, int32_t m1, TSourceRows& source, uint8_t* prev, uint8_t* cur);
  void MoveColumns(int32_t r, int32_t strip, uint8_t* out) const;

  TQVPlane fSrc;
  TQVShearGeometry fGeometry;
  bool fAntialias = true;
  int32_t fChannels = 3;
  uint8_t fBackground[3] = {};
  // Buffer-1 rows mixed with the row above them by their column's weight; row H is the
  // trailing mix (the background where a column has none).
  TQVPlaneBuffer fMixed;
  std::vector<uint8_t> fFirstRow;       // row 0 of pass 2's result
  std::vector<uint8_t> fBackgroundRow;  // W1 background pixels
  // Per column of pass 2: shift and weight (0 without antialias), and the weight per byte
  // eight times over.
  std::vector<int32_t> fShift2, fA2;
  std::vector<int16_t> fWeight8;
  bool fShift2Increasing = true;
  // Runs of columns sharing one shift, split at strip edges: run k covers the row bytes
  // [fRunByte[k], fRunByte[k + 1]) with shift fRunShift[k], and reads them for row r at
  // r * stride + fRunOffset[k] from the first mixed row; strip s holds runs
  // [fStripRun[s], fStripRun[s + 1]).
  std::vector<int64_t> fRunByte, fRunOffset;
  std::vector<int32_t> fRunShift, fStripRun;
  // Pass 2's rows of one band, one buffer per concurrent RenderBand call.
  struct TBandScratch {
    std::vector<uint8_t> Bytes;
    std::atomic<bool> Busy{false};
  };
  std::unique_ptr<TBandScratch[]> fScratch;
  int32_t fScratchCount = 0;
  int64_t fBandRowBytes = 0;
};
