// TQVRowsRef over a TQVBitmap: a row table when its rows stay put (memory and platform
// bitmaps), the bitmap's own Scanline otherwise (file-backed and virtual bitmaps).
#pragma once

#include <vector>

#include "geometry/resample_rows.h"

class TQVBitmap;

TQVRowsRef QVBitmapRows(TQVBitmap* bitmap, std::vector<uint8_t*>& table);
// Whether worker threads may share the bitmap's rows.
bool QVBitmapRowsStable(TQVBitmap* bitmap);
