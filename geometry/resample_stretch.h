// Nearest-pixel stretch: destination column k takes source column Trunc(k * rx), row j source
// row Trunc(j * ry), rx = srcW / dstW and ry = srcH / dstH as 64-bit floats. Pixels are
// copied whole, whatever they hold; 1-bit rows bit by bit, most significant bit first.
#pragma once

#include <vector>

#include "geometry/resample_rows.h"
#include "base/qvtypes.h"

// Source index of each destination index.
std::vector<int32_t> QVStretchTable(int32_t srcSize, int32_t dstSize);

// bitsPerPixel: 1, 8, 16, 24, 32 or 48. Bands of destination rows go to `threads` threads
// when both images keep their rows in place and no progress is asked for; the result is the
// same on any number.
void QVStretchRows(const TQVRowsRef& src, const TQVRowsRef& dst, int32_t bitsPerPixel,
                   const TProgressEvent& onProgress = {}, TObject* sender = nullptr,
                   int32_t threads = 1);
// The same pixels, each copied as the rule states (the fast road is held to it).
void QVStretchRowsReference(const TQVRowsRef& src, const TQVRowsRef& dst, int32_t bitsPerPixel);
