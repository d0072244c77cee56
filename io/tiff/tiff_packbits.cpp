#include "io/tiff/tiff_packbits.h"

#include <algorithm>
#include <cstring>

#include "io/tiff/tiff_bit_order.h"

namespace {
template <bool kReversed>
size_t DecodeRow(const uint8_t* src, size_t size, size_t& pos, uint8_t* dest, size_t n) {
  auto byteAt = [src](size_t i) { return kReversed ? kTIFFReversedBits[src[i]] : src[i]; };
  size_t p = pos, out = 0;
  if constexpr (!kReversed) {
    // While a whole run of either kind fits the row and the data, copy or fill a fixed 128
    // bytes (the bytes past the run are written over by what follows).
    while (out + 128 <= n && p + 129 <= size) {
      const int8_t h = static_cast<int8_t>(src[p++]);
      if (h >= 0) {
        std::memcpy(dest + out, src + p, 128);
        out += static_cast<size_t>(h) + 1;
        p += static_cast<size_t>(h) + 1;
      } else if (h != -128) {
        std::memset(dest + out, src[p++], 128);
        out += static_cast<size_t>(1 - h);
      }
    }
  }
  while (out < n && p < size) {
    const int8_t h = static_cast<int8_t>(byteAt(p++));
    if (h >= 0) {
      // A literal run of h + 1 bytes; what passes the row or the data is dropped.
      const size_t run = static_cast<size_t>(h) + 1;
      const size_t take = std::min({run, n - out, size - p});
      if constexpr (kReversed) {
        for (size_t i = 0; i < take; ++i) dest[out + i] = byteAt(p + i);
      } else {
        std::memcpy(dest + out, src + p, take);
      }
      out += take;
      p = std::min(p + run, size);
    } else if (h != -128) {
      if (p >= size) break;
      const size_t run = static_cast<size_t>(1 - h);
      const size_t take = std::min(run, n - out);
      std::memset(dest + out, byteAt(p++), take);
      out += take;
    }
  }
  pos = p;
  return out;
}
}  // namespace

size_t TIFFPackBitsDecodeRow(const uint8_t* src, size_t size, size_t& pos, uint8_t* dest, size_t n,
                             int32_t fillOrder) {
  return fillOrder == 2 ? DecodeRow<true>(src, size, pos, dest, n)
                        : DecodeRow<false>(src, size, pos, dest, n);
}
