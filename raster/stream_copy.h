// Copies of large images straight to memory: stores that bypass the cache do not read each
// destination line before writing it, which saves a third of the memory traffic of a copy or
// fill bigger than the caches. Small ones stay with memcpy, whose result stays in cache for
// what comes next.
#pragma once

#include <cstddef>
#include <cstdint>

// Operations that write at least this many bytes in all go straight to memory.
constexpr int64_t kQVStreamingBytes = int64_t{24} << 20;

// n bytes from src to dst (not overlapping), the destination written past the caches.
// Call QVStreamingDone after the last one, before the bytes are read by anyone else.
void QVStreamingCopy(uint8_t* dst, const uint8_t* src, size_t n);
void QVStreamingDone();
