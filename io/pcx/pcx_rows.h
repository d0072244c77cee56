// Row conversions of the PCX reader: decoded plane lines into pixels or palette indices.
#pragma once

#include <cstdint>

// Three plane lines (red, green, blue; byte x for pixel x) into blue, green, red pixels. The
// vector path gives the same bytes as the plain one.
void PcxPlanesToBGR(const uint8_t* red, const uint8_t* green, const uint8_t* blue, uint8_t* out,
                    int32_t width);
void PcxPlanesToBGRPlain(const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                         uint8_t* out, int32_t width);

// count 1-bit plane lines (most significant bit first) into one index a pixel: bit x of plane
// k is bit k of the index of pixel x.
void PcxBitPlanesToIndices(const uint8_t* const* planes, int count, uint8_t* indices,
                           int32_t width);

// One line of packed 1-, 2- or 4-bit indices (the first pixel in the high bits) into one
// index a pixel.
void PcxUnpackIndices(const uint8_t* line, int bits, uint8_t* indices, int32_t width);
