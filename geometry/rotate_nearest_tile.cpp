/*
 * Copies one tile row of the nearest-pixel rotation in plain C++: each output pixel comes from
 * source pixel (x1[i] - r1, x2[i] + r2) through the row table, or from the background outside the
 * source. Sizes of 1, 2, 3, 4 and 6 bytes get a copy of fixed length, and other sizes a copy of
 * run-time length.
 */
#include "geometry/rotate_nearest_tile.h"

#include <cstring>

namespace {

template <int N>
void CopyTile(const TQVNearestTileRow& job) {
  const uint32_t w = static_cast<uint32_t>(job.width), h = static_cast<uint32_t>(job.height);
  uint8_t* out = job.out;
  for (int32_t i = 0; i < job.count; ++i, out += N) {
    const int32_t sx = job.x1[i] - job.r1, sy = job.x2[i] + job.r2;
    // The unsigned casts turn a negative coordinate into a huge value, so one comparison per axis
    // rejects both sides: sx = -1 becomes 4294967295, which is never below w.
    if (static_cast<uint32_t>(sx) < w && static_cast<uint32_t>(sy) < h)
      std::memcpy(out, job.rows[sy] + static_cast<int64_t>(sx) * N, N);
    else
      std::memcpy(out, job.background, N);
  }
}

void CopyTileBytes(const TQVNearestTileRow& job) {
  const uint32_t w = static_cast<uint32_t>(job.width), h = static_cast<uint32_t>(job.height);
  const int32_t bpp = job.bytesPerPixel;
  uint8_t* out = job.out;
  for (int32_t i = 0; i < job.count; ++i, out += bpp) {
    const int32_t sx = job.x1[i] - job.r1, sy = job.x2[i] + job.r2;
    if (static_cast<uint32_t>(sx) < w && static_cast<uint32_t>(sy) < h)
      std::memcpy(out, job.rows[sy] + static_cast<int64_t>(sx) * bpp, static_cast<size_t>(bpp));
    else
      std::memcpy(out, job.background, static_cast<size_t>(bpp));
  }
}

}  // namespace

void QVNearestTileRowPlain(const TQVNearestTileRow& job) {
  switch (job.bytesPerPixel) {
    case 1: CopyTile<1>(job); break;
    case 2: CopyTile<2>(job); break;
    case 3: CopyTile<3>(job); break;
    case 4: CopyTile<4>(job); break;
    case 6: CopyTile<6>(job); break;
    // Any other whole-byte size, such as 8 or 12, copies bytesPerPixel bytes per pixel.
    default: CopyTileBytes(job); break;
  }
}

#if !defined(__x86_64__)
// Without x86-64 there is no vector kernel, so callers are told it is unavailable and the vector
// entry point runs the plain one.
bool QVNearestTileVectorAvailable() { return false; }
void QVNearestTileRowVector(const TQVNearestTileRow& job) { QVNearestTileRowPlain(job); }
#endif
