// The Adler-32 check value that ends every zlib stream, computed 32 bytes at a time where the
// processor allows, so that inflating with the check left to us costs less than zlib's own
// byte-at-a-time sums. Gives zlib's adler32() values exactly.
#pragma once

#include <cstddef>
#include <cstdint>

// The check value of `size` more bytes after `adler` (1 for no bytes yet).
uint32_t QVAdler32(uint32_t adler, const uint8_t* data, size_t size);

// The check value as a zlib stream stores it at its end: four bytes, most significant first.
inline uint32_t QVZlibStoredCheck(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}
