// TQVBitmap::RotateEx: picks the rotation path for the quality and the pixel format, and
// rotates the alpha channel alongside with the same geometry.
#include <memory>

#include "geometry/rotate.h"
#include "geometry/rotate_bitmap_rows.h"
#include "geometry/rotate_geometry.h"
#include "raster/bitmap.h"

namespace {

enum class TPath { Nearest, Shear, Quality };

TPath ChoosePath(TQVPixelFormat format, TQVAntialiasMode mode, double angle) {
  if (mode == qvrNone || (format != qv24RGB && format != qv1g)) return TPath::Nearest;
  if (QVIsRightAngle(angle) || mode == qvrFast || format == qv1g) return TPath::Shear;
  return TPath::Quality;
}

// The alpha channel rotated like an image of `format` would be, uncovered pixels 0.
// None when the rotation leaves it as it is (a zero shear angle).
bool RotateAlpha(TQVBitmap* alpha, TQVPixelFormat format, TPath path, double angle,
                 TQVAntialiasMode mode, std::unique_ptr<TQVBitmap>& rotated) {
  rotated = std::make_unique<TQVBitmap>();
  switch (path) {
    case TPath::Nearest:
      return QVGRotateTo(alpha, rotated.get(), angle, 0);
    case TPath::Quality:
      return QVQRotateTo8(alpha, rotated.get(), angle, 0, mode);
    case TPath::Shear:
      rotated->Assign(alpha);
      if (rotated->IsEmpty()) return false;
      if (format == qv1g) return _rotate8bit(rotated.get(), angle, 0);
      if (angle == 0) {
        rotated.reset();
        return true;
      }
      return _RotateEx8(rotated.get(), angle, true, 0);
  }
  return false;
}

}  // namespace

bool TQVBitmap::RotateEx(double Angle, TQVAntialiasMode AntialiasMode, TColor BackgroundColor,
                         TProgressEvent OnProgress, TObject* Sender) {
  if (IsEmpty() || !QVIsUsableAngle(Angle)) return false;
  const TQVPixelFormat format = PixelFormat();
  const TPath path = ChoosePath(format, AntialiasMode, Angle);

  // The alpha channel first: if it cannot be rotated nothing has changed yet.
  std::unique_ptr<TQVBitmap> alpha;
  if (TQVBitmap* current = AlphaChannelOpt()) {
    if (!RotateAlpha(current, format, path, Angle, AntialiasMode, alpha)) return false;
  }

  TQVBitmap rotated;
  bool done = false;
  switch (path) {
    case TPath::Nearest:
      done = QVGRotateTo(this, &rotated, Angle, BackgroundColor, OnProgress, Sender);
      break;
    case TPath::Quality:
      done = QVQRotateTo(this, &rotated, Angle, BackgroundColor, AntialiasMode, OnProgress, Sender);
      break;
    case TPath::Shear: {
      // In place; the alpha channel is detached meanwhile so that it is not resized.
      if (Angle == 0) return true;
      std::unique_ptr<TQVBitmap> keep(DetachAlphaChannel());
      done = _RotateEx(this, Angle, true, TColor2TRGB(BackgroundColor), OnProgress, Sender);
      if (done && alpha) {
        alpha->SyncFull();
        ReplaceAlphaChannel(alpha.release());
      } else if (keep) {
        ReplaceAlphaChannel(keep.release());
      }
      if (done) Changed();
      return done;
    }
  }
  if (!done) return false;
  std::unique_ptr<TQVBitmap> keep(DetachAlphaChannel());
  QVInstallImage(this, &rotated);
  if (alpha) {
    alpha->SyncFull();
    ReplaceAlphaChannel(alpha.release());
  }
  Changed();
  return true;
}

bool TQVBitmap::Rotate(double Angle, TQVAntialiasMode AntialiasMode, TColor BackgroundColor) {
  return RotateEx(Angle, AntialiasMode, BackgroundColor);
}

bool TQVBitmap::Rotate(double Angle, bool AntiAlias, TQVAntialiasMode AntialiasMode,
                       TColor BackgroundColor) {
  return RotateEx(Angle, AntiAlias ? AntialiasMode : qvrNone, BackgroundColor);
}
