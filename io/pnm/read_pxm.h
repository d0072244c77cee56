// The portable map reader (not written yet: it fails cleanly).
#pragma once

#include <cstdint>
#include <memory>

#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

void PXMReadStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview);
