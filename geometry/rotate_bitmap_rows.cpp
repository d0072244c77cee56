#include "geometry/rotate_bitmap_rows.h"

#include <cstring>
#include <memory>

bool TQVRowLoan::Borrow(TQVBitmap* bitmap) {
  fRows.clear();
  fCopy.Free();
  fPlane = TQVPlane{};
  if (bitmap == nullptr || bitmap->IsEmpty()) return false;
  const int32_t W = bitmap->Width(), H = bitmap->Height(), bpp = bitmap->BitCount();
  try {
    fRows.resize(static_cast<size_t>(H));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (bitmap->Location() != qvFile && !bitmap->IsVirtual()) {
    for (int32_t y = 0; y < H; ++y) fRows[y] = static_cast<uint8_t*>(bitmap->Scanline(y));
    fPlane = TQVPlane{fRows.data(), W, H, bpp};
    return true;
  }
  // One working row at a time: read them all into memory now.
  if (!fCopy.Allocate(W, H, bpp)) return false;
  const TQVDataAccess access = bitmap->Access;
  bitmap->Access = {qvdRead};
  const size_t bytes = static_cast<size_t>(QVPlaneRowBytes(W, bpp));
  for (int32_t y = 0; y < H; ++y) std::memcpy(fCopy.Row(y), bitmap->Scanline(y), bytes);
  bitmap->Access = access;
  fPlane = fCopy.Plane();
  return true;
}

TQVBitmapRowTarget::TQVBitmapRowTarget(TQVBitmap* bitmap) : fBitmap(bitmap), fAccess(bitmap->Access) {
  fRowBytes = QVPlaneRowBytes(bitmap->Width(), bitmap->BitCount());
  if (bitmap->Location() != qvFile && !bitmap->IsVirtual()) {
    fRows.resize(static_cast<size_t>(bitmap->Height()));
    for (int32_t y = 0; y < bitmap->Height(); ++y)
      fRows[y] = static_cast<uint8_t*>(bitmap->Scanline(y));
    fTarget.Rows = fRows.data();
  } else {
    // Written whole, so never read back from the file.
    bitmap->Access = {qvdWrite};
    fTarget.RowAt = [bitmap](int32_t y) { return static_cast<uint8_t*>(bitmap->Scanline(y)); };
  }
}

TQVBitmapRowTarget::~TQVBitmapRowTarget() { fBitmap->Access = fAccess; }

bool QVFillPixelBytes(TQVPixelFormat format, double value, uint8_t pixel[16]) {
  std::memset(pixel, 0, 16);
  const int32_t bits = QVPixelFormat2BitCount(format);
  if (bits < 8 || bits > 128) return false;
  TQVBitmap one;
  if (!one.Allocate(1, 1, format)) return false;
  one.Fill(value);
  std::memcpy(pixel, one.Scanline(0), static_cast<size_t>(bits / 8));
  return true;
}

void QVInstallImage(TQVBitmap* bitmap, TQVBitmap* result) {
  if (bitmap == result || result->IsEmpty()) return;
  result->ColorProfile.Assign(bitmap->ColorProfile);
  // The result's storage is taken over when it lies where the bitmap would keep an image of
  // that size (a large image is then never held twice); otherwise the bitmap gets a copy in
  // its own storage, or the storage after all when the copy cannot be allocated (the old
  // image is gone by then).
  const int64_t bytes = result->RowLen() * result->Height();
  const TQVLocation own = bitmap->Location() == qvTBitmap ? qvTBitmap : bytes > bitmap->MinFileSize() ? qvFile : qvMemory;
  if (result->Location() != own) {
    bitmap->AssignImage(result);
    if (!bitmap->IsEmpty()) return;
  }
  // The move takes everything along; what is the bitmap's own is put back.
  TQVBitmap* alpha = bitmap->DetachAlphaChannel();
  const TNotifyEvent onChanged = bitmap->OnChanged;
  const bool isAlpha = bitmap->IsAlpha();
  const int64_t minFileSize = bitmap->MinFileSize();
  const TQVMemoryAllocator allocator = bitmap->MemoryAllocator();
  result->SwitchTo(bitmap);
  bitmap->OnChanged = onChanged;
  bitmap->SetIsAlpha(isAlpha);
  bitmap->SetMinFileSize(minFileSize);
  bitmap->SetMemoryAllocator(allocator);
  if (alpha) {
    if (alpha->Width() != bitmap->Width() || alpha->Height() != bitmap->Height())
      alpha->Resize(bitmap->Width(), bitmap->Height(), 255, 255, qvhLeft, qvvTop);
    bitmap->ReplaceAlphaChannel(alpha);
  }
  bitmap->Changed();
}

void QVInstallImageAndAlpha(TQVBitmap* bitmap, TQVBitmap* result) {
  if (bitmap == result || result->IsEmpty()) return;
  std::unique_ptr<TQVBitmap> alpha(result->DetachAlphaChannel());
  delete bitmap->DetachAlphaChannel();
  QVInstallImage(bitmap, result);
  if (alpha) bitmap->ReplaceAlphaChannel(alpha.release());
}
