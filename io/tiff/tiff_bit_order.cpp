/*
 * Reverses each byte's bits in place by lookup in kTIFFReversedBits.
 */
#include "io/tiff/tiff_bit_order.h"

void TIFFReverseBits(uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) data[i] = kTIFFReversedBits[data[i]];
}
