// The BMP reader: Windows (v1 to v5) and OS/2 device-independent bitmaps of 1, 4, 8, 16,
// 24 and 32 bits, uncompressed, RLE8, RLE4 and bit fields, bottom-up or top-down.
#pragma once

#include <cstdint>
#include <memory>

#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

struct TQVReaderEntry;

// Reads the BMP data at the stream's position into bitmap and fills params.
// blockDim: bytes of the whole BMP block when known, else 0. preview: parameters only.
// missingFileHead: the data starts with the info header. alphaChannel receives an 8-bit
// mask for 32-bit images with real transparency (unless ignoreAlpha), else stays empty.
// Failure sets progress's abort flag.
void BMPReadStream(TStream& stream, TQVBitmap& bitmap, int32_t blockDim, TIOParams& params,
                   TProgressRec& progress, bool preview, bool missingFileHead,
                   std::unique_ptr<TQVMask>& alphaChannel, bool ignoreAlpha);

// What the rest of the system knows of this reader (io/bmp/bmp_entry.cpp).
const TQVReaderEntry& QVBMPReaderEntry();
