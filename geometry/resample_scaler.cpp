/*
 * Scales an image of one or three byte channels, with an optional alpha plane, in two separable
 * passes. BuildAxis turns each axis into a compact list of (source index, weight) taps per
 * destination index. The horizontal pass scales every source row, premultiplied by alpha, into a
 * float buffer of destination width. The vertical pass then sums buffer rows into each destination
 * row and converts the sums back to bytes.
 */
#include "geometry/resample_scaler.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/qvtypes.h"

namespace {

// Taps of destination index i occupy index and weight entries offset[i] .. offset[i + 1] - 1;
// offset starts with 0, so it ends with dstSize + 1 entries.
struct TAxis {
  std::vector<int32_t> offset{0};
  std::vector<int32_t> index;
  std::vector<float> weight;
};

// Catmull-Rom kernel: 1 at 0 and 0 at the other integers, nonzero only for |t| < 2; for example, t
// = 0.5 gives 0.5625 and t = 1.5 gives -0.0625.
double CatmullRom(double t) {
  const double a = std::fabs(t);
  if (a < 1) return 1.5 * a * a * a - 2.5 * a * a + 1;
  if (a < 2) return -0.5 * a * a * a + 2.5 * a * a - 4 * a + 2;
  return 0;
}

TAxis BuildAxis(int32_t srcSize, int32_t dstSize, TQVScalerMode mode) {
  TAxis axis;
  const double r = static_cast<double>(srcSize) / dstSize;
  auto clampIndex = [&](int64_t j) { return static_cast<int32_t>(Clamp<int64_t>(j, 0, srcSize - 1)); };
  std::vector<std::pair<int32_t, double>> taps;
  for (int32_t i = 0; i < dstSize; ++i) {
    taps.clear();
    // Enlarging 2 to 4 (r = 0.5), i = 0 gives p = -0.25, so Linear weights j = -1 (clamped to 0)
    // by 0.25 and j = 0 by 0.75, both landing on source 0.
    const double p = (i + 0.5) * r - 0.5;
    switch (mode) {
      case TQVScalerMode::NearestNeighbor:
        // The destination pixel's centre, (i + 0.5) * r, falls inside the source pixel it takes.
        taps.emplace_back(clampIndex(static_cast<int64_t>(std::floor((i + 0.5) * r))), 1.0);
        break;
      case TQVScalerMode::Linear: {
        const int64_t j = static_cast<int64_t>(std::floor(p));
        const double t = p - j;
        taps.emplace_back(clampIndex(j), 1 - t);
        taps.emplace_back(clampIndex(j + 1), t);
        break;
      }
      case TQVScalerMode::Cubic: {
        const int64_t j = static_cast<int64_t>(std::floor(p));
        const double t = p - j;
        for (int k = -1; k <= 2; ++k) taps.emplace_back(clampIndex(j + k), CatmullRom(t - k));
        break;
      }
      case TQVScalerMode::Fant: {
        // The destination pixel's footprint [i r, (i + 1) r), each source pixel by its overlap.
        const double a = i * r, b = std::min<double>((i + 1) * r, srcSize);
        // Shrinking 5 to 2 (r = 2.5), i = 1 covers [2.5, 5): source 2 gets 0.5 / 2.5 = 0.2, and
        // sources 3 and 4 get 0.4 each.
        for (int64_t j = static_cast<int64_t>(std::floor(a)); j < b; ++j) {
          const double cover = std::min<double>(b, j + 1) - std::max<double>(a, j);
          if (cover > 0) taps.emplace_back(clampIndex(j), cover / (b - a));
        }
        break;
      }
    }
    for (const auto& [j, w] : taps) {
      // Zero taps are dropped so they cost nothing in the passes, such as the second Linear tap
      // when p is a whole number.
      if (w == 0) continue;
      axis.index.push_back(j);
      axis.weight.push_back(static_cast<float>(w));
    }
    // Closes this destination index's run of taps.
    axis.offset.push_back(static_cast<int32_t>(axis.index.size()));
  }
  return axis;
}

// Rounds half up and clamps, since cubic weights can overshoot 0..255.
inline uint8_t ToByte(float v) { return static_cast<uint8_t>(Clamp(std::floor(v + 0.5f), 0.0f, 255.0f)); }

}  // namespace

void QVScalerResample(const TQVRowsRef& src, const TQVRowsRef* srcAlpha, const TQVRowsRef& dst,
                      const TQVRowsRef* dstAlpha, int32_t channels, TQVScalerMode mode) {
  // Also keeps BuildAxis from dividing by a zero destination size.
  if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0) return;
  // Alpha is scaled only when both planes are given.
  const bool alpha = srcAlpha != nullptr && dstAlpha != nullptr;
  const TAxis cols = BuildAxis(src.width, dst.width, mode);
  const TAxis rows = BuildAxis(src.height, dst.height, mode);
  // Planes: channels of colour (premultiplied when there is alpha), then alpha.
  const int32_t planes = channels + (alpha ? 1 : 0);
  const size_t dw = static_cast<size_t>(dst.width);
  // Value-initialised to zero, which the += accumulation in the horizontal pass relies on.
  std::vector<float> buffer(dw * src.height * planes);
  std::vector<float> pixel(static_cast<size_t>(src.width) * planes);
  for (int32_t y = 0; y < src.height; ++y) {
    const uint8_t* s = src.Row(y);
    for (int32_t x = 0; x < src.width; ++x) {
      // Colour is multiplied by alpha / 255, while the alpha plane itself stays in 0..255.
      const float a = alpha ? srcAlpha->Row(y)[x] / 255.0f : 1.0f;
      for (int32_t c = 0; c < channels; ++c) pixel[x * planes + c] = s[x * channels + c] * a;
      if (alpha) pixel[x * planes + channels] = srcAlpha->Row(y)[x];
    }
    float* out = buffer.data() + dw * y * planes;
    for (size_t i = 0; i < dw; ++i)
      for (int32_t p = cols.offset[i]; p < cols.offset[i + 1]; ++p)
        for (int32_t c = 0; c < planes; ++c) out[i * planes + c] += cols.weight[p] * pixel[cols.index[p] * planes + c];
  }
  std::vector<float> acc(dw * planes);
  for (int32_t k = 0; k < dst.height; ++k) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (int32_t p = rows.offset[k]; p < rows.offset[k + 1]; ++p) {
      const float* r = buffer.data() + dw * rows.index[p] * planes;
      for (size_t i = 0; i < dw * planes; ++i) acc[i] += rows.weight[p] * r[i];
    }
    uint8_t* d = dst.Row(k);
    uint8_t* da = alpha ? dstAlpha->Row(k) : nullptr;
    for (size_t i = 0; i < dw; ++i) {
      const float a = alpha ? acc[i * planes + channels] : 255.0f;
      // Undo the premultiplication; a transparent result keeps black.
      const float scale = alpha ? (a > 0.5f ? 255.0f / a : 0.0f) : 1.0f;
      for (int32_t c = 0; c < channels; ++c) d[i * channels + c] = ToByte(acc[i * planes + c] * scale);
      if (da != nullptr) da[i] = ToByte(a);
    }
  }
}
