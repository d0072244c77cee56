// The PCX reader: 1 bit (black and white), 2 and 4 bits packed in one plane or 1 bit in 2 to
// 4 planes (through the header's 16-colour palette), 8 bits through the 256-colour palette at
// the end of the file, and 24 bits as three 8-bit planes; plain or run-length lines.
#pragma once

#include <cstdint>
#include <memory>

#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

struct TQVReaderEntry;

// Reads the PCX data at the stream's position into Bitmap and fills IOParams. Size: bytes of
// PCX data from there, header included (the 256-colour palette is its last 768 bytes).
// Preview: parameters only. Failure sets Progress's abort flag; data that ends early leaves
// the rows it did not reach black.
void ReadPcxStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, int32_t Size,
                   TProgressRec& Progress, bool Preview);

// What the rest of the system knows of this reader (io/pcx/pcx_entry.cpp).
const TQVReaderEntry& QVPCXReaderEntry();
