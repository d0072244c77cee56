// The fast rotation kernels against the plain reference implementations on arbitrary small
// images, angles, backgrounds and row layouts; any difference aborts. Header bytes:
//   0: quality (nearest, three-shear mixed, three-shear moved, bilinear, bicubic) and bits
//   1: width - 1 (0..63), 2: height - 1 (0..63), 3..10: the angle (a table entry or raw bits),
//   11..13: the background; the rest fills the pixels (repeated).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "geometry/rotate_plane_ops.h"
#include "geometry/rotate_reference.h"

namespace {

// Angles at the edges of the paths: right angles and beside them, halves, thousandths.
const double kAngles[] = {0,     1e-3, 30,  45,    45.0004, 46,  89.9995, 90,
                          -90,   180,  270, -270,  359.999, 360, -720.5,  44.9995,
                          -45.0, 135,  0.5, -1e-3, 123.456, 60,  -33.3,   1e6 + 0.25};

bool SamePlanes(const TQVPlaneBuffer& a, const TQVPlaneBuffer& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitsPerPixel() != b.BitsPerPixel())
    return false;
  const int64_t bytes = QVPlaneRowBytes(a.Width(), a.BitsPerPixel());
  for (int32_t y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.Row(y), b.Row(y), static_cast<size_t>(bytes)) != 0) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 14) return 0;
  const int32_t quality = data[0] % 5;
  const bool wide = (data[0] & 0x08) != 0;    // 24 bits, else 8
  const int32_t layout = (data[0] >> 4) & 3;  // top-down, bottom-up, scattered rows
  const int32_t threads = 1 + ((data[0] >> 6) & 1);
  const int32_t w = 1 + data[1] % 64, h = 1 + data[2] % 64;
  double angle;
  if (data[3] & 0x80) {
    std::memcpy(&angle, data + 3, sizeof angle);
    if (!std::isfinite(angle) || std::fabs(angle) > 1e7) angle = std::fmod(data[4] * 7.31, 360.0);
  } else {
    angle = kAngles[data[3] % (sizeof kAngles / sizeof kAngles[0])];
  }
  const uint8_t background[3] = {data[11], data[12], data[13]};
  data += 14;
  size -= 14;

  const int32_t bpp = wide ? 24 : 8;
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
  switch (quality) {
    case 0:
      madeFast = QVNearestRotatePlane(plane, angle, background, fast, threads);
      madeRef = QVRefNearestRotate(src.Plane(), angle, background, ref);
      break;
    case 1:
    case 2:
      madeFast = QVShearRotatePlane(plane, angle, quality == 1, background, fast, threads);
      madeRef = QVRefShearRotate(src.Plane(), angle, quality == 1, background, ref);
      break;
    default: {
      const TQVAntialiasMode mode = quality == 3 ? qvrBilinear : qvrBicubic;
      madeFast = QVQualityRotatePlane(plane, angle, background, mode, fast, threads);
      madeRef = QVRefQualityRotate(src.Plane(), angle, background, mode, ref);
    }
  }
  if (madeFast != madeRef || (madeFast && !SamePlanes(fast, ref))) std::abort();
  return 0;
}
