// Sample conversions of the binary portable maps. A sample s of a map with maximum value m
// becomes the level Trunc(s / m * top) of 0..top (255 or 65535), computed exactly in whole
// numbers; a sample above m counts as m. The vector paths give the same bytes as the plain
// ones (the *Plain functions, kept for tests).
#pragma once

#include <cstdint>
#include <vector>

// Levels of every sample 0..maxValue on the scale 0..top.
std::vector<uint8_t> PxmLevels8(int32_t maxValue);
std::vector<uint16_t> PxmLevels16(int32_t maxValue);

// count 8-bit samples through the levels of maxValue, in place.
void PxmMapSamples8(uint8_t* samples, int64_t count, const std::vector<uint8_t>& levels);

// count 16-bit big-endian samples to 8-bit levels of maxValue (levels = PxmLevels8(maxValue)).
void PxmSamples16To8(const uint8_t* in, uint8_t* out, int64_t count, int32_t maxValue,
                     const std::vector<uint8_t>& levels);
void PxmSamples16To8Plain(const uint8_t* in, uint8_t* out, int64_t count,
                          const std::vector<uint8_t>& levels);

// count 16-bit big-endian samples to native 16-bit levels (levels = PxmLevels16(maxValue)).
void PxmSamples16To16(const uint8_t* in, uint16_t* out, int64_t count, int32_t maxValue,
                      const std::vector<uint16_t>& levels);
