// Three-shear and 1-bit rotation of bitmaps in place.
#include <cstring>

#include "geometry/rotate.h"
#include "geometry/rotate_bitmap_rows.h"
#include "geometry/rotate_coarse.h"
#include "geometry/rotate_geometry.h"
#include "geometry/rotate_quarter.h"
#include "geometry/rotate_shear.h"

namespace {

// Quarter turns of `source` into `dest` (same format, palette copied).
bool TurnInto(TQVBitmap* source, const TQVPlane& src, int32_t turns, TQVBitmap* dest,
              TQVProgressCounter* progress) {
  const TQVRotatedSize size = QVQuarterTurnedSize(src.Width, src.Height, turns);
  if (!dest->Allocate(static_cast<int32_t>(size.Width), static_cast<int32_t>(size.Height),
                      source->PixelFormat()))
    return false;
  if (source->PixelFormat() == qv8p) source->CopyPaletteTo(dest);
  if (source->PixelFormat() == qv1g) dest->Fill(0);
  const int32_t width = static_cast<int32_t>(size.Width);
  const int32_t height = static_cast<int32_t>(size.Height);
  TQVBitmapRowTarget rows(dest);
  // The destination is filled in bands of 32 rows, with the thread count taken from the
  // destination's pixel count.
  QVRenderBands(height, 32, rows.RowBytes(), QVRotateThreadCount(int64_t{width} * height),
                rows.Target(),
                [&](int32_t y0, int32_t y1, uint8_t* const* out) {
                  QVQuarterTurnRows(src, turns, width, out, y0, y1);
                },
                progress);
  return true;
}

// The three-shear rotation of a 24-bit or 8-bit bitmap into a new image.
bool ShearInto(TQVBitmap* bitmap, double angle, bool antialias, const uint8_t* background,
               TQVBitmap* result, const TProgressEvent& onProgress, TObject* sender) {
  // The source rows are borrowed as a plane. If they cannot be borrowed, the bitmap stays
  // unchanged.
  TQVRowLoan loan;
  if (!loan.Borrow(bitmap)) return false;
  TQVShearRotation rotation;
  if (!rotation.Prepare(loan.Plane(), angle, antialias, background)) return false;
  // With nothing to shear, only the quarter turns run. Here the progress total is the bitmap's
  // width.
  if (!rotation.Shears()) {
    TQVProgressCounter progress(onProgress, sender, bitmap->Width());
    return TurnInto(bitmap, loan.Plane(), rotation.Geometry().QuarterTurns, result, &progress);
  }
  const TQVShearGeometry& g = rotation.Geometry();
  // The thread count comes from the final result's area, W3 x H2. The same count sizes the band
  // scratch that RunFirstPasses makes.
  const int32_t threads = QVRotateThreadCount(g.W3 * g.H2);
  TQVProgressCounter progress(onProgress, sender, rotation.ProgressSteps());
  // The first passes and their buffers are completed before the result is allocated. A failure in
  // either step returns false before any pixel is written.
  if (!rotation.RunFirstPasses(threads, &progress)) return false;
  if (!result->Allocate(rotation.Width(), rotation.Height(), bitmap->PixelFormat())) return false;
  // Paletted results take the source palette, so the moved indices keep their colours.
  if (bitmap->PixelFormat() == qv8p) bitmap->CopyPaletteTo(result);
  TQVBitmapRowTarget rows(result);
  QVRenderBands(rotation.Height(), TQVShearRotation::kBandHeight, rows.RowBytes(), threads,
                rows.Target(),
                [&](int32_t y0, int32_t y1, uint8_t* const* out) {
                  rotation.RenderBand(y0, y1, out);
                },
                &progress, g.H + g.W1);
  return true;
}

bool CoarseInto(TQVBitmap* bitmap, double angle, uint8_t background, TQVBitmap* result,
                const TProgressEvent& onProgress, TObject* sender) {
  TQVRowLoan loan;
  if (!loan.Borrow(bitmap)) return false;
  TQVCoarseRotation rotation;
  // The coarse rotation moves pixels without mixing them and serves the 1-bit and 8-bit paths.
  // Exact angles fall back to the quarter turns.
  if (!rotation.Prepare(loan.Plane(), angle, background)) return false;
  TQVProgressCounter progress(onProgress, sender, rotation.Height());
  if (rotation.Exact())
    return TurnInto(bitmap, loan.Plane(), rotation.Geometry().QuarterTurns, result, &progress);
  if (!result->Allocate(rotation.Width(), rotation.Height(), bitmap->PixelFormat())) return false;
  if (bitmap->PixelFormat() == qv8p) bitmap->CopyPaletteTo(result);
  TQVBitmapRowTarget rows(result);
  QVRenderBands(rotation.Height(), 32, rows.RowBytes(),
                QVRotateThreadCount(int64_t{rotation.Width()} * rotation.Height()), rows.Target(),
                [&](int32_t y0, int32_t y1, uint8_t* const* out) {
                  // Each destination row is rendered separately into its slot of the band.
                  for (int32_t y = y0; y < y1; ++y) rotation.RenderRow(y, out[y - y0]);
                },
                &progress);
  return true;
}

// The bitmap's image is replaced only after a successful rotation. On failure it is left as it
// was, and the local result is destroyed with the caller's frame.
bool Install(TQVBitmap* bitmap, TQVBitmap* result, bool done) {
  if (!done) return false;
  QVInstallImage(bitmap, result);
  bitmap->Changed();
  return true;
}

}  // namespace

