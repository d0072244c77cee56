/*
 * Turns decoded TIFF rows into whole samples. Bit-packed samples are unpacked high bit first into
 * bytes or 16-bit words, byte pairs are swapped, and horizontal differencing is undone by running
 * sums per channel. Short sample values are mapped to full 8-bit or 16-bit levels.
 */
#include "io/tiff/tiff_samples.h"

#include <cstring>

void TIFFUnpackBits(const uint8_t* in, int32_t bits, int64_t count, uint8_t* out) {
  // mask keeps the low bits of a sample, e.g. 7 for 3-bit samples.
  const uint32_t mask = (1u << bits) - 1;
  if (bits == 4) {
    // High nibble first.
    int64_t i = 0;
    // Sample i sits in byte i>>1; even indices take the high nibble, odd ones the low nibble. An
    // odd count leaves one last sample, taken from the high nibble.
    for (; i + 1 < count; i += 2) {
      const uint8_t b = in[i >> 1];
      out[i] = b >> 4;
      out[i + 1] = b & 15;
    }
    if (i < count) out[i] = in[i >> 1] >> 4;
    return;
  }
  uint64_t bitPos = 0;
  for (int64_t i = 0; i < count; ++i, bitPos += static_cast<uint64_t>(bits)) {
    // Two bytes hold any sample of up to 8 bits; the second is read only when needed.
    const uint64_t byte = bitPos >> 3;
    const uint32_t shift = static_cast<uint32_t>(bitPos & 7);
    uint32_t window = static_cast<uint32_t>(in[byte]) << 8;
    // For example, with 3 bits, sample 2 starts at bit 6 of byte 0. Since 6+3 > 8, byte 1 is read
    // too, and shifting the window right by 7 leaves the last two bits of byte 0 and the top bit
    // of byte 1.
    if (shift + static_cast<uint32_t>(bits) > 8) window |= in[byte + 1];
    out[i] = static_cast<uint8_t>((window >> (16 - shift - static_cast<uint32_t>(bits))) & mask);
  }
}

void TIFFUnpackWords(const uint8_t* in, int32_t bits, int64_t count, uint16_t* out) {
  const uint32_t mask = (1u << bits) - 1;
  uint64_t bitPos = 0;
  for (int64_t i = 0; i < count; ++i, bitPos += static_cast<uint64_t>(bits)) {
    // Three bytes hold any sample of up to 16 bits.
    const uint64_t byte = bitPos >> 3;
    const uint32_t shift = static_cast<uint32_t>(bitPos & 7);
    // need is the number of bytes the sample touches. For 12 bits, sample 1 starts at bit 12: byte
    // 1, shift 4, need 2, shift right by 8 and mask 0xFFF, giving the low nibble of byte 1 and all
    // of byte 2.
    const uint32_t need = (shift + static_cast<uint32_t>(bits) + 7) / 8;
    uint32_t window = static_cast<uint32_t>(in[byte]) << 16;
    if (need > 1) window |= static_cast<uint32_t>(in[byte + 1]) << 8;
    if (need > 2) window |= in[byte + 2];
    out[i] = static_cast<uint16_t>((window >> (24 - shift - static_cast<uint32_t>(bits))) & mask);
  }
}

void TIFFSwap16(uint8_t* data, int64_t count) {
  // Works on 2*count bytes.
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t t = data[2 * i];
    data[2 * i] = data[2 * i + 1];
    data[2 * i + 1] = t;
  }
}

// The first pixel stays as stored. Each sum wraps modulo 256 through the cast: for one channel,
// 10, 5, 250 become 10, 15, 9.
void TIFFUndoPredictor8Plain(uint8_t* row, int64_t width, int32_t samples) {
  const int64_t n = width * samples;
  switch (samples) {
    case 1:
      for (int64_t i = 1; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - 1]);
      return;
    case 3: {
      // For three channels, the running values stay in locals instead of being read back from the
      // row.
      uint8_t r = row[0], g = row[1], b = row[2];
      for (int64_t i = 3; i < n; i += 3) {
        r = row[i] = static_cast<uint8_t>(row[i] + r);
        g = row[i + 1] = static_cast<uint8_t>(row[i + 1] + g);
        b = row[i + 2] = static_cast<uint8_t>(row[i + 2] + b);
      }
      return;
    }
    default:
      for (int64_t i = samples; i < n; ++i)
        row[i] = static_cast<uint8_t>(row[i] + row[i - samples]);
  }
}

void TIFFUndoPredictor16(uint16_t* row, int64_t width, int32_t samples) {
  const int64_t n = width * samples;
  // Same running sum as the 8-bit case, wrapping modulo 65536, with no special channel cases.
  for (int64_t i = samples; i < n; ++i) row[i] = static_cast<uint16_t>(row[i] + row[i - samples]);
}

void TIFFMakeLevels8(int32_t bits, bool grey, uint8_t lut[128]) {
  const uint32_t top = (1u << bits) - 1;
  // Only values up to the smaller of top and 127 get an entry.
  for (uint32_t v = 0; v <= top && v < 128; ++v) {
    // Rounds to the nearest level, e.g. 3 bits, v 3: (765 + 3) / 7 = 109.
    uint32_t level = (v * 255 + top / 2) / top;
    if (grey) {
      switch (bits) {
        case 1:
          level = v * 255;
          break;
        case 2:
          level = v * 85;
          break;
        case 4:
          level = v * 17;
          break;
        case 7:
          // Grey of 7 bits steps by 2, so v 127 maps to 254, where the rounded formula gives 255.
          level = v * 2;
          break;
        default:
          break;
      }
    }
    lut[v] = static_cast<uint8_t>(level);
  }
}

uint16_t TIFFLevel16(int32_t bits, uint32_t v) {
  const uint32_t top = (1u << bits) - 1;
  // For example, 12 bits, v 1: (65535 + 2047) / 4095 = 16, and v 4095 gives 65535.
  return static_cast<uint16_t>((static_cast<uint64_t>(v) * 65535 + top / 2) / top);
}
