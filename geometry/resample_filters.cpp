/*
 * Defines the kernel filters as functions of distance, together with their support radii, and
 * builds per-axis contribution lists of integer weights from them. QVFinishContributions then
 * derives each list's merged dense runs and its simdSafe flag. QVBuildContributions makes that
 * call as its last step, and BoxContributions makes the same call after filling its own pairs.
 */
#include "geometry/resample_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Normalised sinc, sin(pi x) / (pi x), with the value 1 at 0, where the quotient would be 0 / 0.
double Sinc(double x) {
  if (x == 0) return 1.0;
  const double px = x * 3.14159265358979323846;
  return std::sin(px) / px;
}

}  // namespace

// Relies on declaration order: every value from rfTriangle through rfLinear counts as a kernel.
bool QVIsKernelFilter(TResampleFilter filter) { return filter >= rfTriangle && filter <= rfLinear; }

double QVResampleKernel(TResampleFilter filter, double x) {
  const double ax = std::fabs(x);
  switch (filter) {
    case rfTriangle:
      return ax < 1 ? 1 - ax : 0;
    case rfHermite:
      return ax < 1 ? (2 * ax - 3) * x * x + 1 : 0;
    case rfBell:
      if (ax < 0.5) return 0.75 - x * x;
      if (ax < 1.5) return 0.5 * (ax - 1.5) * (ax - 1.5);
      return 0;
    case rfBSpline:
      if (ax < 1) return 0.5 * ax * ax * ax - x * x + 2.0 / 3.0;
      if (ax < 2) return (2 - ax) * (2 - ax) * (2 - ax) / 6;
      return 0;
    case rfLanczos3:
      return ax < 3 ? Sinc(x) * Sinc(x / 3) : 0;
    case rfMitchell:
      if (ax < 1) return (7 * ax * ax * ax - 12 * x * x + 16.0 / 3.0) / 6;
      if (ax < 2) return (-7.0 / 3.0 * ax * ax * ax + 12 * x * x - 20 * ax + 32.0 / 3.0) / 6;
      return 0;
    case rfNearest:
      // Half-open on one side, so a point exactly midway between two sources belongs to only one
      // of them.
      return (x > -0.5 && x <= 0.5) ? 1 : 0;
    case rfLinear:
      if (x >= -1 && x < 0) return x + 1;
      if (x >= 0 && x < 1) return 1 - x;
      return 0;
    default:
      return 0;
  }
}

double QVResampleSupport(TResampleFilter filter) {
  switch (filter) {
    case rfBell: return 1.5;
    case rfBSpline: case rfMitchell: return 2.0;
    case rfLanczos3: return 3.0;
    case rfTriangle: case rfHermite: case rfNearest: case rfLinear: return 1.0;
    default: return 0;
  }
}

