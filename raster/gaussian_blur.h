// Gaussian blur of 8-bit rows, in place: one channel (masks, alpha) or packed B, G, R.
//
// The kernel is the sampled Gaussian with sigma = radius, cut at 3 sigma on each side and
// normalised to 1 (16-bit fixed-point weights). Edges repeat the outermost pixel, so a
// constant image stays constant. A horizontal pass is followed by a vertical one; the
// intermediate keeps 8 fractional bits, so the result is the two-pass blur rounded once
// per pass.
#pragma once

#include <cstdint>
#include <vector>

class TQVBitmap;

// Weights of the sampled kernel for this radius, index 0 the centre; they sum to 65536
// over both sides (centre counted once). Radius <= 0 gives {65536}.
std::vector<int32_t> QVGaussianKernel(double radius);

// rows[y] points at row y (width * channels bytes); channels is 1 or 3.
void QVGaussianBlurRows(uint8_t* const* rows, int32_t width, int32_t height, int32_t channels,
                        double radius);

// qv8g or qv24RGB bitmaps (the colour only); false for other formats or an empty bitmap.
bool QVGaussianBlur(TQVBitmap* bitmap, double radius);
