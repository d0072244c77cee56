// Rotations of plain pixel planes through the fast kernels, into planes of their own:
// the building blocks of the bitmap rotations and what the tests hold against the
// reference implementations (rotate_reference.h). Same arguments and results as those.
#pragma once

#include <cstdint>

#include "geometry/rotate_parallel.h"
#include "geometry/rotate_plane.h"
#include "raster/qvtypes.h"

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
