// The GIF reader (not written yet: it fails cleanly).
#pragma once

#include <cstdint>
#include <memory>

#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

// numi receives the frame count.
void ReadGIFStream(TStream& Stream, TQVBitmap& Bitmap, int32_t& numi, TIOParams& IOParams,
                   TProgressRec& Progress, bool Preview, std::unique_ptr<TQVMask>& AlphaChannel,
                   bool IgnoreTransparency);
