// The PNG reader: every colour type and bit depth of the format, interlaced or not, with
// transparency, text chunks, resolution and the background colour, through libpng.
#pragma once

#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

struct TQVReaderEntry;

// Reads the PNG at Stream's position (its signature) into Bitmap, with an alpha channel
// when the image has transparency, and fills IOParams. Preview: parameters only. Failure
// sets Progress's abort flag.
void ReadPNGStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview);

// Whether the stream begins with the first four bytes of the PNG signature (position kept).
bool IsPNGStream(TStream& stream);
// What the rest of the system knows of this reader (io/png/png_entry.cpp).
const TQVReaderEntry& QVPNGReaderEntry();