bool _RotateEx(TQVBitmap* Bitmap, double Angle, bool Antialias, TRGB BackgroundRGB,
               TProgressEvent OnProgress, TObject* Sender) {
  // A zero angle returns false and leaves the bitmap as it was.
  if (!Bitmap || Bitmap->IsEmpty() || !QVIsUsableAngle(Angle) || Angle == 0) return false;
  if (Bitmap->PixelFormat() == qv1g) {
    // The background bit is 1 only when all three channels are nonzero. For example, (255, 255, 0)
    // gives 0.
    const bool bit = BackgroundRGB.r != 0 && BackgroundRGB.g != 0 && BackgroundRGB.b != 0;
    return _rotate1bitEx(Bitmap, Angle, bit, OnProgress, Sender);
  }
  // Other formats would be misread as 24-bit pixels.
  if (Bitmap->PixelFormat() != qv24RGB) return false;
  // The background is given in B, G, R byte order, the order of the pixel bytes.
  const uint8_t background[3] = {BackgroundRGB.b, BackgroundRGB.g, BackgroundRGB.r};
  TQVBitmap result;
  return Install(Bitmap, &result,
                 ShearInto(Bitmap, Angle, Antialias, background, &result, OnProgress, Sender));
}

bool _RotateEx8(TQVBitmap* Bitmap, double Angle, bool Antialias, uint8_t Background,
                TProgressEvent OnProgress, TObject* Sender) {
  if (!Bitmap || Bitmap->IsEmpty() || !QVIsUsableAngle(Angle) || Angle == 0) return false;
  // Only 8-bit grey and paletted bitmaps take the shear path here. Their single background byte
  // serves as the one-channel background.
  if (Bitmap->PixelFormat() != qv8g && Bitmap->PixelFormat() != qv8p) return false;
  TQVBitmap result;
  return Install(Bitmap, &result,
                 ShearInto(Bitmap, Angle, Antialias, &Background, &result, OnProgress, Sender));
}

bool _rotate1bitEx(TQVBitmap* Bitmap, double Angle, bool BackgroundBit, TProgressEvent OnProgress,
                   TObject* Sender) {
  // Unlike the shear entry points, a zero angle is not rejected here.
  if (!Bitmap || Bitmap->IsEmpty() || !QVIsUsableAngle(Angle)) return false;
  if (Bitmap->PixelFormat() != qv1g) return false;
  TQVBitmap result;
  return Install(Bitmap, &result,
                 CoarseInto(Bitmap, Angle, BackgroundBit ? 1 : 0, &result, OnProgress, Sender));
}

bool _rotate8bit(TQVBitmap* Bitmap, double Angle, uint8_t Background) {
  if (!Bitmap || Bitmap->IsEmpty() || !QVIsUsableAngle(Angle)) return false;
  // Any 8-bit bitmap is accepted and rotated coarsely, without antialias or progress reports.
  if (Bitmap->BitCount() != 8) return false;
  TQVBitmap result;
  return Install(Bitmap, &result, CoarseInto(Bitmap, Angle, Background, &result, {}, nullptr));
}
