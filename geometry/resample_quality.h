// The quality method (rfBilinear, rfBicubic): per axis the ratio source / destination picks
// reduction (ratio >= 1) or enlargement.
//
// Reduction: destination i covers source [i * r, (i + 1) * r); each source pixel it overlaps
// weighs by its coverage (a boundary within 1e-4 below a source boundary is moved onto it).
// Enlargement: destination i samples the source at (i + 0.5) * r - 0.5 (pixel centres
// aligned), linearly or with the cubic convolution of a = -1 on p(-1), p(0), p(1), p(2),
// neighbours beyond the image repeating the edge; results are clamped to the sample range.
// Weights are integers in 1/256 units that sum to exactly 256.
//
// With an alpha channel that is not fully opaque, colours are averaged weighted by their
// alpha (as a fraction of 255), so transparent pixels do not bleed their colour.
#pragma once

#include "geometry/resample_filters.h"
#include "geometry/resample_rows.h"

TQVContributions QVBuildQualityContributions(int32_t srcSize, int32_t dstSize, bool cubic);

// channels 1 or 3; bytesPerSample 1 or 2. `alpha` (one byte per pixel, source size) may be
// null. The byte variant without alpha runs the passes of the kernel method on `threads`.
void QVQualityResample(const TQVRowsRef& src, const TQVRowsRef& dst, int32_t channels,
                       int32_t bytesPerSample, bool cubic, const TQVRowsRef* alpha,
                       int32_t threads);
