/*
 * Builds the integer tap lists of the quality method and resamples with them.
 * QVBuildQualityContributions gives each destination index a run of (source index, weight in
 * 1/256) taps: by area coverage when shrinking, and by linear or cubic interpolation when
 * enlarging. QVQualityResample builds one list per axis. It hands both lists to the kernel
 * method's separable passes or, with an alpha plane, to a double-precision pass that weights
 * colours by alpha.
 */
#include "geometry/resample_quality.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "geometry/resample_kernel.h"

namespace {

// Cubic convolution with a = -1.
double Cubic(double t) {
  const double at = std::fabs(t);
  // Cubic(0) = 1 and Cubic(1) = Cubic(2) = 0; at t = 0.5 the four taps Cubic(1.5), Cubic(0.5),
  // Cubic(0.5), Cubic(1.5) are -0.125, 0.625, 0.625, -0.125, summing to 1.
  if (at <= 1) return at * at * at - 2 * t * t + 1;
  if (at < 2) return -at * at * at + 5 * t * t - 8 * at + 4;
  return 0;
}

// Moves a boundary that comes within 1e-4 of the next source boundary onto it.
Extended Snap(Extended v) {
  const Extended up = std::ceil(v);
  // Snap only moves a value up, and an exact integer comes back unchanged.
  return up - v < 1e-4L ? up : v;
}

}  // namespace

TQVContributions QVBuildQualityContributions(int32_t srcSize, int32_t dstSize, bool cubic) {
  TQVContributions c;
  if (srcSize <= 0 || dstSize <= 0) return c;
  c.count = dstSize;
  // offset[i] .. offset[i + 1] delimit destination i's taps, hence the leading 0 and one more
  // entry per destination.
  c.offset.push_back(0);
  c.divisor.assign(static_cast<size_t>(dstSize), 256);
  const Extended ratio = Extended(srcSize) / dstSize;
  std::vector<std::pair<int32_t, double>> taps;
  for (int32_t i = 0; i < dstSize; ++i) {
    taps.clear();
    if (ratio >= 1) {
      const Extended a = Snap(i * ratio);
      const Extended b = std::min<Extended>(Snap((i + 1) * ratio), srcSize);
      for (int64_t j = static_cast<int64_t>(std::floor(a)); j < b && j < srcSize; ++j) {
        // With 5 source and 2 destination pixels (ratio 2.5), destination 0 covers 0 .. 2.5,
        // giving taps 0.4, 0.4 and 0.2, which round to 102, 102 and 51.
        const Extended cover = std::min<Extended>(b, j + 1) - std::max<Extended>(a, j);
        if (cover > 0) taps.emplace_back(static_cast<int32_t>(j), static_cast<double>(cover / ratio));
      }
    } else {
      // p can fall below 0 or past the last pixel; at() clamps the index so edge pixels repeat,
      // and the same source index may then appear in several taps.
      const Extended p = (i + 0.5L) * ratio - 0.5L;
      const int64_t j0 = static_cast<int64_t>(std::floor(p));
      const double t = static_cast<double>(p - j0);
      auto at = [&](int64_t j) { return static_cast<int32_t>(Clamp<int64_t>(j, 0, srcSize - 1)); };
      if (cubic) {
        taps.emplace_back(at(j0 - 1), Cubic(1 + t));
        taps.emplace_back(at(j0), Cubic(t));
        taps.emplace_back(at(j0 + 1), Cubic(1 - t));
        taps.emplace_back(at(j0 + 2), Cubic(2 - t));
      } else {
        taps.emplace_back(at(j0), 1 - t);
        taps.emplace_back(at(j0 + 1), t);
      }
    }
    // Integer weights summing to exactly 256: the rounding residue goes to the largest.
    int32_t sum = 0;
    size_t largest = 0;
    const size_t base = c.weight.size();
    for (size_t k = 0; k < taps.size(); ++k) {
      const int32_t w = static_cast<int32_t>(Round(taps[k].second * 256));
      c.index.push_back(taps[k].first);
      c.weight.push_back(w);
      sum += w;
      if (std::fabs(taps[k].second) > std::fabs(taps[largest].second)) largest = k;
    }
    // In the example above the sum is 255, so the first largest tap, source 0, becomes 103; ties
    // keep the earliest tap because the comparison is strict.
    if (!taps.empty()) c.weight[base + largest] += 256 - sum;
    // Zero weights add nothing: drop them to keep the runs short.
    for (size_t k = c.weight.size(); k-- > base;) {
      if (c.weight[k] == 0) {
        c.weight.erase(c.weight.begin() + static_cast<std::ptrdiff_t>(k));
        c.index.erase(c.index.begin() + static_cast<std::ptrdiff_t>(k));
      }
    }
    c.offset.push_back(static_cast<int32_t>(c.index.size()));
  }
  QVFinishContributions(c, srcSize);
  return c;
}

