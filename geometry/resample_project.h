// Black-and-white projection (rfProjectBW, rfProjectWB) and the reduction of 1-bit images to
// grey. Both keep thin lines visible when shrinking line art: a destination pixel looks at
// the whole window of source pixels it stands for.
#pragma once

#include "geometry/resample_rows.h"

// A B, G, R source into a 1-bit destination (most significant bit first). Column window of
// k: X[k - 1] .. X[k] with X[k] = Trunc(k * srcW / dstW); row window of j: Trunc(zy (j - 1))
// .. Trunc(zy j); index 0 looks at 0 only. whiteOnBlack (rfProjectWB): starts black, white
// where any pixel of the window has all channels above 128; otherwise (rfProjectBW) starts
// white, black where any pixel has all channels below 128.
void QVProjectRows(const TQVRowsRef& src, const TQVRowsRef& dst, bool whiteOnBlack);

// The rectangle (x1, y1)-(x2, y2) of a 1-bit source into a B, G, R destination: each pixel
// is 255 * (set bits in its window) div (pixels in the window), in all three channels.
void QVReduce1bitToGrey(const TQVRowsRef& src, const TQVRowsRef& dst, int32_t x1, int32_t y1,
                        int32_t x2, int32_t y2);
