// The kernel method: separable resampling with integer 1/256 weights (resample_filters.h).
//
// Pass 1 (horizontal) writes a dstW x srcH intermediate of the same sample type, pass 2
// (vertical) the destination. Each sample is clamp(sum(weight * value) div sum(weight)),
// div truncating toward zero, clamped to the sample range.
//
// Two implementations: the reference one walks the contribution lists literally; the
// production one reads merged contiguous runs, with AVX2 where the processor and the SIMD
// tier allow (raster/simd_tier.h), and gives the same bytes (tests hold them to that). Only
// the horizontal pass of 24-bit images uses `threads` (bands of source rows, joined before
// the vertical pass).
#pragma once

#include <cstdint>

#include "geometry/resample_rows.h"
#include "base/qvtypes.h"

enum class TQVKernelImpl { Reference, Fast };

struct TQVContributions;

// Both passes with given contribution lists; channels is 1 or 3 (bytes or words per sample).
void QVSeparableResample8(const TQVRowsRef& src, const TQVRowsRef& dst, int32_t channels,
                          const TQVContributions& cols, const TQVContributions& rows,
                          int32_t threads, TQVKernelImpl impl = TQVKernelImpl::Fast,
                          const TProgressEvent& onProgress = {}, TObject* sender = nullptr);
void QVSeparableResample16(const TQVRowsRef& src, const TQVRowsRef& dst, int32_t channels,
                           const TQVContributions& cols, const TQVContributions& rows);

// B, G, R bytes.
void QVKernelResample24(const TQVRowsRef& src, const TQVRowsRef& dst, TResampleFilter filter,
                        int32_t threads, TQVKernelImpl impl = TQVKernelImpl::Fast,
                        const TProgressEvent& onProgress = {}, TObject* sender = nullptr);
// One byte per pixel.
void QVKernelResample8(const TQVRowsRef& src, const TQVRowsRef& dst, TResampleFilter filter,
                       TQVKernelImpl impl = TQVKernelImpl::Fast);
// One little-endian word per sample, 1 or 3 samples per pixel.
void QVKernelResample16(const TQVRowsRef& src, const TQVRowsRef& dst, TResampleFilter filter,
                        int32_t channels = 1);
// A 1-bit source (most significant bit first, 1 = 255) into a B, G, R destination.
void QVKernelResample1(const TQVRowsRef& src, const TQVRowsRef& dst, TResampleFilter filter);
