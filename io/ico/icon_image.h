// What the icon and cursor readers share once they reach an image's info header: the guard,
// the allocation of bitmap and mask, and the pixel stage.
#pragma once

#include <memory>

#include "io/ico/icon_pixels.h"
#include "io/progress.h"

class TStream;

// Allocates `bitmap` in `format` and, unless ignoreAlpha, a mask of 255 (created when none
// was passed), then reads the pixels. False (abort flag set) when the size is refused or
// cannot be allocated.
bool DecodeIconImage(TStream& stream, TQVBitmap& bitmap, TQVPixelFormat format,
                     const TIconPixelJob& job, bool ignoreAlpha,
                     std::unique_ptr<TQVMask>& alphaChannel, TProgressRec& progress,
                     const char* what, TIconPixelResult& result);

// The colour table of depths up to 8: `count` entries of blue, green, red, reserved (black
// where the stream ends first).
std::vector<TRGB> ReadIconColorTable(TStream& stream, int32_t count);
