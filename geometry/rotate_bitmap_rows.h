// How the rotations reach the rows of a TQVBitmap. Memory and platform-bitmap storage keep
// fixed row addresses, which the kernels (and their worker threads) use directly; a
// file-backed or virtual bitmap hands out one working row at a time, so its rows are read
// into memory all at once (the row loan) or written one after the other.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/rotate_plane.h"
#include "geometry/rotate_plane_ops.h"
#include "raster/bitmap.h"

// Every row of a bitmap for reading, valid until the loan ends (or the bitmap changes).
class TQVRowLoan {
 public:
  // False when a copy was needed and the memory could not be had.
  bool Borrow(TQVBitmap* bitmap);
  const TQVPlane& Plane() const { return fPlane; }

 private:
  std::vector<uint8_t*> fRows;
  TQVPlaneBuffer fCopy;
  TQVPlane fPlane;
};

// Where a rotation writes the rows of `bitmap` (allocated, not virtual).
class TQVBitmapRowTarget {
 public:
  explicit TQVBitmapRowTarget(TQVBitmap* bitmap);
  ~TQVBitmapRowTarget();
  TQVBitmapRowTarget(const TQVBitmapRowTarget&) = delete;
  TQVBitmapRowTarget& operator=(const TQVBitmapRowTarget&) = delete;
  const TQVRowTarget& Target() const { return fTarget; }
  // Bytes of a row the kernels write (the pixels, without padding).
  int64_t RowBytes() const { return fRowBytes; }

 private:
  TQVBitmap* fBitmap;
  TQVDataAccess fAccess;
  std::vector<uint8_t*> fRows;
  TQVRowTarget fTarget;
  int64_t fRowBytes = 0;
};

// One pixel of `format` as the bitmap's Fill writes `value` (a platform colour for colour
// formats, a number for grey ones). False for formats without whole-byte pixels.
bool QVFillPixelBytes(TQVPixelFormat format, double value, uint8_t pixel[16]);

// Replaces the image (size, format, rows, palette) of `bitmap` by that of `result` as
// AssignImage would (an alpha channel follows the new size; callbacks, adjustments and the
// allocation policy stay). The result's storage is taken over when it lies where the bitmap
// would keep the image (memory or file by its MinFileSize, or a platform bitmap), and when a
// copy cannot be allocated; otherwise the image is copied. `result` is left empty when its
// storage moved.
void QVInstallImage(TQVBitmap* bitmap, TQVBitmap* result);
// The same, with the result's alpha channel (or none) in place of the bitmap's.
void QVInstallImageAndAlpha(TQVBitmap* bitmap, TQVBitmap* result);

// Whether a rotated size fits a bitmap.
inline bool QVFitsBitmap(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX;
}
