// Turning a bitmap upright after the EXIF orientation tag (1 to 8, as the EXIF standard
// defines them: 2 mirrored, 3 upside down, 4 mirrored upside down, 5 transposed, 6 turned
// a quarter counter-clockwise, 7 transversed, 8 turned a quarter clockwise).
#pragma once

#include <cstdint>

class TQVBitmap;

// Rewrites bitmap (1, 3 or 4 bytes per pixel, with its alpha channel) so that it shows
// upright. Other values change nothing. False when the new bitmap cannot be allocated.
bool QVApplyExifOrientation(TQVBitmap& bitmap, int32_t orientation);
