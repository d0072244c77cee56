// Our own bitmap scaler behind the rfWIC* filters: nearest neighbour, linear, cubic and Fant
// (exact area averaging), pixel centres aligned (destination i samples the source at
// (i + 0.5) * src / dst - 0.5). Colour and alpha are scaled together; colours are weighted
// by alpha so transparent pixels do not bleed. Weights are exact (double), sums in float.
#pragma once

#include "geometry/resample_rows.h"

enum class TQVScalerMode { NearestNeighbor = 0, Linear = 1, Cubic = 2, Fant = 3 };

// channels 1 or 3, one byte each; srcAlpha and dstAlpha (one byte per pixel) may both be
// null, or both given.
void QVScalerResample(const TQVRowsRef& src, const TQVRowsRef* srcAlpha, const TQVRowsRef& dst,
                      const TQVRowsRef* dstAlpha, int32_t channels, TQVScalerMode mode);
