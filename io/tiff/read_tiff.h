// The TIFF reader (not written yet: it fails cleanly).
#pragma once

#include <cstdint>
#include <memory>

#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

// numi receives the number of directories of the main chain; header: an already-read TIFF
// header or nullptr.
void TIFFReadStream(TQVBitmap& Bitmap, TStream& Stream, int32_t& numi, TIOParams& IOParams,
                    TProgressRec& Progress, bool Preview, std::unique_ptr<TQVMask>& AlphaChannel,
                    bool TranslateBase, bool IgnoreAlpha, bool IsExifThumb, bool IsEXIFData,
                    const void* Header);
