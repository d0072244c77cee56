// The Targa reader: colour-mapped (types 1, 9), true-colour (2, 10) and grey (3, 11)
// images, plain or run-length coded; 1 (plain only), 8, 15/16, 24 and 32 bits; either
// corner as origin; the version 2 footer and extension area (author, date, job name, key
// colour, aspect ratio, gamma).
#pragma once

#include <cstdint>
#include <memory>

#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

struct TQVReaderEntry;

// Reads the Targa data at the stream's position into Bitmap and fills IOParams. AlphaChannel
// receives an 8-bit mask when the pixels carry alpha (32 bits, 32-bit colour map entries,
// grey with alpha, 16 bits with an attribute bit), unless IgnoreAlpha or every alpha value is
// 0. Preview: parameters only. Failure sets Progress's abort flag; data that ends early
// leaves the rows it did not reach black and opaque.
void ReadTGAStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview, std::unique_ptr<TQVMask>& AlphaChannel, bool IgnoreAlpha);

// Whether the stream holds a plausible Targa header: image type 1, 2, 3, 9, 10 or 11, pixel
// depth 1, 4, 8, 16, 24 or 32, colour-map type 0 or 1, width and height not 0 (position kept).
bool TryTGA(TStream& stream);
// What the rest of the system knows of this reader (io/tga/tga_entry.cpp).
const TQVReaderEntry& QVTGAReaderEntry();
