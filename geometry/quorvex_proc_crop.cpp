// TQuorvexProc's cropping of its attached bitmap: to a rectangle, or to its visible area.
#include <algorithm>

#include "geometry/crop_border.h"
#include "geometry/quorvex_proc.h"
#include "geometry/rotate_bitmap_rows.h"
#include "geometry/undo_store.h"
#include "raster/bitmap.h"

void TQuorvexProc::Crop(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  TQVBitmap* bitmap = fAttachedBitmap;
  if (bitmap == nullptr || bitmap->IsEmpty()) return;
  const int32_t width = bitmap->Width(), height = bitmap->Height();
  if (x2 < x1 || y2 < y1) return;
  // A rectangle reaching past the image is cut to it: a crop never enlarges the bitmap and
  // never reads outside it.
  const TRect rect{std::max(x1, 0), std::max(y1, 0), std::min(x2, width - 1), std::min(y2, height - 1)};
  if (rect.Right < rect.Left || rect.Bottom < rect.Top) return;
  if (rect.Left == 0 && rect.Top == 0 && rect.Right == width - 1 && rect.Bottom == height - 1) return;

  TQVBitmap cropped(bitmap, rect);
  // Out of memory for the copy: the image stays as it was.
  if (cropped.IsEmpty()) return;
  AutoSaveUndo(UndoStepName("Crop %d, %d, %d, %d", x1, y1, x2, y2));
  // The cropped copy becomes the image, with no second copy of it.
  QVInstallImageAndAlpha(bitmap, &cropped);
  Update();
}

void TQuorvexProc::Crop(const TRect& rect) {
  Crop(rect.Left, rect.Top, rect.Right, rect.Bottom);
}

void TQuorvexProc::CropTransparentBorder() {
  if (fAttachedBitmap == nullptr) return;
  const TRect area = QVGetVisibleArea(fAttachedBitmap, OnProgress);
  if (area.Right < 0 || area.Bottom < 0) return;
  const bool autoUndo = AutoUndo;
  AutoUndo = false;
  try {
    Crop(area);
  } catch (...) {
    AutoUndo = autoUndo;
    throw;
  }
  AutoUndo = autoUndo;
}
