// The mixing of the three-shear rotation: a pixel byte with its predecessor along the shear,
// weighted by the fractional shift A in 1/4096 units,
//
//   mix(prev, cur, A) = clamp((prev * A + cur * (4096 - A) + 2048) >> 12, 0, 255)
//
// A lies in -2048..2048; a negative A extrapolates and the clamp bounds it.
#pragma once

#include <cstdint>

#include "base/qvtypes.h"

inline uint8_t QVShearMix(int32_t prev, int32_t cur, int32_t a) {
  return ClampByte((prev * a + cur * (4096 - a) + 2048) >> 12);
}

// One shear run with one weight: out[i] = mix(in[i - channels], in[i], a) for bytes [0, n);
// in[-channels..-1] must be readable.
void QVShearMixBytes(const uint8_t* in, uint8_t* out, int64_t n, int32_t channels, int32_t a);
void QVShearMixBytesPlain(const uint8_t* in, uint8_t* out, int64_t n, int32_t channels, int32_t a);

// Two rows with a weight per byte: out[i] = mix(prev[i], cur[i], weight8[i] / 8) for bytes
// [0, n), the weights given eight times over (-16384..16384).
void QVShearMixRows(const uint8_t* prev, const uint8_t* cur, const int16_t* weight8, uint8_t* out,
                    int64_t n);
void QVShearMixRowsPlain(const uint8_t* prev, const uint8_t* cur, const int16_t* weight8,
                         uint8_t* out, int64_t n);
