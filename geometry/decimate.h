// A copy of every f-th pixel of every f-th row: a picture far larger than it is shown, reduced
// without averaging for drawing it while it moves, so that each drawn pixel reads a small
// copy instead of a cache line of its own in the huge original.
#pragma once

#include <cstdint>
#include <memory>

class TQVBitmap;

// The copy of a qv24RGB bitmap (its alpha channel alongside), pixel (x, y) of the copy being
// pixel (x * factor, y * factor) of the source; nullptr for other formats, a factor below 2
// or when memory is short.
std::unique_ptr<TQVBitmap> QVDecimatedCopy(TQVBitmap& source, int32_t factor);
