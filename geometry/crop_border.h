// Transparent borders: the smallest rectangle of a bitmap that holds every pixel whose alpha
// is not 0, as told by its alpha channel.
#pragma once

#include "base/qvtypes.h"

class TQVBitmap;

// Inclusive rectangle of the visible pixels. Without an alpha channel the whole bitmap
// (0, 0, Width - 1, Height - 1); with nothing visible (Width, Height, -1, -1). The progress
// callback is accepted for symmetry with the other operations and never called.
TRect QVGetVisibleArea(TQVBitmap* bitmap, const TProgressEvent& onProgress = {});
