// The fast rotation kernels against the plain reference implementations on arbitrary images
// (up to 640 pixels wide, past the column strips of the three-shear rotation), every pixel
// size each path takes, angles, backgrounds, row layouts, threads and SIMD tiers; any
// difference aborts. Header bytes:
//   0: path (nearest, three-shear mixed, three-shear moved, bilinear, bicubic, 1-bit geometry)
//   1: pixel size within the path (low 3 bits), row layout (next 2), threads (next 1), SIMD
//      tier (top 2)
//   2..4: width - 1 and height - 1, 10 bits each (1..640; the area is capped at 64 K pixels)
//   5..12: the angle (a table entry, or raw bits when byte 5 has its top bit set)
//   13..15: the background; the rest fills the pixels (repeated).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "geometry/rotate_plane_ops.h"
#include "geometry/rotate_reference.h"
#include "raster/simd_tier.h"

namespace {

// Angles at the edges of the paths: right angles and beside them, halves, thousandths.
const double kAngles[] = {0,     1e-3, 30,  45,    45.0004, 46,  89.9995, 90,
                          -90,   180,  270, -270,  359.999, 360, -720.5,  44.9995,
                          -45.0, 135,  0.5, -1e-3, 123.456, 60,  -33.3,   1e6 + 0.25};

// Pixel sizes each path takes.
const int32_t kNearestBits[] = {1, 8, 16, 24, 32, 48};
const int32_t kWideOrByte[] = {8, 24};
const int32_t kCoarseBits[] = {1, 8};

constexpr int64_t kMaxPixels = 64 * 1024;

bool SamePlanes(const TQVPlaneBuffer& a, const TQVPlaneBuffer& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitsPerPixel() != b.BitsPerPixel())
    return false;
  const int64_t bytes = QVPlaneRowBytes(a.Width(), a.BitsPerPixel());
  // 1-bit rows: only the bits of the row's pixels count.
  const int32_t spare = a.BitsPerPixel() == 1 ? static_cast<int32_t>(bytes * 8 - a.Width()) : 0;
  for (int32_t y = 0; y < a.Height(); ++y) {
    if (std::memcmp(a.Row(y), b.Row(y), static_cast<size_t>(bytes - (spare > 0))) != 0)
      return false;
    if (spare > 0) {
      const uint8_t mask = static_cast<uint8_t>(0xFF << spare);
      if ((a.Row(y)[bytes - 1] & mask) != (b.Row(y)[bytes - 1] & mask)) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  const int32_t path = data[0] % 6;
  const int32_t choice = data[1] & 7;
  const int32_t layout = ((data[1] >> 3) & 3) % 3;  // top-down, bottom-up, scattered rows
  const int32_t threads = 1 + ((data[1] >> 5) & 1);
  QVSetSimdTier(static_cast<TQVSimdTier>((data[1] >> 6) % 3));
  const uint32_t sizes = data[2] | (data[3] << 8) | (data[4] << 16);
  const int32_t w = 1 + static_cast<int32_t>(sizes & 1023) % 640;
  int32_t h = 1 + static_cast<int32_t>((sizes >> 10) & 1023) % 640;
  if (int64_t{w} * h > kMaxPixels) h = static_cast<int32_t>(kMaxPixels / w);
  double angle;
  if (data[5] & 0x80) {
    std::memcpy(&angle, data + 5, sizeof angle);
    if (!std::isfinite(angle) || std::fabs(angle) > 1e7) angle = std::fmod(data[6] * 7.31, 360.0);
  } else {
    angle = kAngles[data[5] % (sizeof kAngles / sizeof kAngles[0])];
  }
  const uint8_t background[8] = {data[13], data[14], data[15], data[13], data[14], data[15]};
  data += 16;
  size -= 16;

  int32_t bpp = 8;
  switch (path) {
    case 0:
      bpp = kNearestBits[choice % 6];
      break;
    case 5:
      bpp = kCoarseBits[choice % 2];
      break;
    default:
      bpp = kWideOrByte[choice % 2];
      break;
  }
  TQVPlaneBuffer src;
  if (!src.Allocate(w, h, bpp)) return 0;
  const int64_t rowBytes = QVPlaneRowBytes(w, bpp);
  size_t next = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int64_t i = 0; i < rowBytes; ++i, ++next)
      src.Row(y)[i] = size ? data[next % size] : static_cast<uint8_t>(next * 37);

  // The same pixels behind another row table: a copy bottom-up, or rows out of order.
  TQVPlaneBuffer copy;
  if (!copy.Allocate(w, h, bpp)) return 0;
  std::vector<uint8_t*> rows(static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) {
    const int32_t at = layout == 1 ? h - 1 - y : (layout == 2 ? (y * 7 + 3) % h : y);
    rows[y] = layout == 0 ? src.Row(y) : copy.Row(at);
  }
  if (layout == 2 && h % 7 == 0)  // not a permutation: keep the plain order
    for (int32_t y = 0; y < h; ++y) rows[y] = copy.Row(y);
  for (int32_t y = 0; y < h; ++y)
    if (rows[y] != src.Row(y)) std::memcpy(rows[y], src.Row(y), static_cast<size_t>(rowBytes));
  const TQVPlane plane{rows.data(), w, h, bpp};

  TQVPlaneBuffer fast, ref;
  bool madeFast = false, madeRef = false;
  switch (path) {
    case 0:
      madeFast = QVNearestRotatePlane(plane, angle, background, fast, threads);
      madeRef = QVRefNearestRotate(src.Plane(), angle, background, ref);
      break;
    case 1:
    case 2:
      madeFast = QVShearRotatePlane(plane, angle, path == 1, background, fast, threads);
      madeRef = QVRefShearRotate(src.Plane(), angle, path == 1, background, ref);
      break;
    case 3:
    case 4: {
      const TQVAntialiasMode mode = path == 3 ? qvrBilinear : qvrBicubic;
      madeFast = QVQualityRotatePlane(plane, angle, background, mode, fast, threads);
      madeRef = QVRefQualityRotate(src.Plane(), angle, background, mode, ref);
      break;
    }
    default: {
      // A 1-bit image takes a background bit, its 8-bit companion a byte.
      const uint8_t fill = bpp == 1 ? background[0] & 1 : background[0];
      madeFast = QVCoarseRotatePlane(plane, angle, fill, fast, threads);
      madeRef = QVRefCoarseRotate(src.Plane(), angle, fill, ref);
    }
  }
  if (madeFast != madeRef || (madeFast && !SamePlanes(fast, ref))) std::abort();
  return 0;
}
