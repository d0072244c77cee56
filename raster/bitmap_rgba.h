// The pixels of a bitmap as the view shows them, in a plain interchange form.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/bitmap.h"

// 8-bit RGBA rows from the top, without padding: other pixel formats are converted to
// blue-green-red first, and alpha is 255 where the bitmap has no alpha channel.
std::vector<uint8_t> QVBitmapToRGBA(TQVBitmap& bitmap);