TQVContributions QVBuildContributions(int32_t srcSize, int32_t dstSize, TResampleFilter filter) {
  TQVContributions c;
  if (srcSize <= 0 || dstSize <= 0) return c;
  c.count = dstSize;
  const Extended support = QVResampleSupport(filter);
  // Corner-aligned scale maps the first and last destination indices onto the first and last
  // source ones; 2 sources into 3 destinations give scale 2 and centres 0, 0.5 and 1.
  const Extended scale = (srcSize == 1 || dstSize == 1)
                             ? Extended(dstSize) / srcSize
                             : Extended(dstSize - 1) / (srcSize - 1);
  c.offset.reserve(static_cast<size_t>(dstSize) + 1);
  c.divisor.resize(static_cast<size_t>(dstSize));
  c.offset.push_back(0);
  for (int32_t i = 0; i < dstSize; ++i) {
    const Extended centre = i / scale;
    const bool shrink = scale < 1;
    const Extended reach = shrink ? support / scale : support;
    // lo .. hi covers every source index within reach of the centre; indices outside the image are
    // mirrored below.
    const int64_t lo = static_cast<int64_t>(std::floor(centre - reach));
    const int64_t hi = static_cast<int64_t>(std::ceil(centre + reach));
    int32_t sum = 0;
    for (int64_t j = lo; j <= hi; ++j) {
      const Extended arg = (centre - j) * (shrink ? scale : 1);
      const Extended k = QVResampleKernel(filter, static_cast<double>(arg));
      // Weights are rounded to 1/256 units. Worked with rfLinear, 2 into 3: i = 1 has centre 0.5,
      // so j = 0 and j = 1 each get 0.5 * 256 = 128; j = -1 and j = 2 get 0 and are dropped, and
      // the divisor is 256.
      const int32_t w = static_cast<int32_t>(Round(k * 256 * (shrink ? scale : 1)));
      if (w == 0) continue;
      int64_t src = j;
      // With srcSize 4, j = -2 reads 2 and j = 5 reads 2 * 4 - 1 - 5 = 2, so a source index can
      // appear twice; the clamp catches reaches beyond one mirror.
      if (src < 0) src = -src;
      else if (src >= srcSize) src = 2 * int64_t{srcSize} - 1 - src;
      src = Clamp<int64_t>(src, 0, srcSize - 1);
      c.index.push_back(static_cast<int32_t>(src));
      c.weight.push_back(w);
      sum += w;
    }
    // A zero weight sum, or no pairs at all, still leaves a positive divisor, so the passes never
    // divide by zero.
    c.divisor[static_cast<size_t>(i)] = sum == 0 ? 256 : sum;
    c.offset.push_back(static_cast<int32_t>(c.index.size()));
  }

  QVFinishContributions(c, srcSize);
  return c;
}

void QVFinishContributions(TQVContributions& c, int32_t srcSize) {
  const int32_t dstSize = c.count;
  c.first.assign(static_cast<size_t>(dstSize), 0);
  c.span.assign(static_cast<size_t>(dstSize), 0);
  c.denseOffset.assign(static_cast<size_t>(dstSize) + 1, 0);
  c.denseWeight.clear();
  c.maxSpan = 0;
  // Dense runs: merged weights over one contiguous source range per destination index.
  bool safe = true;
  for (int32_t i = 0; i < dstSize; ++i) {
    const int32_t b = c.offset[i], e = c.offset[i + 1];
    // mn and mx bound the source indices of i; merged weights go into denseWeight at index - mn.
    int32_t mn = srcSize, mx = -1;
    for (int32_t p = b; p < e; ++p) {
      mn = std::min(mn, c.index[p]);
      mx = std::max(mx, c.index[p]);
    }
    if (mx < mn) mn = mx = 0;  // no pairs: a zero run of one pixel
    c.first[i] = mn;
    c.span[i] = mx - mn + 1;
    c.maxSpan = std::max(c.maxSpan, c.span[i]);
    c.denseOffset[i] = static_cast<int32_t>(c.denseWeight.size());
    c.denseWeight.resize(c.denseWeight.size() + static_cast<size_t>(c.span[i]), 0);
    int64_t absSum = 0;
    for (int32_t p = b; p < e; ++p) {
      // The AVX2 passes carry weights in 16-bit halves, so every raw weight must fit in int16.
      if (c.weight[p] < -32768 || c.weight[p] > 32767) safe = false;
      absSum += std::abs(c.weight[p]);
    }
    for (int32_t p = b; p < e; ++p) {
      // Duplicate source indices from mirroring add into one slot here.
      int32_t& w = c.denseWeight[static_cast<size_t>(c.denseOffset[i] + c.index[p] - mn)];
      w += c.weight[p];
    }
    // Merged weights must fit in int16 too, since the horizontal AVX2 pass packs these.
    for (int32_t k = 0; k < c.span[i]; ++k) {
      const int32_t w = c.denseWeight[static_cast<size_t>(c.denseOffset[i] + k)];
      if (w < -32768 || w > 32767) safe = false;
    }
    // Sums must stay exact in float for the reciprocal division (65535 covers 16-bit data).
    if (c.divisor[i] <= 0 || absSum * 65535 >= (int64_t{1} << 31)) safe = false;
  }
  // The closing offset makes denseOffset[i + 1] - denseOffset[i] equal span[i] for the last i as
  // well.
  c.denseOffset[static_cast<size_t>(dstSize)] = static_cast<int32_t>(c.denseWeight.size());
  c.simdSafe = safe;
}
