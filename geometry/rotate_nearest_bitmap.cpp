// Nearest-pixel rotation of bitmaps of every pixel format.
#include <cstring>
#include <memory>

#include "geometry/rotate.h"
#include "geometry/rotate_bitmap_rows.h"
#include "geometry/rotate_geometry.h"
#include "geometry/rotate_nearest.h"
#include "geometry/rotate_quarter.h"

namespace {

// Allocates the destination in the source's format with the palette copied; 1-bit rows
// start cleared.
bool AllocateLike(TQVBitmap* source, TQVBitmap* dest, int64_t width, int64_t height) {
  // When the size does not fit, the destination's image is freed before failing.
  if (!QVFitsBitmap(width, height)) {
    dest->FreeImage(true);
    return false;
  }
  dest->SetFullReallocate(true);
  if (!dest->Allocate(static_cast<int32_t>(width), static_cast<int32_t>(height),
                      source->PixelFormat()))
    return false;
  // An 8-bit palette image needs the source's palette to show the same colours, because the
  // renderers copy only the indices.
  if (source->PixelFormat() == qv8p) source->CopyPaletteTo(dest);
  if (source->PixelFormat() == qv1g) dest->Fill(0);
  return true;
}

bool RotateInto(TQVBitmap* source, TQVBitmap* dest, double angle, TColor background,
                const TProgressEvent& onProgress, TObject* sender) {
  // The loan exposes the source's rows as a plane, and it lives until all bands below have read
  // them.
  TQVRowLoan loan;
  if (!loan.Borrow(source)) return false;
  const TQVPlane& src = loan.Plane();
  if (QVIsRightAngle(angle)) {
    const int32_t turns = QVRightAngleQuarterTurns(angle);
    // A multiple of 360 is a plain copy, and an empty copy counts as failure.
    if (turns == 0) {
      dest->Assign(source);
      return !dest->IsEmpty();
    }
    const TQVRotatedSize size = QVQuarterTurnedSize(src.Width, src.Height, turns);
    if (!AllocateLike(source, dest, size.Width, size.Height)) return false;
    const int32_t width = static_cast<int32_t>(size.Width);
    const int32_t height = static_cast<int32_t>(size.Height);
    TQVBitmapRowTarget rows(dest);
    TQVProgressCounter progress(onProgress, sender, height);
    // The thread count follows the pixel count; bands of 32 rows are rendered separately and
    // reported to the progress counter.
    const int32_t threads = QVRotateThreadCount(int64_t{width} * height);
    QVRenderBands(height, 32, rows.RowBytes(), threads, rows.Target(),
                  [&](int32_t y0, int32_t y1, uint8_t* const* out) {
                    QVQuarterTurnRows(src, turns, width, out, y0, y1);
                  },
                  &progress);
    return true;
  }
  uint8_t pixel[16];
  // The background colour becomes one pixel's bytes in the source's format, which Prepare copies
  // and which 1-bit planes ignore.
  QVFillPixelBytes(source->PixelFormat(), background, pixel);
  TQVNearestRotation rotation;
  if (!rotation.Prepare(src, angle, pixel)) {
    // A failed Prepare frees the destination's image, as AllocateLike does for a size that does
    // not fit.
    dest->FreeImage(true);
    return false;
  }
  // The size comes from Prepare, so the destination matches the tables.
  if (!AllocateLike(source, dest, rotation.Width(), rotation.Height())) return false;
  TQVBitmapRowTarget rows(dest);
  TQVProgressCounter progress(onProgress, sender, rotation.Height());
  const int32_t threads = QVRotateThreadCount(int64_t{rotation.Width()} * rotation.Height());
  QVRenderBands(rotation.Height(), 32, rows.RowBytes(), threads, rows.Target(),
                [&](int32_t y0, int32_t y1, uint8_t* const* out) {
                  // The band height of 32 equals TQVNearestRotation::kBandHeight, so RenderBand
                  // draws every row it is given.
                  rotation.RenderBand(y0, y1, out);
                },
                &progress);
  return true;
}

}  // namespace

bool QVGRotateTo(TQVBitmap* Source, TQVBitmap* Dest, double Angle, TColor BackgroundColor,
                 TProgressEvent OnProgress, TObject* Sender) {
  if (!Source || !Dest || Source->IsEmpty() || !QVIsUsableAngle(Angle)) return false;
  // Rendering reads the source rows while it writes the destination, so a bitmap rotated onto
  // itself goes through a temporary in QVGRotate.
  if (Source == Dest) return QVGRotate(Source, Angle, BackgroundColor, OnProgress, Sender);
  const bool done = RotateInto(Source, Dest, Angle, BackgroundColor, OnProgress, Sender);
  // Changed is signalled even after a failure, because the destination may already have been freed
  // or reallocated.
  Dest->Changed();
  return done;
}

bool QVGRotate(TQVBitmap* Bitmap, double Angle, TColor BackgroundColor, TProgressEvent OnProgress,
               TObject* Sender) {
  if (!Bitmap || Bitmap->IsEmpty() || !QVIsUsableAngle(Angle)) return false;
  TQVBitmap rotated;
  // The bitmap's image is replaced only after a complete rotation; on failure it keeps its image.
  if (!RotateInto(Bitmap, &rotated, Angle, BackgroundColor, OnProgress, Sender)) return false;
  QVInstallImage(Bitmap, &rotated);
  return true;
}
