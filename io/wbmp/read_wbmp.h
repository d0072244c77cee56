// The wireless bitmap reader: type 0 only (one bit per pixel, 1 = white, rows padded to
// whole bytes), with width and height stored as multi-byte integers.
#pragma once

#include <cstdint>
#include <memory>

#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

struct TQVReaderEntry;

// Reads the bitmap at the stream's position into Bitmap (qv1g) and fills IOParams. Preview:
// parameters only. Failure (another type, a size of 0, data that ends before the last row)
// sets Progress's abort flag.
void WBMPReadStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                    bool Preview);

// The next multi-byte integer: 7 bits a byte, most significant first, while bit 7 is set; at
// most 4 bytes. complete, when given, is false when the stream ended inside the number or a
// fourth byte still asked for more.
uint32_t ParseUINTVar(TStream& Stream, bool* complete = nullptr);

// What the rest of the system knows of this reader (io/wbmp/wbmp_entry.cpp).
const TQVReaderEntry& QVWBMPReaderEntry();
