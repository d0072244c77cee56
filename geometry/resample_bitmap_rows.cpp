/*
 * Builds a TQVRowsRef that describes a bitmap's rows for the row kernels. For bitmaps that are
 * neither file-backed nor virtual, it is a table of Scanline pointers filled once in the caller's
 * vector, which must outlive the reference. For the others, it is a callback that calls Scanline
 * for each row.
 */
#include "geometry/resample_bitmap_rows.h"

#include "raster/bitmap.h"

namespace {

uint8_t* FetchRow(void* context, int32_t row) {
  return static_cast<uint8_t*>(static_cast<TQVBitmap*>(context)->Scanline(row));
}

}  // namespace

bool QVBitmapRowsStable(TQVBitmap* bitmap) {
  return bitmap->Location() != qvFile && !bitmap->IsVirtual();
}

TQVRowsRef QVBitmapRows(TQVBitmap* bitmap, std::vector<uint8_t*>& table) {
  TQVRowsRef ref;
  ref.width = bitmap->Width();
  ref.height = bitmap->Height();
  if (bitmap->IsEmpty()) {
    ref.width = ref.height = 0;
    return ref;
  }
  if (QVBitmapRowsStable(bitmap)) {
    table.resize(static_cast<size_t>(ref.height));
    for (int32_t y = 0; y < ref.height; ++y) table[static_cast<size_t>(y)] = static_cast<uint8_t*>(bitmap->Scanline(y));
    ref.table = table.data();
  } else {
    ref.fetch = FetchRow;
    ref.context = bitmap;
  }
  return ref;
}
