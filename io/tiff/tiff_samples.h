// Decoded TIFF rows to whole samples: packed samples of 2 to 7 bits widened to one byte
// each, 9 to 15 bits to one 16-bit word each (high bit first, as TIFF packs them), 16-bit
// samples put in host order, the horizontal predictor undone, and levels of fewer bits
// stretched to the full 8 or 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>

// count samples of bits (1..7) from in (packed high bit first) into one byte each.
void TIFFUnpackBits(const uint8_t* in, int32_t bits, int64_t count, uint8_t* out);
// count samples of bits (9..15) from in into one word each.
void TIFFUnpackWords(const uint8_t* in, int32_t bits, int64_t count, uint16_t* out);
// Swaps the bytes of count 16-bit words in place.
void TIFFSwap16(uint8_t* data, int64_t count);

// Horizontal differencing undone along a row of width pixels of samples interleaved
// channels: each sample becomes the running sum of the differences of its channel (modulo
// 2^8 or 2^16). The 8-bit one runs vector code for 1, 3 and 4 channels; the plain loop is
// its reference.
void TIFFUndoPredictor8(uint8_t* row, int64_t width, int32_t samples);
void TIFFUndoPredictor8Plain(uint8_t* row, int64_t width, int32_t samples);
void TIFFUndoPredictor16(uint16_t* row, int64_t width, int32_t samples);

// Level tables: lut[v] is the 8-bit (or 16-bit) level of the bits-bit value v.
//   grey: 2 bits x 85, 4 bits x 17, 7 bits x 2, 1 bit x 255; 3, 5 and 6 bits and every
//   colour sample as round(v x 255 / (2^bits - 1)).
void TIFFMakeLevels8(int32_t bits, bool grey, uint8_t lut[128]);
// 9..15 bits to 16 bits: round(v x 65535 / (2^bits - 1)).
uint16_t TIFFLevel16(int32_t bits, uint32_t v);
