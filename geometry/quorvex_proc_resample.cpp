// TQuorvexProc's resampling of its attached bitmap.
#include "geometry/quorvex_proc.h"
#include "geometry/resample.h"
#include "geometry/rotate_bitmap_rows.h"
#include "raster/bitmap.h"

void TQuorvexProc::ResampleTo(TQVBitmap* target, int32_t newWidth, int32_t newHeight,
                              bool maintainAspectRatio, TResampleFilter filter) {
  TQVBitmap* source = fAttachedBitmap;
  if (source == nullptr || target == nullptr || target == source || source->IsEmpty()) return;
  _QVAdjustResampleDimensions(newWidth, newHeight, source->Width(), source->Height(), maintainAspectRatio);
  if (!target->Allocate(newWidth, newHeight, source->PixelFormat())) return;
  if (source->PixelFormat() == qv8p) source->CopyPaletteTo(target);
  _QVResampleQVBitmap(source, target, filter, OnProgress, this);
}

void TQuorvexProc::Resample(int32_t newWidth, int32_t newHeight, bool maintainAspectRatio,
                            TResampleFilter filter) {
  TQVBitmap* bitmap = fAttachedBitmap;
  if (bitmap == nullptr || bitmap->IsEmpty()) return;
  _QVAdjustResampleDimensions(newWidth, newHeight, bitmap->Width(), bitmap->Height(), maintainAspectRatio);
  if (newWidth == bitmap->Width() && newHeight == bitmap->Height()) return;
  TQVBitmap result;
  ResampleTo(&result, newWidth, newHeight, false, filter);
  // A target that could not be allocated leaves the image as it was.
  if (result.IsEmpty()) return;
  AutoSaveUndo(UndoStepName("Resample %d, %d", newWidth, newHeight));
  // The result carries the image's display adjustments and profile, not a fresh bitmap's.
  result.CopyAdjustmentsFrom(*bitmap);
  result.ColorProfile.Assign(bitmap->ColorProfile);
  // The result becomes the image, with no second copy of it.
  QVInstallImageAndAlpha(bitmap, &result);
  Update();
}
