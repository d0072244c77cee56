// The portable map reader: bit maps (P1 text, P4 binary), grey maps (P2, P5) and colour
// maps (P3, P6), with maximum values up to 65535 (two big-endian bytes per sample when above
// 255) and comments wherever a separator may stand.
#pragma once

#include <cstdint>
#include <memory>

#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

struct TQVReaderEntry;

// Reads the map at the stream's position into Bitmap and fills IOParams (size, depth, the
// header's comments in PXM_Comments). Every sample is scaled from 0..maximum value to the full
// range. Preview: parameters only. Failure sets Progress's abort flag; data that ends early
// leaves the rows it did not reach black (white for P4).
void PXMReadStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview);

// Whether the stream begins with a portable-map header: the magic P1 to P6, then a positive
// width and height (comments skipped; position kept).
bool TryPXM(TStream& stream);
// What the rest of the system knows of this reader (io/pnm/pxm_entry.cpp).
const TQVReaderEntry& QVPXMReaderEntry();
