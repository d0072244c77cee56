/*
 * Drives the rotation kernels over whole destination planes. QVRenderRows and QVRenderBands share
 * the destination rows among threads, or, when a row accessor has no fixed addresses, run on the
 * calling thread. Each plane operation frees `out`, prepares its rotation object and takes
 * quarter-turn shortcuts where the angle allows them. It then allocates the output from the
 * prepared size and renders straight into its row table. Every failure path leaves `out` empty.
 */
#include "geometry/rotate_plane_ops.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "geometry/rotate_coarse.h"
#include "geometry/rotate_geometry.h"
#include "geometry/rotate_nearest.h"
#include "geometry/rotate_quality.h"
#include "geometry/rotate_quarter.h"
#include "geometry/rotate_shear.h"

void QVRenderRows(int32_t height, int32_t threads, const TQVRowTarget& target,
                  const std::function<void(int32_t y, uint8_t* out)>& render,
                  TQVProgressCounter* progress, int64_t progressBase) {
  // An accessor's row address is valid only on the calling thread until its next call, so accessor
  // targets run as a single band.
  if (target.Rows == nullptr) threads = 1;
  QVParallelBands(height, threads, [&](int32_t begin, int32_t end, bool first) {
    // In a first band [0,100) of height 400, row y reports progressBase + (y + 1) * 4, so the
    // report reaches progressBase + 400 as the band ends.
    for (int32_t y = begin; y < end; ++y) {
      render(y, target.Row(y));
      // The first band stands for all of them.
      if (first && progress) progress->Report(progressBase + (y + 1 - begin) * int64_t{height} / (end - begin));
    }
  });
}

void QVRenderBands(int32_t height, int32_t bandHeight, int64_t rowBytes, int32_t threads,
                   const TQVRowTarget& target,
                   const std::function<void(int32_t y0, int32_t y1, uint8_t* const* rows)>& render,
                   TQVProgressCounter* progress, int64_t progressBase) {
  if (target.Rows == nullptr) {
    // One band at a time into a buffer, then out through the row accessor.
    std::vector<uint8_t> buffer;
    // The row table has bandHeight entries; a shorter last band uses only its first y1 - y0 of
    // them.
    std::vector<uint8_t*> rows(static_cast<size_t>(bandHeight));
    // Adds 64 bytes after the band's last row, the same amount TQVPlaneBuffer keeps after its last
    // row.
    buffer.resize(static_cast<size_t>(rowBytes * bandHeight + 64));
    for (int32_t k = 0; k < bandHeight; ++k) rows[k] = buffer.data() + rowBytes * k;
    for (int32_t y0 = 0; y0 < height; y0 += bandHeight) {
      const int32_t y1 = std::min(height, y0 + bandHeight);
      render(y0, y1, rows.data());
      for (int32_t y = y0; y < y1; ++y)
        std::memcpy(target.RowAt(y), rows[y - y0], static_cast<size_t>(rowBytes));
      // Progress here counts finished rows, y1 after each band.
      if (progress) progress->Report(progressBase + y1);
    }
    return;
  }
  // With fixed rows, each thread walks its own range band by band, and its last band is cut at the
  // range end, so no band spans two threads.
  QVParallelBands(height, threads, [&](int32_t begin, int32_t end, bool first) {
    for (int32_t y0 = begin; y0 < end; y0 += bandHeight) {
      const int32_t y1 = std::min(end, y0 + bandHeight);
      render(y0, y1, target.Rows + y0);
      // (y1 - begin) rows of this thread's range are done, scaled to the full height.
      if (first && progress) progress->Report(progressBase + (y1 - begin) * int64_t{height} / (end - begin));
    }
  });
}

namespace {

bool TurnPlane(const TQVPlane& src, int32_t turns, TQVPlaneBuffer& out, int32_t threads) {
  const TQVRotatedSize size = QVQuarterTurnedSize(src.Width, src.Height, turns);
  if (!out.Allocate(static_cast<int32_t>(size.Width), static_cast<int32_t>(size.Height),
                    src.BitsPerPixel))
    return false;
  const TQVPlane dst = out.Plane();
  // Packed 1-bit rows start all zero before the turn writes them, so the padding bits at the end
  // of each row are zero.
  if (src.BitsPerPixel == 1)
    for (int32_t y = 0; y < dst.Height; ++y)
      std::memset(dst.Rows[y], 0, static_cast<size_t>(QVPlaneRowBytes(dst.Width, 1)));
  // Each band writes destination rows [b, e), given the slice of the row table that starts at row
  // b.
  QVParallelBands(dst.Height, threads, [&](int32_t b, int32_t e, bool) {
    QVQuarterTurnRows(src, turns, dst.Width, dst.Rows + b, b, e);
  });
  return true;
}

}  // namespace