namespace {

// Alpha-weighted passes in double: sums of w * a * v and of w * a, per pass.
template <typename T>
void AlphaWeighted(const TQVRowsRef& src, const TQVRowsRef& dst, int32_t channels,
                   const TQVContributions& cols, const TQVContributions& rows,
                   const TQVRowsRef& alpha, double maxValue) {
  const int32_t dw = dst.width, sh = src.height;
  const size_t cells = static_cast<size_t>(dw) * sh;
  // colour holds sums of w * alpha * value, weight sums of w * alpha, and plain sums of w * value,
  // per source row and destination column; all start at zero for the accumulation.
  std::vector<double> colour(cells * channels), weight(cells), plain(cells * channels);
  std::vector<T> line(static_cast<size_t>(src.width) * channels);
  for (int32_t y = 0; y < sh; ++y) {
    // Copying the row lets 2-byte samples be read as T whatever the row's alignment.
    std::memcpy(line.data(), src.Row(y), line.size() * sizeof(T));
    const uint8_t* a = alpha.Row(y);
    for (int32_t i = 0; i < dw; ++i) {
      const size_t cell = static_cast<size_t>(y) * dw + i;
      double wa = 0;
      for (int32_t p = cols.offset[i]; p < cols.offset[i + 1]; ++p) {
        const int32_t j = cols.index[p];
        const double w = cols.weight[p] / 256.0;
        const double f = a[j] / 255.0;
        wa += w * f;
        for (int32_t ch = 0; ch < channels; ++ch) {
          colour[cell * channels + ch] += w * f * line[static_cast<size_t>(j) * channels + ch];
          plain[cell * channels + ch] += w * line[static_cast<size_t>(j) * channels + ch];
        }
      }
      weight[cell] = wa;
    }
  }
  std::vector<T> out(static_cast<size_t>(dw) * channels);
  for (int32_t k = 0; k < dst.height; ++k) {
    for (int32_t i = 0; i < dw; ++i) {
      double wa = 0;
      double c[3] = {}, pl[3] = {};
      for (int32_t p = rows.offset[k]; p < rows.offset[k + 1]; ++p) {
        const size_t cell = static_cast<size_t>(rows.index[p]) * dw + i;
        const double w = rows.weight[p] / 256.0;
        wa += w * weight[cell];
        for (int32_t ch = 0; ch < channels; ++ch) {
          c[ch] += w * colour[cell * channels + ch];
          pl[ch] += w * plain[cell * channels + ch];
        }
      }
      for (int32_t ch = 0; ch < channels; ++ch) {
        // A fully transparent neighbourhood keeps the plain average.
        const double v = wa > 1e-9 ? c[ch] / wa : pl[ch];
        // Rounds half up and clamps, since negative cubic weights can overshoot the sample range.
        out[static_cast<size_t>(i) * channels + ch] = static_cast<T>(Clamp(std::floor(v + 0.5), 0.0, maxValue));
      }
    }
    std::memcpy(dst.Row(k), out.data(), out.size() * sizeof(T));
  }
}

}  // namespace

void QVQualityResample(const TQVRowsRef& src, const TQVRowsRef& dst, int32_t channels,
                       int32_t bytesPerSample, bool cubic, const TQVRowsRef* alpha,
                       int32_t threads) {
  if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0) return;
  const TQVContributions cols = QVBuildQualityContributions(src.width, dst.width, cubic);
  const TQVContributions rows = QVBuildQualityContributions(src.height, dst.height, cubic);
  if (alpha != nullptr) {
    if (bytesPerSample == 2) AlphaWeighted<uint16_t>(src, dst, channels, cols, rows, *alpha, 65535);
    else AlphaWeighted<uint8_t>(src, dst, channels, cols, rows, *alpha, 255);
    // The alpha path has already written the destination, so the kernel passes must not run after
    // it.
    return;
  }
  // 2-byte samples go to QVSeparableResample16, which takes no thread count.
  if (bytesPerSample == 2) QVSeparableResample16(src, dst, channels, cols, rows);
  else QVSeparableResample8(src, dst, channels, cols, rows, threads);
}
