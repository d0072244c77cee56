// TQVBitmap's own Resample members.
#include "geometry/resample.h"
#include "raster/bitmap.h"

void TQVBitmap::Resample(int32_t newWidth, int32_t newHeight, TResampleFilter filter,
                         bool maintainAspectRatio) {
  if (IsEmpty()) return;
  _QVAdjustResampleDimensions(newWidth, newHeight, Width(), Height(), maintainAspectRatio);
  if (newWidth == Width() && newHeight == Height()) return;
  TQVBitmap copy;
  copy.Assign(this);
  if (copy.IsEmpty()) return;
  // Resizing the bitmap itself first gives _QVResampleQVBitmap a destination of the target size,
  // while the copy taken above keeps the original pixels as the source.
  Resize(newWidth, newHeight, 0, 255, qvhLeft, qvvTop);
  // When the resize did not reach the new size, no resampling follows.
  if (Width() != newWidth || Height() != newHeight) return;
  _QVResampleQVBitmap(&copy, this, filter);
  Changed();
}

void TQVBitmap::Resample(double scaleBy, TResampleFilter filter) {
  if (scaleBy == 0 || IsEmpty()) return;
  // For example, 0.5 on 1000 x 600 asks for 500 x 300; a result outside the int32_t range is
  // refused before the cast.
  const int64_t w = Round(scaleBy * Width()), h = Round(scaleBy * Height());
  if (w > INT32_MAX || h > INT32_MAX || w < INT32_MIN || h < INT32_MIN) return;
  Resample(static_cast<int32_t>(w), static_cast<int32_t>(h), filter);
}
