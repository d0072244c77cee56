/*
 * On x86-64, copies bytes with memcpy until the destination is 16-byte aligned, then in 64-byte
 * and 16-byte steps of unaligned loads and non-temporal stores, and the remainder with memcpy.
 * QVStreamingDone issues a store fence so those stores are ordered before later ones. Elsewhere
 * both are memcpy and nothing.
 */
#include "raster/stream_copy.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>

void QVStreamingCopy(uint8_t* dst, const uint8_t* src, size_t n) {
  // Up to the first 16-byte boundary of the destination, and the last partial block, as usual.
  const size_t head = std::min(n, static_cast<size_t>((16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15));
  std::memcpy(dst, src, head);
  size_t i = head;
  for (; i + 64 <= n; i += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 48));
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), a);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 32), c);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 48), d);
  }
  for (; i + 16 <= n; i += 16)
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
  std::memcpy(dst + i, src + i, n - i);
}

void QVStreamingDone() { _mm_sfence(); }

#else

void QVStreamingCopy(uint8_t* dst, const uint8_t* src, size_t n) { std::memcpy(dst, src, n); }
void QVStreamingDone() {}

#endif
