/*
 * Resamples 8-bit images of one or three channels, 16-bit images and 1-bit images by the fast
 * linear rules, in two passes. First each source row is reduced or stretched horizontally into a
 * buffer of dstW-wide rows. Then each destination row is formed from a window or a pair of those
 * rows. BuildAxis turns each axis into per-index tables (start, end, frac, mul) that both passes
 * read. The reference passes divide, while the production passes use multiply-shifts and DivOne
 * and give the same bytes. When the fast method shrinks both ways, the work moves to strips over
 * resample_box_rows.h or to the kernel method's separable passes with box contributions.
 */
#include "geometry/resample_fast_linear.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "geometry/resample_box_rows.h"
#include "geometry/resample_filters.h"
#include "geometry/resample_threads.h"
#include "raster/simd_tier.h"

namespace {

// Fixed-point 1.0 with 17 fraction bits; frac values lie in 0 .. kOne - 1, and both Lerp and
// DivOne divide by it.
constexpr int32_t kOne = 131072;

// Per destination index: the window or the interpolation pair.
struct TLinearAxis {
  // Set when dstSize <= srcSize, so an unchanged axis beside a changed one also takes windows:
  // with z = 1, destination x averages sources x and x + 1, except the last, which stands alone.
  bool shrink = false;
  // For a shrinking axis, start .. end is the inclusive window; when enlarging it is the
  // interpolation pair, which at the last source index is that index twice. frac is read only when
  // enlarging.
  std::vector<int32_t> start, end, frac;
  // floor(sum / count) = (sum * mul) >> 16 for windows of at most 16 samples.
  std::vector<uint32_t> mul;
  // Cleared as soon as any window holds more than 16 samples, beyond which mul no longer divides
  // exactly and callers fall back to dividing.
  bool smallWindows = true;
};

// Column windows end at Trunc(.. + 1e-10); row windows have no such margin.
TLinearAxis BuildAxis(int32_t srcSize, int32_t dstSize, double endMargin) {
  TLinearAxis a;
  // z is the destination-to-source ratio; cx = x / z maps destination index x back to a source
  // position.
  const double z = static_cast<double>(dstSize) / srcSize;
  a.shrink = z <= 1;
  a.start.resize(static_cast<size_t>(dstSize));
  a.end.resize(static_cast<size_t>(dstSize));
  a.frac.resize(static_cast<size_t>(dstSize));
  a.mul.resize(static_cast<size_t>(dstSize));
  for (int32_t x = 0; x < dstSize; ++x) {
    const double cx = x / z;
    const int32_t start = static_cast<int32_t>(Trunc(cx));
    // start is clamped to the last source index, but frac below is taken from the unclamped start.
    a.start[x] = std::min(start, srcSize - 1);
    a.frac[x] = static_cast<int32_t>(Trunc((cx - start) * kOne));
    if (a.shrink) {
      // Worked example, srcSize 10 and dstSize 5 (z = 0.5): x = 0 gives 0 .. Trunc(1 / 0.5) = 0 ..
      // 2 and x = 1 gives 2 .. 4, so neighbours share index 2; the last, x = 4, uses min(x + 1,
      // dstSize - 1) = 4 and gets 8 .. 8, a window of one.
      const int32_t end = static_cast<int32_t>(Trunc(std::min(x + 1, dstSize - 1) / z + endMargin));
      // The clamp keeps every window at least one sample wide and inside the image, whatever the
      // rounding of end.
      a.end[x] = Clamp(end, a.start[x], srcSize - 1);
    } else {
      // Enlarging, e.g. srcSize 2 and dstSize 4 (z = 2): x = 1 has cx = 0.5, pair 0, 1 and frac
      // 65536; x = 3 has cx = 1.5, start 1 and pair 1, 1, so the edge sample is held.
      a.end[x] = std::min(start + 1, srcSize - 1);
    }
    const int32_t count = a.end[x] - a.start[x] + 1;
    if (count > 16) a.smallWindows = false;
    // Rounded-up reciprocal: a window of 3 gets (65536 + 2) / 3 = 21846, and a full sum of 765
    // gives 765 * 21846 >> 16 = 255.
    a.mul[x] = (65536u + static_cast<uint32_t>(count) - 1) / static_cast<uint32_t>(count);
  }
  return a;
}

// Works in 64 bits because a 16-bit difference times frac can pass 2^31; the division truncates
// toward zero, so a = 10, b = 0, frac = 65536 gives 10 + (-655360 / 131072) = 5.
inline int32_t Lerp(int32_t a, int32_t b, int32_t frac) {
  return a + static_cast<int32_t>(int64_t{b - a} * frac / kOne);
}

// --- reference: every value computed as the rules state, with divisions -----------------

template <int C, typename T = uint8_t>
void RefRow(const T* s, T* out, const TLinearAxis& a, int32_t dstW) {
  // Each output sample divides its own window sum directly, or interpolates its pair, using
  // nothing but the axis tables.
  for (int32_t x = 0; x < dstW; ++x)
    for (int ch = 0; ch < C; ++ch) {
      if (a.shrink) {
        int32_t sum = 0;
        for (int32_t j = a.start[x]; j <= a.end[x]; ++j) sum += s[j * C + ch];
        out[x * C + ch] = static_cast<T>(sum / (a.end[x] - a.start[x] + 1));
      } else {
        out[x * C + ch] = static_cast<T>(Lerp(s[a.start[x] * C + ch], s[a.end[x] * C + ch], a.frac[x]));
      }
    }
}

// rows holds the source rows start .. end of destination row k in order; when enlarging that is
// one or two rows, and rows.back() is the second of the pair. The shrink sum is 64-bit and divided
// by the row count.
template <typename T = uint8_t>
void RefVertical(const std::vector<const T*>& rows, const TLinearAxis& a, int32_t k, T* out,
                 int32_t bytes) {
  for (int32_t x = 0; x < bytes; ++x) {
    if (a.shrink) {
      int64_t sum = 0;
      for (const T* r : rows) sum += r[x];
      out[x] = static_cast<T>(sum / static_cast<int64_t>(rows.size()));
    } else {
      out[x] = static_cast<T>(Lerp(rows[0][x], rows.back()[x], a.frac[k]));
    }
  }
}

// --- production: tables hoisted, divisions replaced by exact multiply-shifts -------------

// Truncating division by 131072 of a value of either sign.
inline int32_t DivOne(int32_t v) { return (v + ((v >> 31) & (kOne - 1))) >> 17; }

// Gives the same bytes as RefRow for axes whose windows hold at most 16 samples. The loops sit in
// capture-free lambdas that receive raw table pointers and are handed to QVRunVectorised.
template <int C>
void FastRow(const uint8_t* s, uint8_t* out, const TLinearAxis& a, int32_t dstW) {
  // Enlarging: DivOne truncates toward zero like Lerp, so negative differences round the same way,
  // and (pb - pa) * frac stays below 255 * 131072 in size, inside 32 bits.
  if (!a.shrink) {
    QVRunVectorised(
        [](const uint8_t* __restrict s, uint8_t* __restrict out, const int32_t* start,
           const int32_t* end, const int32_t* frac, int32_t dstW) QV_INLINE_LOOPS {
          for (int32_t x = 0; x < dstW; ++x) {
            const uint8_t* pa = s + start[x] * C;
            const uint8_t* pb = s + end[x] * C;
            for (int ch = 0; ch < C; ++ch)
              out[x * C + ch] = static_cast<uint8_t>(pa[ch] + DivOne((pb[ch] - pa[ch]) * frac[x]));
          }
        },
        s, out, a.start.data(), a.end.data(), a.frac.data(), dstW);
    return;
  }
  QVRunVectorised(
      [](const uint8_t* __restrict s, uint8_t* __restrict out, const int32_t* start,
         const int32_t* end, const uint32_t* mul, int32_t dstW) QV_INLINE_LOOPS {
        for (int32_t x = 0; x < dstW; ++x) {
          const uint8_t* p = s + start[x] * C;
          // n is at most 16 here, so a sum is at most 4080 and sum * mul stays below 2^32.
          const int32_t n = end[x] - start[x] + 1;
          uint32_t sum[C] = {};
          for (int32_t j = 0; j < n; ++j)
            for (int ch = 0; ch < C; ++ch) sum[ch] += p[j * C + ch];
          for (int ch = 0; ch < C; ++ch)
            out[x * C + ch] = static_cast<uint8_t>((sum[ch] * mul[x]) >> 16);
        }
      },
      s, out, a.start.data(), a.end.data(), a.mul.data(), dstW);
}

// Means of count <= 16 whole rows per byte. sums is caller scratch of at least `bytes` words,
// cleared on every call; 16 rows of 255 add up to 4080, which a uint16_t holds.
void FastVerticalShrink(const uint8_t* const* rows, int32_t count, uint32_t mul, uint8_t* out,
                        int32_t bytes, uint16_t* sums) {
  QVRunVectorised(
      [](const uint8_t* const* rows, int32_t count, uint32_t mul, uint8_t* __restrict out,
         int32_t bytes, uint16_t* __restrict sums) QV_INLINE_LOOPS {
        std::memset(sums, 0, static_cast<size_t>(bytes) * 2);
        for (int32_t r = 0; r < count; ++r) {
          const uint8_t* __restrict row = rows[r];
          for (int32_t x = 0; x < bytes; ++x) sums[x] = static_cast<uint16_t>(sums[x] + row[x]);
        }
        for (int32_t x = 0; x < bytes; ++x) out[x] = static_cast<uint8_t>((sums[x] * mul) >> 16);
      },
      rows, count, mul, out, bytes, sums);
}

// One destination row interpolated between the two rows of an enlarging pair, with the same
// truncating DivOne rounding as FastRow.
void FastVerticalLerp(const uint8_t* ra, const uint8_t* rb, int32_t frac, uint8_t* out,
                      int32_t bytes) {
  QVRunVectorised(
      [](const uint8_t* __restrict ra, const uint8_t* __restrict rb, int32_t frac,
         uint8_t* __restrict out, int32_t bytes) QV_INLINE_LOOPS {
        for (int32_t x = 0; x < bytes; ++x)
          out[x] = static_cast<uint8_t>(ra[x] + DivOne((rb[x] - ra[x]) * frac));
      },
      ra, rb, frac, out, bytes);
}

// A shrinking axis as a contribution list: weights 1 over the window, divided by its count.
// The kernel method's passes then compute exactly the same means.
TQVContributions BoxContributions(const TLinearAxis& a, int32_t srcSize) {
  // Each window becomes count pairs of weight 1 with divisor count, so the kernel passes'
  // truncating sum / divisor equals the mean. The windows are contiguous, so QVFinishContributions
  // yields dense runs identical to them.
  TQVContributions c;
  c.count = static_cast<int32_t>(a.start.size());
  c.offset.push_back(0);
  for (int32_t i = 0; i < c.count; ++i) {
    for (int32_t j = a.start[i]; j <= a.end[i]; ++j) {
      c.index.push_back(j);
      c.weight.push_back(1);
    }
    c.offset.push_back(static_cast<int32_t>(c.index.size()));
    c.divisor.push_back(a.end[i] - a.start[i] + 1);
  }
  QVFinishContributions(c, srcSize);
  // box is set after QVFinishContributions, which does not touch it, and is true only when every
  // window holds at most 16 samples.
  c.box = a.smallWindows;
  return c;
}

// Shrinking both ways, in strips of destination rows: every source row a strip needs is
// reduced once into a small ring of intermediate rows, which the vertical means read while
// they are still in cache. Rows between windows are never read. Strips are independent (a
// row shared by two strips is reduced by both, to the same bytes), so they may run on
// threads; the result does not depend on their number.
void ShrinkInStrips(const TQVRowsRef& src, const TQVRowsRef& dst, int32_t channels,
                    const TLinearAxis& ay, const TQVBoxRowPlan& plan, bool vector, int32_t threads) {
  // The ring has as many rows as the tallest window. Windows start and end in non-decreasing
  // order, so any two rows one window needs are less than ringRows apart and occupy different
  // slots j % ringRows.
  int32_t ringRows = 1;
  for (int32_t k = 0; k < dst.height; ++k) ringRows = std::max(ringRows, ay.end[k] - ay.start[k] + 1);
  // Row pitch of the ring: the padding QVBoxRow may write past the last pixel, rounded up to 64
  // bytes; 100 pixels of 3 channels give (300 + 32 + 63) & ~63 = 384.
  const int64_t stride = (int64_t{dst.width} * channels + kQVBoxRowPadding + 63) & ~int64_t{63};
  const int32_t bytes = dst.width * channels;
  // Bands run on several threads only when both row sets report Stable.
  if (!src.Stable() || !dst.Stable()) threads = 1;
  QVShareRowBands(dst.height, threads, [&](int32_t first, int32_t end, int32_t) {
    // Each band owns its ring and row list, so bands share only the read-only plan, axis and
    // source.
    std::vector<uint8_t> ring(static_cast<size_t>(stride * ringRows));
    std::vector<const uint8_t*> rows(static_cast<size_t>(ringRows));
    // Starting at 0 in every band makes a band's first destination row reduce its whole window,
    // including rows another band also reduces.
    int32_t reducedEnd = 0;  // source rows below this one are in the ring or never needed
    for (int32_t k = first; k < end; ++k) {
      const int32_t top = ay.start[k], bottom = ay.end[k];
      // Rows below reducedEnd were reduced for an earlier destination row of this band and are
      // still in their slots, so only the new rows of the window are reduced.
      for (int32_t j = std::max(reducedEnd, top); j <= bottom; ++j)
        QVBoxRow(plan, src.Row(j), ring.data() + (j % ringRows) * stride);
      reducedEnd = std::max(reducedEnd, bottom + 1);
      const int32_t count = bottom - top + 1;
      // Pointers in window order, top row first, taken from the ring slots just filled or kept.
      for (int32_t j = 0; j < count; ++j) rows[j] = ring.data() + ((top + j) % ringRows) * stride;
      // The caller's AVX2 permission is passed on as the simd flag of QVBoxMeanRows.
      QVBoxMeanRows(rows.data(), count, dst.Row(k), bytes, vector);
    }
  });
}

template <int C>
void Resample(const TQVRowsRef& src, const TQVRowsRef& dst, bool fast, int32_t threads) {
  const TLinearAxis ax = BuildAxis(src.width, dst.width, 1e-10);
  const TLinearAxis ay = BuildAxis(src.height, dst.height, 0);
  // Both-way shrinking with the fast method leaves the buffer path below. The plan carries each
  // window's first column and count, and its simd argument is true, so QVBuildBoxRowPlan alone
  // decides whether the byte-permute road is used.
  if (fast && ax.shrink && ay.shrink) {
    std::vector<int32_t> count(static_cast<size_t>(dst.width));
    for (int32_t x = 0; x < dst.width; ++x) count[x] = ax.end[x] - ax.start[x] + 1;
    const TQVBoxRowPlan plan = QVBuildBoxRowPlan(ax.start.data(), count.data(), dst.width, src.width, C, true);
    const bool simd = QVSimdAllows(TQVSimdTier::Avx2);
    // Strips run when the plan has the vector road or AVX2 is not allowed; otherwise the kernel
    // passes' AVX2 road computes the same means.
    if (plan.vector || !simd)
      ShrinkInStrips(src, dst, C, ay, plan, simd, threads);
    else  // no byte permutes or wide windows: the kernel method's passes have an AVX2 road
      QVSeparableResample8(src, dst, C, BoxContributions(ax, src.width), BoxContributions(ay, src.height), threads);
    return;
  }
  // Horizontal results for every source row, each padded to a multiple of 16 bytes; the whole
  // buffer is filled before any vertical step reads it.
  const int64_t stride = (int64_t{dst.width} * C + 15) & ~int64_t{15};
  std::vector<uint8_t> buffer(static_cast<size_t>(stride * src.height));
  // Enlarging axes always qualify, since their pairs span at most two samples.
  const bool fastRows = fast && ax.smallWindows;
  for (int32_t y = 0; y < src.height; ++y) {
    if (fastRows) FastRow<C>(src.Row(y), buffer.data() + y * stride, ax, dst.width);
    else RefRow<C>(src.Row(y), buffer.data() + y * stride, ax, dst.width);
  }
  const int32_t bytes = dst.width * C;
  std::vector<const uint8_t*> rows;
  std::vector<uint16_t> sums(static_cast<size_t>(bytes));
  for (int32_t k = 0; k < dst.height; ++k) {
    rows.clear();
    // Gathers the buffer rows of window or pair k; its size is the window height, which picks the
    // multiply-shift or the division below.
    for (int32_t j = ay.start[k]; j <= ay.end[k]; ++j) rows.push_back(buffer.data() + j * stride);
    uint8_t* out = dst.Row(k);
    const int32_t count = static_cast<int32_t>(rows.size());
    // The reference runs when not fast, pair interpolation when enlarging, and the multiply-shift
    // for windows of at most 16 rows. Wider windows go back to the dividing reference, which gives
    // the same means.
    if (!fast) RefVertical(rows, ay, k, out, bytes);
    else if (!ay.shrink) FastVerticalLerp(rows[0], rows.back(), ay.frac[k], out, bytes);
    else if (count <= 16) FastVerticalShrink(rows.data(), count, ay.mul[k], out, bytes, sums.data());
    else RefVertical(rows, ay, k, out, bytes);
  }
}

}  // namespace