bool QVNearestRotatePlane(const TQVPlane& src, double angle, const uint8_t* background,
                          TQVPlaneBuffer& out, int32_t threads) {
  out.Free();
  if (src.IsEmpty() || !std::isfinite(angle)) return false;
  // Right angles become whole quarter turns and skip the sampling kernel.
  if (QVIsRightAngle(angle)) return TurnPlane(src, QVRightAngleQuarterTurns(angle), out, threads);
  TQVNearestRotation rotation;
  if (!rotation.Prepare(src, angle, background)) return false;
  // The output size comes from the prepared rotation, not from src.
  if (!out.Allocate(rotation.Width(), rotation.Height(), src.BitsPerPixel)) return false;
  TQVRowTarget target;
  target.Rows = out.Plane().Rows;
  // rowBytes is used only for a null row table; here the kernel renders directly into the plane's
  // own rows.
  QVRenderBands(rotation.Height(), TQVNearestRotation::kBandHeight, out.Stride(), threads, target,
                [&](int32_t y0, int32_t y1, uint8_t* const* rows) {
                  rotation.RenderBand(y0, y1, rows);
                });
  return true;
}

bool QVShearRotatePlane(const TQVPlane& src, double angle, bool antialias,
                        const uint8_t* background, TQVPlaneBuffer& out, int32_t threads) {
  out.Free();
  if (src.IsEmpty() || !std::isfinite(angle)) return false;
  // Angle 0 is a turn of zero quarters, which copies the plane.
  if (angle == 0) return TurnPlane(src, 0, out, threads);
  TQVShearRotation rotation;
  if (!rotation.Prepare(src, angle, antialias, background)) return false;
  // When the rotation needs no shear, its geometry reduces to whole quarter turns.
  if (!rotation.Shears()) return TurnPlane(src, rotation.Geometry().QuarterTurns, out, threads);
  // The first shear passes run before the output is allocated and report no progress.
  if (!rotation.RunFirstPasses(threads, nullptr)) return false;
  if (!out.Allocate(rotation.Width(), rotation.Height(), src.BitsPerPixel)) return false;
  TQVRowTarget target;
  target.Rows = out.Plane().Rows;
  QVRenderBands(rotation.Height(), TQVShearRotation::kBandHeight, out.Stride(), threads, target,
                [&](int32_t y0, int32_t y1, uint8_t* const* rows) {
                  rotation.RenderBand(y0, y1, rows);
                });
  return true;
}

bool QVCoarseRotatePlane(const TQVPlane& src, double angle, uint8_t background,
                         TQVPlaneBuffer& out, int32_t threads) {
  out.Free();
  TQVCoarseRotation rotation;
  if (!rotation.Prepare(src, angle, background)) return false;
  // An exact coarse rotation is a whole number of quarter turns.
  if (rotation.Exact()) return TurnPlane(src, rotation.Geometry().QuarterTurns, out, threads);
  if (!out.Allocate(rotation.Width(), rotation.Height(), src.BitsPerPixel)) return false;
  TQVRowTarget target;
  target.Rows = out.Plane().Rows;
  // The coarse kernel renders one row at a time rather than in bands.
  QVRenderRows(rotation.Height(), threads, target,
               [&](int32_t y, uint8_t* row) { rotation.RenderRow(y, row); });
  return true;
}

bool QVQualityRotatePlane(const TQVPlane& src, double angle, const uint8_t* background,
                          TQVAntialiasMode mode, TQVPlaneBuffer& out, int32_t threads) {
  out.Free();
  TQVQualityRotation rotation;
  // This path has no quarter-turn shortcut: right angles are resampled like any other angle.
  if (!rotation.Prepare(src, angle, background, mode)) return false;
  if (!out.Allocate(rotation.Width(), rotation.Height(), src.BitsPerPixel)) return false;
  TQVRowTarget target;
  target.Rows = out.Plane().Rows;
  QVRenderBands(rotation.Height(), TQVQualityRotation::kBandHeight, out.Stride(), threads, target,
                [&](int32_t y0, int32_t y1, uint8_t* const* rows) {
                  rotation.RenderBand(y0, y1, rows);
                });
  return true;
}
