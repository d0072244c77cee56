// The Targa reader (not written yet: it fails cleanly).
#pragma once

#include <cstdint>
#include <memory>

#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

void ReadTGAStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview, std::unique_ptr<TQVMask>& AlphaChannel, bool IgnoreAlpha);