void QVFastLinearResample(const TQVRowsRef& src, const TQVRowsRef& dst, int32_t channels,
                          TQVKernelImpl impl, int32_t threads) {
  // Any empty size leaves dst untouched.
  if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0) return;
  if (src.width == dst.width && src.height == dst.height) {
    // Both ratios 1: a copy.
    for (int32_t y = 0; y < src.height; ++y) std::memcpy(dst.Row(y), src.Row(y), static_cast<size_t>(src.width) * channels);
    return;
  }
  const bool fast = impl == TQVKernelImpl::Fast;
  // Any channel count other than 3 is resampled as one channel.
  if (channels == 3) Resample<3>(src, dst, fast, threads);
  else Resample<1>(src, dst, fast, threads);
}

// The 1-bit source is unpacked to a grey byte image and resampled as one channel with the fast
// method on one thread. Each grey result is then copied into B, G and R.
void QVFastLinearResample1(const TQVRowsRef& src, const TQVRowsRef& dst) {
  if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0) return;
  std::vector<uint8_t> grey(static_cast<size_t>(src.width) * src.height);
  for (int32_t y = 0; y < src.height; ++y) {
    const uint8_t* s = src.Row(y);
    uint8_t* g = grey.data() + int64_t{y} * src.width;
    // Bits are read most significant first: x = 10 tests byte 1 with mask 0x80 >> 2 = 0x20.
    for (int32_t x = 0; x < src.width; ++x) g[x] = (s[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
  }
  std::vector<uint8_t> out(static_cast<size_t>(dst.width) * dst.height);
  std::vector<uint8_t*> st, dt;
  QVFastLinearResample(QVRowsOfBuffer(grey.data(), src.width, src.width, src.height, st),
                       QVRowsOfBuffer(out.data(), dst.width, dst.width, dst.height, dt), 1);
  for (int32_t y = 0; y < dst.height; ++y) {
    uint8_t* d = dst.Row(y);
    const uint8_t* g = out.data() + int64_t{y} * dst.width;
    for (int32_t x = 0; x < dst.width; ++x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = g[x];
  }
}

// 16-bit samples always take the reference passes, with divisions, on one thread. Rows are copied
// in through line and out through out with memcpy, because source and destination rows may be
// unaligned for words.
void QVFastLinearResample16(const TQVRowsRef& src, const TQVRowsRef& dst, int32_t channels) {
  if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0) return;
  const size_t rowWords = static_cast<size_t>(dst.width) * channels;
  if (src.width == dst.width && src.height == dst.height) {
    for (int32_t y = 0; y < src.height; ++y) std::memcpy(dst.Row(y), src.Row(y), rowWords * 2);
    return;
  }
  const TLinearAxis ax = BuildAxis(src.width, dst.width, 1e-10);
  const TLinearAxis ay = BuildAxis(src.height, dst.height, 0);
  // Intermediate rows of dstW * channels words, packed without padding, one per source row.
  std::vector<uint16_t> buffer(rowWords * src.height);
  std::vector<uint16_t> line(static_cast<size_t>(src.width) * channels);
  for (int32_t y = 0; y < src.height; ++y) {
    // Rows may be unaligned for words: read them through a copy.
    std::memcpy(line.data(), src.Row(y), line.size() * 2);
    if (channels == 3) RefRow<3, uint16_t>(line.data(), buffer.data() + y * rowWords, ax, dst.width);
    else RefRow<1, uint16_t>(line.data(), buffer.data() + y * rowWords, ax, dst.width);
  }
  std::vector<const uint16_t*> rows;
  std::vector<uint16_t> out(rowWords);
  for (int32_t k = 0; k < dst.height; ++k) {
    rows.clear();
    for (int32_t j = ay.start[k]; j <= ay.end[k]; ++j) rows.push_back(buffer.data() + j * rowWords);
    // rowWords is passed as the sample count, so every word of destination row k is formed from
    // its window or pair.
    RefVertical<uint16_t>(rows, ay, k, out.data(), static_cast<int32_t>(rowWords));
    std::memcpy(dst.Row(k), out.data(), rowWords * 2);
  }
}
