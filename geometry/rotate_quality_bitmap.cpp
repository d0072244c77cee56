// Bilinear and bicubic rotation of bitmaps.
#include <memory>

#include "geometry/rotate.h"
#include "geometry/rotate_bitmap_rows.h"
#include "geometry/rotate_geometry.h"
#include "geometry/rotate_quality.h"

namespace {

// Borrows the source's rows as a plane and sizes dest from the prepared rotation in the source's
// format. It then renders dest band by band, counting progress over its rows. A Prepare failure
// frees dest's image before returning false.
bool QualityInto(TQVBitmap* source, TQVBitmap* dest, double angle, const uint8_t* background,
                 TQVAntialiasMode mode, const TProgressEvent& onProgress, TObject* sender) {
  TQVRowLoan loan;
  if (!loan.Borrow(source)) return false;
  TQVQualityRotation rotation;
  if (!rotation.Prepare(loan.Plane(), angle, background, mode)) {
    dest->FreeImage(true);
    return false;
  }
  dest->SetFullReallocate(true);
  if (!dest->Allocate(rotation.Width(), rotation.Height(), source->PixelFormat())) return false;
  // An 8-bit palette bitmap also needs the source's palette in dest.
  if (source->PixelFormat() == qv8p) source->CopyPaletteTo(dest);
  TQVBitmapRowTarget rows(dest);
  TQVProgressCounter progress(onProgress, sender, rotation.Height());
  // The thread count depends on the pixel count, formed in 64 bits so Width * Height cannot
  // overflow 32 bits.
  QVRenderBands(rotation.Height(), TQVQualityRotation::kBandHeight, rows.RowBytes(),
                QVRotateThreadCount(int64_t{rotation.Width()} * rotation.Height()), rows.Target(),
                [&](int32_t y0, int32_t y1, uint8_t* const* out) {
                  rotation.RenderBand(y0, y1, out);
                },
                &progress);
  return true;
}

bool IsUsable(TQVBitmap* bitmap, double angle, TQVAntialiasMode mode) {
  return bitmap && !bitmap->IsEmpty() && QVIsUsableAngle(angle) &&
         (mode == qvrBilinear || mode == qvrBicubic);
}

}  // namespace

bool QVQRotateTo(TQVBitmap* Source, TQVBitmap* Dest, double Angle, TColor BackgroundColor,
                 TQVAntialiasMode AntialiasMode, TProgressEvent OnProgress, TObject* Sender) {
  if (!IsUsable(Source, Angle, AntialiasMode) || !Dest) return false;
  // QVQRotate renders into a temporary and calls back here with a different Dest, so the recursion
  // stops after one level.
  if (Source == Dest)
    return QVQRotate(Source, Angle, BackgroundColor, AntialiasMode, OnProgress, Sender);
  // The kernels read 3-byte pixels: any other format goes through a qv24RGB copy.
  std::unique_ptr<TQVBitmap> converted;
  TQVBitmap* source = Source;
  if (Source->PixelFormat() != qv24RGB) {
    converted = std::make_unique<TQVBitmap>();
    if (!converted->Allocate(Source->Width(), Source->Height(), qv24RGB)) return false;
    converted->CopyAndConvertFormat(Source);
    // Fails unless the conversion yielded a non-empty 24-bit bitmap; converted is released on
    // every return.
    if (converted->PixelFormat() != qv24RGB || converted->IsEmpty()) return false;
    source = converted.get();
  }
  const TRGB rgb = TColor2TRGB(BackgroundColor);
  // The background is given in the pixels' byte order, b first, to match the 3-byte layout the
  // kernels read.
  const uint8_t background[3] = {rgb.b, rgb.g, rgb.r};
  const bool done = QualityInto(source, Dest, Angle, background, AntialiasMode, OnProgress, Sender);
  // Changed is signalled even when rendering failed.
  Dest->Changed();
  return done;
}

bool QVQRotate(TQVBitmap* Bitmap, double Angle, TColor BackgroundColor,
               TQVAntialiasMode AntialiasMode, TProgressEvent OnProgress, TObject* Sender) {
  if (!IsUsable(Bitmap, Angle, AntialiasMode)) return false;
  // Renders into a temporary that is installed into Bitmap only on success, so a failure leaves
  // Bitmap as it was.
  TQVBitmap rotated;
  if (!QVQRotateTo(Bitmap, &rotated, Angle, BackgroundColor, AntialiasMode, OnProgress, Sender))
    return false;
  QVInstallImage(Bitmap, &rotated);
  return true;
}

bool QVQRotateTo8(TQVBitmap* Source, TQVBitmap* Dest, double Angle, uint8_t Background,
                  TQVAntialiasMode AntialiasMode) {
  if (!IsUsable(Source, Angle, AntialiasMode) || !Dest) return false;
  if (Source->BitCount() != 8) return false;
  if (Source == Dest) return QVQRotate8(Source, Angle, Background, AntialiasMode);
  // 8-bit sources skip conversion and progress reporting; the single Background byte is the whole
  // background colour.
  const bool done = QualityInto(Source, Dest, Angle, &Background, AntialiasMode, {}, nullptr);
  // The alpha flag is carried over from the source.
  Dest->SetIsAlpha(Source->IsAlpha());
  Dest->Changed();
  return done;
}

bool QVQRotate8(TQVBitmap* Bitmap, double Angle, uint8_t Background,
                TQVAntialiasMode AntialiasMode) {
  if (!IsUsable(Bitmap, Angle, AntialiasMode) || Bitmap->BitCount() != 8) return false;
  TQVBitmap rotated;
  if (!QVQRotateTo8(Bitmap, &rotated, Angle, Background, AntialiasMode)) return false;
  QVInstallImage(Bitmap, &rotated);
  return true;
}
