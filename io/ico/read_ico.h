// The icon and cursor readers (not written yet: it fails cleanly).
#pragma once

#include <cstdint>
#include <memory>

#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

void ICOReadStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, bool Preview,
                   TProgressRec& Progress, std::unique_ptr<TQVMask>& AlphaChannel, bool IgnoreAlpha,
                   bool ValidateLargeIcons);
void CURReadStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, bool Preview,
                   TProgressRec& Progress, std::unique_ptr<TQVMask>& AlphaChannel, bool IgnoreAlpha);
