// Rows of 8-bit samples in red, green, blue order, as files store them, turned into the
// bitmaps' blue, green, red order. The vector road (the SIMD tier in force chooses it) does
// the leading pixels in blocks of eight, never reading or writing past the row, and the plain
// loop finishes the row, so both give the same bytes. in and out may be the same row.
#pragma once

#include <cstdint>

// pixels R, G, B triples to B, G, R.
void QVRGBToBGRRow(const uint8_t* in, uint8_t* out, int64_t pixels);
void QVRGBToBGRRowPlain(const uint8_t* in, uint8_t* out, int64_t pixels);

// pixels R, G, B, A quadruples to B, G, R triples and the alpha bytes (alpha may be nullptr).
void QVRGBAToBGRRow(const uint8_t* in, uint8_t* out, uint8_t* alpha, int64_t pixels);
void QVRGBAToBGRRowPlain(const uint8_t* in, uint8_t* out, uint8_t* alpha, int64_t pixels);
