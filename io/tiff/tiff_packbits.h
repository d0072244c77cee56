// PackBits run-length decoding of TIFF rows (compression 32773). Each row is packed on its
// own: a header byte h from 0 to 127 copies the next h + 1 bytes, from -127 to -1 repeats the
// next byte 1 - h times, -128 is skipped. A run that reaches past the row is cut there (its
// surplus dropped, never carried into the next row).
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes one row of n bytes into dest from src[pos, size) and advances pos past the codes
// used. fillOrder 2: each input byte's bits are reversed first. Returns the bytes written:
// n, or fewer when the data ran out (dest beyond them is left as it was).
size_t TIFFPackBitsDecodeRow(const uint8_t* src, size_t size, size_t& pos, uint8_t* dest, size_t n,
                             int32_t fillOrder);
