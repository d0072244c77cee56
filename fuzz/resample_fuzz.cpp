// The fast resampling roads against their plain references on arbitrary sizes and pixels,
// threads and SIMD tiers: the kernel method (every kernel filter, 8 and 24 bits), the quality
// method (bilinear and bicubic byte passes), the fast linear method (1 and 3 channels) and the
// nearest stretch (every pixel size). Any difference aborts. The quality method's alpha-weighted
// and 16-bit passes, which have one implementation, run for the sanitizers. Header bytes:
//   0, 1: source width - 1 (9 bits) and height - 1 (6 bits); 2, 3: the same for the destination
//   4: method (fast linear, stretch, the eight kernel filters, bilinear, bicubic)
//   5: channels or pixel size (low 3 bits), threads (next 2), SIMD tier (top 2)
// The rest fills the source (repeated).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "geometry/resample_fast_linear.h"
#include "geometry/resample_kernel.h"
#include "geometry/resample_quality.h"
#include "geometry/resample_stretch.h"
#include "raster/simd_tier.h"

namespace {

struct TPlane {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t*> table;
  TQVRowsRef Rows(int32_t width, int32_t rowBytes, int32_t height) {
    return QVRowsOfBuffer(bytes.data(), rowBytes, width, height, table);
  }
};

constexpr TResampleFilter kKernelFilters[] = {rfTriangle, rfHermite,  rfBell,    rfBSpline,
                                              rfLanczos3, rfMitchell, rfNearest, rfLinear};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const int32_t sw = 1 + (data[0] | ((data[1] & 1) << 8));
  const int32_t sh = 1 + ((data[1] >> 1) & 63);
  const int32_t dw = 1 + (data[2] | ((data[3] & 1) << 8));
  const int32_t dh = 1 + ((data[3] >> 1) & 63);
  const int32_t method = data[4] % 12;
  const int32_t choice = data[5] & 7;
  const int32_t threads = 1 + ((data[5] >> 3) & 3);
  QVSetSimdTier(static_cast<TQVSimdTier>((data[5] >> 6) % 3));
  data += 6;
  size -= 6;
  auto fill = [&](TPlane& p, size_t n) {
    p.bytes.resize(n);
    for (size_t i = 0; i < n; ++i)
      p.bytes[i] = size > 0 ? data[i % size] : static_cast<uint8_t>(i * 37);
  };
  // Source, reference and fast results of `rowBytes(width)` bytes a row.
  TPlane src, ref, fast;
  auto prepare = [&](int32_t srcRowBytes, int32_t dstRowBytes) {
    fill(src, static_cast<size_t>(srcRowBytes) * sh);
    ref.bytes.assign(static_cast<size_t>(dstRowBytes) * dh, 0);
    fast.bytes.assign(ref.bytes.size(), 1);
  };

  if (method == 1) {
    // Nearest stretch.
    static const int32_t kBits[] = {1, 8, 16, 24, 32, 48, 24, 24};
    const int32_t bits = kBits[choice];
    auto rowBytes = [bits](int32_t w) { return bits == 1 ? (w + 7) / 8 : w * bits / 8; };
    prepare(rowBytes(sw), rowBytes(dw));
    QVStretchRowsReference(src.Rows(sw, rowBytes(sw), sh), ref.Rows(dw, rowBytes(dw), dh), bits);
    QVStretchRows(src.Rows(sw, rowBytes(sw), sh), fast.Rows(dw, rowBytes(dw), dh), bits, {},
                  nullptr, threads);
    if (ref.bytes != fast.bytes) std::abort();
    return 0;
  }

  const int32_t channels = (choice & 1) ? 3 : 1;
  prepare(sw * channels, dw * channels);
  const TQVRowsRef s = src.Rows(sw, sw * channels, sh);
  const TQVRowsRef r = ref.Rows(dw, dw * channels, dh), f = fast.Rows(dw, dw * channels, dh);
  if (method == 0) {
    QVFastLinearResample(s, r, channels, TQVKernelImpl::Reference);
    QVFastLinearResample(s, f, channels, TQVKernelImpl::Fast, threads);
  } else if (method < 10) {
    const TResampleFilter filter = kKernelFilters[method - 2];
    if (channels == 3) {
      QVKernelResample24(s, r, filter, 1, TQVKernelImpl::Reference);
      QVKernelResample24(s, f, filter, threads, TQVKernelImpl::Fast);
    } else {
      QVKernelResample8(s, r, filter, TQVKernelImpl::Reference);
      QVKernelResample8(s, f, filter, TQVKernelImpl::Fast);
    }
  } else {
    const bool cubic = method == 11;
    const TQVContributions cols = QVBuildQualityContributions(sw, dw, cubic);
    const TQVContributions rows = QVBuildQualityContributions(sh, dh, cubic);
    QVSeparableResample8(s, r, channels, cols, rows, 1, TQVKernelImpl::Reference);
    QVSeparableResample8(s, f, channels, cols, rows, threads, TQVKernelImpl::Fast);
    // One implementation each: an alpha channel of the source's size (here its own first
    // bytes), and 16-bit samples.
    if (choice & 2) {
      TPlane alpha, out;
      fill(alpha, static_cast<size_t>(sw) * sh);
      out.bytes.assign(static_cast<size_t>(dw) * dh * channels, 0);
      const TQVRowsRef a = alpha.Rows(sw, sw, sh);
      QVQualityResample(s, out.Rows(dw, dw * channels, dh), channels, 1, cubic, &a, 1);
    }
    if (choice & 4) {
      TPlane wide, out;
      fill(wide, static_cast<size_t>(sw) * sh * channels * 2);
      out.bytes.assign(static_cast<size_t>(dw) * dh * channels * 2, 0);
      QVQualityResample(wide.Rows(sw, sw * channels * 2, sh), out.Rows(dw, dw * channels * 2, dh),
                        channels, 2, cubic, nullptr, 1);
    }
  }
  if (ref.bytes != fast.bytes) std::abort();
  return 0;
}
