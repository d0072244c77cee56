// The PNG reader: every colour type and bit depth of the format, interlaced or not, with
// transparency, text chunks, resolution and the background colour, through libpng.
#pragma once

#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

// Reads the PNG at Stream's position (its signature) into Bitmap, with an alpha channel
// when the image has transparency, and fills IOParams. Preview: parameters only. Failure
// sets Progress's abort flag.
void ReadPNGStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview);
