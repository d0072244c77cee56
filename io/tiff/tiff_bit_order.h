// Fill order 2 (FillOrder tag): the first pixel or code bit of each byte is its lowest bit.
// The decoders read most-significant bit first, so such data has each byte's bits reversed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tiff_detail {
constexpr std::array<uint8_t, 256> MakeReversedBits() {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    int r = 0;
    for (int bit = 0; bit < 8; ++bit)
      if ((i >> bit) & 1) r |= 0x80 >> bit;
    table[i] = static_cast<uint8_t>(r);
  }
  return table;
}
}  // namespace tiff_detail

// The byte with its eight bits in reverse order: 0x01 -> 0x80, 0x03 -> 0xC0.
inline constexpr std::array<uint8_t, 256> kTIFFReversedBits = tiff_detail::MakeReversedBits();

// Reverses the bits of each of the n bytes at data in place.
void TIFFReverseBits(uint8_t* data, size_t n);
