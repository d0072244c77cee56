#include "io/pcx/pcx_rle.h"

#include <algorithm>
#include <cstring>

namespace {

// Writes what it can of the pending run; returns the new output position.
int64_t FlushRun(uint8_t* out, int64_t o, int64_t n, TPcxRun& run) {
  const int64_t part = std::min<int64_t>(run.count, n - o);
  std::memset(out + o, run.value, static_cast<size_t>(part));
  run.count -= static_cast<int32_t>(part);
  return o + part;
}

}  // namespace

int64_t PcxDecodeRlePlain(const uint8_t* src, int64_t srcLen, uint8_t* out, int64_t n, TPcxRun& run,
                          int64_t& produced) {
  int64_t i = 0, o = FlushRun(out, 0, n, run);
  while (o < n && i < srcLen) {
    const uint8_t b = src[i];
    if (b < 192) {
      out[o++] = b;
      ++i;
      continue;
    }
    if (i + 1 >= srcLen) break;
    run.count = b & 63;
    run.value = src[i + 1];
    i += 2;
    o = FlushRun(out, o, n, run);
  }
  produced = o;
  return i;
}

int64_t PcxDecodeRle(const uint8_t* src, int64_t srcLen, uint8_t* out, int64_t n, TPcxRun& run,
                     int64_t& produced) {
  constexpr uint64_t kTopBits = 0x8080808080808080ull;
  int64_t i = 0, o = FlushRun(out, 0, n, run);
  // Eight bytes at a time: the literals before the first run header are stored as one word.
  while (run.count == 0 && i + 8 <= srcLen && o + 8 <= n) {
    uint64_t x;
    std::memcpy(&x, src + i, 8);
    std::memcpy(out + o, &x, 8);
    // Bytes of 192 and more have both top bits set.
    const uint64_t headers = x & (x << 1) & kTopBits;
    if (headers == 0) {
      i += 8;
      o += 8;
      continue;
    }
    const int literals = __builtin_ctzll(headers) >> 3;
    i += literals;
    o += literals;
    if (i + 1 >= srcLen) break;
    const int32_t count = src[i] & 63;
    const uint8_t value = src[i + 1];
    i += 2;
    if (count <= 8 && o + count <= n) {
      // A short run as one word of its value (the bytes past the run are rewritten later).
      std::memset(out + o, value, 8);
      o += count;
    } else {
      run.count = count;
      run.value = value;
      o = FlushRun(out, o, n, run);
    }
  }
  int64_t rest = 0;
  i += PcxDecodeRlePlain(src + i, srcLen - i, out + o, n - o, run, rest);
  produced = o + rest;
  return i;
}
