// Resampling of TQVBitmap: changing its pixel size with one of the TResampleFilter filters.
//
// Geometry: pixel (0, 0) is the top-left pixel. The kernel filters are corner-aligned: the
// scale is (dst - 1) / (src - 1), so the first and last source pixels land exactly on the
// first and last destination pixels. The nearest-pixel stretch and the fast linear method
// are edge-aligned (destination k maps to source k * src / dst).
//
// Methods: rfNone stretches (nearest pixel); rfTriangle..rfLinear run the separable kernel
// method with integer 1/256 weights; rfFastLinear the 17-bit fixed-point linear/box method;
// rfBilinear and rfBicubic the coverage-segment quality method; rfProjectBW/WB project to
// black and white; the four rfWIC* filters run the scaler in resample_scaler.h.
#pragma once

#include <cstdint>

#include "base/qvtypes.h"

class TQVBitmap;

// The entry: Dest must already have the target size (and, for rfNone and the 8-bit and
// 16-bit paths, the source's format). Resamples the alpha channel alongside.
void _QVResampleQVBitmap(TQVBitmap* Source, TQVBitmap* Dest, TResampleFilter Filter,
                         TProgressEvent OnProgress = {}, TObject* Sender = nullptr);

// The general resampler (may change Dest's format to qv24RGB).
void _ResampleEx(TQVBitmap* Source, TQVBitmap* Dest, TQVBitmap* SourceAlpha,
                 TResampleFilter Filter, TProgressEvent OnProgress = {}, TObject* Sender = nullptr);

// Nearest-pixel stretch of any pixel format into Dest's current size.
void _QVBmpStretchEx(TQVBitmap* Source, TQVBitmap* Dest, TProgressEvent OnProgress = {},
                     TObject* Sender = nullptr);

// Reduction of the rectangle (x1, y1)-(x2, y2) of a qv1g source to grey in a qv24RGB Dest of
// its current size.
void _SubResample1bitFilteredEx(TQVBitmap* Source, TQVBitmap* Dest, int32_t x1, int32_t y1,
                                int32_t x2, int32_t y2);

// Adjusts a requested size: -1 keeps the aspect ratio from the other side, 0 keeps the old
// value, other negatives take their absolute value, results are at least 1; with
// maintainAspectRatio the old size is fitted into the new box.
void _QVAdjustResampleDimensions(int32_t& NewWidth, int32_t& NewHeight, int32_t OldWidth,
                                 int32_t OldHeight, bool MaintainAspectRatio);

// Worker threads for a source of srcW x srcH: 1 below ImageProcThreadsMinSize pixels, else
// min(ImageProcMaxThreads, core count).
int32_t QVGetRequiredThreads(int32_t srcW, int32_t srcH);
int32_t QVGetCoresCount();
