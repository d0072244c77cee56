// The fast resampling roads against their plain references on arbitrary sizes and pixels:
// the fast linear method (1 and 3 channels, vector road on or off, threads) and the nearest
// stretch (every pixel size). The first seven bytes pick the sizes and options; the rest
// fills the source. Any difference aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "geometry/resample_box_rows.h"
#include "geometry/resample_fast_linear.h"
#include "geometry/resample_kernel.h"
#include "geometry/resample_stretch.h"
#include "raster/simd_tier.h"

namespace {

struct Plane {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t*> table;
  TQVRowsRef Rows(int32_t width, int32_t rowBytes, int32_t height) {
    TQVRowsRef r = QVRowsOfBuffer(bytes.data(), rowBytes, width, height, table);
    return r;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const int32_t sw = 1 + data[0] + ((data[4] & 1) << 8);
  const int32_t sh = 1 + (data[1] & 63);
  const int32_t dw = 1 + data[2] + ((data[4] & 2) << 7);
  const int32_t dh = 1 + (data[3] & 63);
  const uint8_t options = data[5];
  const int32_t threads = 1 + (data[6] & 3);
  data += 7;
  size -= 7;
  auto fill = [&](Plane& p, size_t n) {
    p.bytes.resize(n);
    for (size_t i = 0; i < n; ++i) p.bytes[i] = size > 0 ? data[i % size] : static_cast<uint8_t>(i * 37);
  };

  // Fast linear method.
  const int32_t channels = (options & 1) ? 3 : 1;
  QVSetSimdTier(static_cast<TQVSimdTier>(((options >> 1) & 3) % 3));
  Plane src, ref, fast;
  fill(src, static_cast<size_t>(sw) * sh * channels);
  ref.bytes.assign(static_cast<size_t>(dw) * dh * channels, 0);
  fast.bytes.assign(ref.bytes.size(), 1);
  QVFastLinearResample(src.Rows(sw, sw * channels, sh), ref.Rows(dw, dw * channels, dh), channels,
                       TQVKernelImpl::Reference);
  QVFastLinearResample(src.Rows(sw, sw * channels, sh), fast.Rows(dw, dw * channels, dh), channels,
                       TQVKernelImpl::Fast, threads);
  if (ref.bytes != fast.bytes) std::abort();

  // Nearest stretch.
  static const int32_t kBits[] = {1, 8, 16, 24, 32, 48, 24, 24};
  const int32_t bits = kBits[(options >> 3) & 7];
  auto rowBytes = [bits](int32_t w) { return bits == 1 ? (w + 7) / 8 : w * bits / 8; };
  Plane bitsSrc, bitsRef, bitsFast;
  fill(bitsSrc, static_cast<size_t>(rowBytes(sw)) * sh);
  bitsRef.bytes.assign(static_cast<size_t>(rowBytes(dw)) * dh, 0);
  bitsFast.bytes.assign(bitsRef.bytes.size(), 1);
  QVStretchRowsReference(bitsSrc.Rows(sw, rowBytes(sw), sh), bitsRef.Rows(dw, rowBytes(dw), dh), bits);
  QVStretchRows(bitsSrc.Rows(sw, rowBytes(sw), sh), bitsFast.Rows(dw, rowBytes(dw), dh), bits, {},
                nullptr, threads);
  if (bitsRef.bytes != bitsFast.bytes) std::abort();
  return 0;
}
