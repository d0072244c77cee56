// The PCX reader (not written yet: it fails cleanly).
#pragma once

#include <cstdint>
#include <memory>

#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

void ReadPcxStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, int32_t Size,
                   TProgressRec& Progress, bool Preview);
