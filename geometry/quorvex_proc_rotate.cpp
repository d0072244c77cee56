/*
 * Rotation of TQuorvexProc's attached bitmap. The undo step is recorded before the bitmap's own
 * RotateEx changes it, and then the view is told to update; the boolean overload turns a false
 * AntiAlias into qvrNone.
 */
#include <cmath>

#include "geometry/quorvex_proc.h"
#include "geometry/undo_store.h"
#include "raster/bitmap.h"

void TQuorvexProc::Rotate(double Angle, TQVAntialiasMode AntiAliasMode, TColor BackgroundColor) {
  if (fAttachedBitmap == nullptr || Angle == 0 || !std::isfinite(Angle)) return;
  AutoSaveUndo(UndoStepName("Rotate %f", Angle));
  const TColor background = BackgroundColor == -1 ? Background : BackgroundColor;
  fAttachedBitmap->RotateEx(Angle, AntiAliasMode, background, OnProgress, this);
  Update();
}

void TQuorvexProc::Rotate(double Angle, bool AntiAlias, TQVAntialiasMode AntiAliasMode,
                          TColor BackgroundColor) {
  Rotate(Angle, AntiAlias ? AntiAliasMode : qvrNone, BackgroundColor);
}
