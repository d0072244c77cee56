// Rotations of plain pixel planes through the fast kernels, into planes of their own:
// the building blocks of the bitmap rotations and what the tests hold against the
// reference implementations (rotate_reference.h). Same arguments and results as those.
#pragma once

#include <cstdint>

#include "geometry/rotate_parallel.h"
#include "geometry/rotate_plane.h"
#include "base/qvtypes.h"

bool QVNearestRotatePlane(const TQVPlane& src, double angle, const uint8_t* background,
                          TQVPlaneBuffer& out, int32_t threads = 1);
bool QVShearRotatePlane(const TQVPlane& src, double angle, bool antialias,
                        const uint8_t* background, TQVPlaneBuffer& out, int32_t threads = 1);
bool QVCoarseRotatePlane(const TQVPlane& src, double angle, uint8_t background,
                         TQVPlaneBuffer& out, int32_t threads = 1);
bool QVQualityRotatePlane(const TQVPlane& src, double angle, const uint8_t* background,
                          TQVAntialiasMode mode, TQVPlaneBuffer& out, int32_t threads = 1);

// Where a rotation writes its rows: fixed row addresses that worker threads may share, or
// (Rows null) a row accessor whose address stays valid only until the next call, used on
// the calling thread one row after the other.
struct TQVRowTarget {
  uint8_t* const* Rows = nullptr;
  std::function<uint8_t*(int32_t row)> RowAt;
  uint8_t* Row(int32_t y) const { return Rows ? Rows[y] : RowAt(y); }
};

// Renders rows [0, height) through render(y, out), in parallel bands for fixed rows.
// Progress runs from `progressBase` to progressBase + height steps.
void QVRenderRows(int32_t height, int32_t threads, const TQVRowTarget& target,
                  const std::function<void(int32_t y, uint8_t* out)>& render,
                  TQVProgressCounter* progress = nullptr, int64_t progressBase = 0);

// Renders rows [0, height) in bands of up to `bandHeight` rows through
// render(y0, y1, rows), rows[k] being row y0 + k of `rowBytes` bytes; kernels that walk the
// source along slanted lines go through a band column block by column block, so that the
// source they read stays in cache. Rows without fixed addresses get a band buffer that is
// copied out row by row.
void QVRenderBands(int32_t height, int32_t bandHeight, int64_t rowBytes, int32_t threads,
                   const TQVRowTarget& target,
                   const std::function<void(int32_t y0, int32_t y1, uint8_t* const* rows)>& render,
                   TQVProgressCounter* progress = nullptr, int64_t progressBase = 0);
