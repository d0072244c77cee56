// The fast linear method (rfFastLinear): edge-aligned, 17-bit fixed point (131072 = 1.0).
//
// zx = dstW / srcW. Destination column x reads source position cx = x / zx, start =
// Trunc(cx). Shrinking (zx <= 1) it is the mean (sum div count) of source columns start ..
// Trunc(min(x + 1, dstW - 1) / zx + 1e-10) inclusive, so neighbouring windows share a
// column; enlarging it is a + ((b - a) * frac) div 131072 between columns start and
// min(start + 1, srcW - 1), frac = Trunc((cx - start) * 131072). The horizontal pass fills
// a dstW x srcH buffer, the vertical pass reads it with the same rules on rows.
#pragma once

#include "geometry/resample_rows.h"
#include "geometry/resample_kernel.h"

// channels = 3 (B, G, R) or 1 (grey, alpha).
// Shrinking both ways works in strips of destination rows (resample_box_rows.h), on `threads`
// when the rows stay put; without the vector road's byte permutes, or with windows wider
// than it takes, the means run on the kernel method's passes instead.
void QVFastLinearResample(const TQVRowsRef& src, const TQVRowsRef& dst, int32_t channels,
                          TQVKernelImpl impl = TQVKernelImpl::Fast, int32_t threads = 1);
// One little-endian word per sample (qv16g: 1 channel, qv48RGB: 3), same rules.
void QVFastLinearResample16(const TQVRowsRef& src, const TQVRowsRef& dst, int32_t channels);
// A 1-bit source (1 = 255) into a B, G, R destination.
void QVFastLinearResample1(const TQVRowsRef& src, const TQVRowsRef& dst);
