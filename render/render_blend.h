// Blend operations of the scaled renderer: how a source pixel s (after the display
// adjustments) combines with the destination pixel d. Channels are B, G, R bytes; every
// operation works in integers except where it is defined on fractions (soft light, screen,
// the stereo mixes), and results are stored as bytes.
#pragma once

#include <cstdint>

#include "base/qvtypes.h"

// Entry i = Round(64 - cos(i * pi / 255) * 64), filled once.
extern const int32_t* const QVCosineTab;

// Combines s into t (B, G, R); t holds d on entry. `row` is the destination row (the
// stereo operations on even and odd rows read it). qvlNormal copies s.
void QVBlendPixel(TQVRenderOperation op, const uint8_t s[3], uint8_t t[3], int32_t row);

// The per-channel operations (qvlAdd .. qvlStamp) on one channel; others return s.
uint8_t QVBlendChannel(TQVRenderOperation op, int32_t s, int32_t d);
