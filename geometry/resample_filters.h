// Kernels of the kernel-method filters (rfTriangle .. rfLinear) and their contribution lists.
//
// A contribution list gives, for each destination index, (source index, weight) pairs with
// integer weights in 1/256 units. Scale per axis is corner-aligned: s = (dst - 1) / (src - 1),
// or dst / src when either size is 1. Destination i is centred on source i / s. Shrinking
// (s < 1) widens the kernel to support / s and scales weights by s. Source indices outside
// the image are mirrored (-j below, 2 * size - 1 - j beyond) and then clamped.
#pragma once

#include <cstdint>
#include <vector>

#include "base/qvtypes.h"

bool QVIsKernelFilter(TResampleFilter filter);
// K(x) of a kernel filter, 0 outside its range; 0 for filters that are not kernels.
double QVResampleKernel(TResampleFilter filter, double x);
double QVResampleSupport(TResampleFilter filter);

struct TQVContributions {
  int32_t count = 0;                 // destination indices
  std::vector<int32_t> offset;       // pairs of destination i: offset[i] .. offset[i + 1] - 1
  std::vector<int32_t> index;        // source index of each pair
  std::vector<int32_t> weight;       // weight of each pair (1/256 units, never 0)
  std::vector<int32_t> divisor;      // sum of weights of i, or 256 when that sum is 0

  // The same pairs with equal source indices merged and gaps filled with zero weights, so a
  // destination reads one contiguous run first[i] .. first[i] + span[i] - 1.
  std::vector<int32_t> first, span, denseOffset, denseWeight;
  int32_t maxSpan = 0;
  // True when every divisor is positive and weights stay small enough for 16-bit lanes.
  bool simdSafe = false;
  // Every destination is the plain mean of a run of at most 16 consecutive sources
  // (weights 1, divisor the run length): the means have a faster road.
  bool box = false;
};

TQVContributions QVBuildContributions(int32_t srcSize, int32_t dstSize, TResampleFilter filter);
// Fills the dense runs and simdSafe from count, offset, index, weight and divisor.
void QVFinishContributions(TQVContributions& c, int32_t srcSize);
