/*
 * Resamples images in two separable passes driven by contribution lists. The horizontal pass
 * combines the pixels of each source row into an intermediate buffer with one row per source row,
 * and the vertical pass then combines buffer rows into each destination row. For 8-bit data each
 * pass picks its road once per call: psadbw box means, AVX2 multiply-adds with float-seeded
 * division, merged scalar runs, or the reference loops. All of these compute the reference's
 * truncated, clamped quotients. 16-bit data always takes the reference loops. Progress runs from 0
 * to 49 in the horizontal pass and from 50 to 99 in the vertical pass, and only the first band
 * reports it.
 */
#include "geometry/resample_kernel.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "geometry/resample_filters.h"
#include "geometry/resample_threads.h"
#include "raster/simd_tier.h"

namespace {

// The AVX2 roads are taken only when the SIMD tier in force allows AVX2.
bool UseSimd() {
  return QVSimdAllows(TQVSimdTier::Avx2);
}

// --- reference passes: the contribution lists read literally -------------------------

template <int C, typename T>
void RefHorizontalRow(const T* s, T* out, const TQVContributions& c, int64_t maxValue) {
  // Sums in 64 bits, divides with truncation toward zero and then clamps, so negative lobes give
  // 0: a sum of -300 over 256 gives -1, then 0.
  for (int32_t i = 0; i < c.count; ++i) {
    for (int ch = 0; ch < C; ++ch) {
      int64_t sum = 0;
      for (int32_t p = c.offset[i]; p < c.offset[i + 1]; ++p)
        sum += int64_t{c.weight[p]} * s[c.index[p] * C + ch];
      out[i * C + ch] = static_cast<T>(Clamp<int64_t>(sum / c.divisor[i], 0, maxValue));
    }
  }
}

template <typename T>
void RefVerticalRow(const std::vector<const T*>& taps, const TQVContributions& c, int32_t k,
                    T* out, int32_t samples, int64_t maxValue) {
  // taps[t] must be the buffer row of pair b + t, in list order.
  const int32_t b = c.offset[k];
  const int32_t n = c.offset[k + 1] - b;
  for (int32_t x = 0; x < samples; ++x) {
    int64_t sum = 0;
    for (int32_t t = 0; t < n; ++t) sum += int64_t{c.weight[b + t]} * taps[t][x];
    out[x] = static_cast<T>(Clamp<int64_t>(sum / c.divisor[k], 0, maxValue));
  }
}

// --- production passes -----------------------------------------------------------------

// Merged runs, scalar: the same sums as the reference, fewer index loads.
template <int C>
void DenseHorizontalRow8(const uint8_t* s, uint8_t* out, const TQVContributions& c,
                         int32_t from, int32_t to) {
  // The from .. to range lets the AVX2 pass hand single destinations that fail its bounds test to
  // this loop.
  for (int32_t i = from; i < to; ++i) {
    const int32_t* w = c.denseWeight.data() + c.denseOffset[i];
    const uint8_t* p = s + c.first[i] * C;
    const int32_t n = c.span[i];
    int32_t sum[C] = {};
    for (int32_t k = 0; k < n; ++k)
      for (int ch = 0; ch < C; ++ch) sum[ch] += w[k] * p[k * C + ch];
    // Truncating division followed by a clamp, as in the reference.
    const int32_t d = c.divisor[i];
    for (int ch = 0; ch < C; ++ch) out[i * C + ch] = static_cast<uint8_t>(Clamp(sum[ch] / d, 0, 255));
  }
}

// Weight vectors for the AVX2 horizontal pass: four taps per 256-bit vector, the low lane
// holding (w0, w1) and the high lane (w2, w3), each pair repeated for B, G and R.
struct TPackedWeights24 {
  // Sixteen int16 per group, one 256-bit vector covering four taps of one destination.
  std::vector<int16_t> w;         // 16 per group
  // group[i] .. group[i + 1] - 1 are the groups of destination i; group[count] closes the last
  // range.
  std::vector<int32_t> group;     // first group of destination i
  std::vector<uint8_t> vectorOk;  // 16-byte loads of i stay inside the source row
  std::vector<float> reciprocal;  // 1 / divisor
};

TPackedWeights24 PackWeights24(const TQVContributions& c, int32_t srcW) {
  TPackedWeights24 p;
  p.group.resize(static_cast<size_t>(c.count) + 1);
  p.vectorOk.resize(static_cast<size_t>(c.count));
  p.reciprocal.resize(static_cast<size_t>(c.count));
  int32_t groups = 0;
  for (int32_t i = 0; i < c.count; ++i) {
    p.group[i] = groups;
    const int32_t n = c.span[i];
    // Spans are padded to a multiple of four taps; the padding taps get weight 0, so reading their
    // pixels adds nothing.
    const int32_t g = (n + 3) / 4;
    const int32_t* dw = c.denseWeight.data() + c.denseOffset[i];
    for (int32_t q = 0; q < g; ++q) {
      int16_t v[16] = {};
      for (int half = 0; half < 2; ++half) {
        const int32_t k0 = q * 4 + half * 2;
        const int16_t a = static_cast<int16_t>(k0 < n ? dw[k0] : 0);
        const int16_t b = static_cast<int16_t>(k0 + 1 < n ? dw[k0 + 1] : 0);
        for (int ch = 0; ch < 3; ++ch) {
          // In each 128-bit half the words run B a, B b, G a, G b, R a, R b, 0, 0, matching the
          // byte order the shuffle in HorizontalRow24Avx2 builds.
          v[half * 8 + ch * 2] = a;
          v[half * 8 + ch * 2 + 1] = b;
        }
      }
      p.w.insert(p.w.end(), v, v + 16);
    }
    groups += g;
    // The last load starts at pixel first + 4 (g - 1) and reads 16 bytes.
    p.vectorOk[i] = int64_t{3} * (c.first[i] + 4 * (g - 1)) + 16 <= int64_t{3} * srcW;
    // The float reciprocal only seeds the quotient; DivideEstimate128 corrects it against the
    // integer divisor.
    p.reciprocal[i] = 1.0f / static_cast<float>(c.divisor[i]);
  }
  p.group[c.count] = groups;
  return p;
}

// floor(n / d) for 0 <= n < 2^23 and d > 0, clamped to 0..255 by the caller's packing: a
// float estimate corrected by one step either way.
__attribute__((target("avx2,sse4.1"))) inline __m128i DivideEstimate128(__m128i n, __m128 rcp, __m128i d) {
  // Negative sums are raised to 0 first, so the quotient is never negative.
  n = _mm_max_epi32(n, _mm_setzero_si128());
  __m128i q = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(n), rcp));
  const __m128i r = _mm_sub_epi32(n, _mm_mullo_epi32(q, d));
  // r = n - q d. Each compare yields -1 in its lane, so subtracting adds one when r >= d, and
  // adding removes one when r < 0. For n = 765 and d = 3, an estimate of 254 leaves r = 3 > 2 and
  // becomes 255.
  q = _mm_sub_epi32(q, _mm_cmpgt_epi32(r, _mm_sub_epi32(d, _mm_set1_epi32(1))));
  q = _mm_add_epi32(q, _mm_cmpgt_epi32(_mm_setzero_si128(), r));
  return q;
}

__attribute__((target("avx2"))) inline __m256i DivideEstimate256(__m256i n, __m256 rcp, __m256i d) {
  // The same estimate and one-step correction as DivideEstimate128, for eight lanes at once.
  n = _mm256_max_epi32(n, _mm256_setzero_si256());
  __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(n), rcp));
  const __m256i r = _mm256_sub_epi32(n, _mm256_mullo_epi32(q, d));
  q = _mm256_sub_epi32(q, _mm256_cmpgt_epi32(r, _mm256_sub_epi32(d, _mm256_set1_epi32(1))));
  q = _mm256_add_epi32(q, _mm256_cmpgt_epi32(_mm256_setzero_si256(), r));
  return q;
}

// One source row of B, G, R bytes into `out`, which has at least one spare byte after the
// last pixel (each pixel is stored as four bytes, the fourth overwritten by the next).
__attribute__((target("avx2,sse4.1"))) void HorizontalRow24Avx2(const uint8_t* s, uint8_t* out,
                                                        const TQVContributions& c,
                                                        const TPackedWeights24& pw) {
  // Byte indices per half: the low half takes pixels 0 and 1 and the high half pixels 2 and 3 of
  // the same 16-byte load, zero-extending each byte to a word; -1 entries give zero words.
  const __m256i shuffle = _mm256_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1,
                                           6, -1, 9, -1, 7, -1, 10, -1, 8, -1, 11, -1, -1, -1, -1, -1);
  const __m256i* weights = reinterpret_cast<const __m256i*>(pw.w.data());
  for (int32_t i = 0; i < c.count; ++i) {
    if (!pw.vectorOk[i]) {
      DenseHorizontalRow8<3>(s, out, c, i, i + 1);
      continue;
    }
    const uint8_t* p = s + 3 * c.first[i];
    const int32_t g0 = pw.group[i], g1 = pw.group[i + 1];
    __m256i acc = _mm256_setzero_si256();
    for (int32_t g = g0; g < g1; ++g, p += 12) {
      // The 16 bytes at p go to both halves, so the per-half shuffle can pick four pixels from one
      // load; p then advances 12 bytes, four pixels, per group.
      const __m256i px = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
      const __m256i words = _mm256_shuffle_epi8(px, shuffle);
      // madd multiplies word pairs and adds each pair, so each 32-bit lane collects one channel's
      // two-tap sum: lanes 0, 1 and 2 hold B, G and R, and lane 3 stays 0.
      acc = _mm256_add_epi32(acc, _mm256_madd_epi16(words, _mm256_loadu_si256(weights + g)));
    }
    // Adding the two halves gives B, G and R over all four taps in lanes 0 to 2.
    const __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    const __m128i q = DivideEstimate128(sum, _mm_set1_ps(pw.reciprocal[i]), _mm_set1_epi32(c.divisor[i]));
    // Two unsigned saturating packs turn quotients above 255 into 255.
    const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(q, q), _mm_setzero_si128());
    const int32_t v = _mm_cvtsi128_si32(bytes);
    // Writes B, G, R and a zero byte. The zero lands on the next pixel's first byte, which is
    // overwritten when i + 1 is stored, or, for the last pixel, falls in the spare byte after the
    // row.
    std::memcpy(out + 3 * i, &v, 4);
  }
}

// Means of runs of at most 16 consecutive B, G, R pixels (box contributions). Five pixels at a
// time are split into per-channel byte groups by a shuffle and summed with psadbw; the mean
// is (sum * ceil(65536 / n)) >> 16, exact for n <= 16.
struct TBoxMasks {
  // Index k is the number of pixels taken, 0 to 5. In bg the low eight bytes select the B bytes
  // and the high eight the G bytes of pixels 0 .. k - 1, in r the low eight select R, and -1
  // zeroes the rest.
  __m128i bg[6], r[6];
};

TBoxMasks BuildBoxMasks() {
  TBoxMasks m;
  for (int k = 0; k <= 5; ++k) {
    alignas(16) int8_t bg[16], r[16];
    for (int j = 0; j < 8; ++j) {
      bg[j] = j < k ? static_cast<int8_t>(3 * j) : -1;
      bg[8 + j] = j < k ? static_cast<int8_t>(3 * j + 1) : -1;
      r[j] = j < k ? static_cast<int8_t>(3 * j + 2) : -1;
      r[8 + j] = -1;
    }
    std::memcpy(&m.bg[k], bg, 16);
    std::memcpy(&m.r[k], r, 16);
  }
  return m;
}

__attribute__((target("avx2,sse4.1"))) void HorizontalBox24(const uint8_t* s, uint8_t* out,
                                                            const TQVContributions& c, int32_t srcW) {
  // Built once on first use and only read afterwards.
  static const TBoxMasks masks = BuildBoxMasks();
  const uint8_t* rowEnd = s + int64_t{3} * srcW;
  const __m128i zero = _mm_setzero_si128();
  for (int32_t i = 0; i < c.count; ++i) {
    const uint8_t* p = s + 3 * int64_t{c.first[i]};
    int32_t n = c.span[i];
    // For box lists, span equals the window length, at most 16, so this rounded-up reciprocal
    // divides exactly.
    const uint32_t mul = (65536u + static_cast<uint32_t>(n) - 1) / static_cast<uint32_t>(n);
    uint32_t sb = 0, sg = 0, sr = 0;
    while (n > 0) {
      // At most five pixels per step, the 15 bytes a 16-byte load can hold; a span of 12 is taken
      // as 5, 5, 2.
      const int32_t k = n < 5 ? n : 5;
      // A load whose 16 bytes would pass the row end is replaced by scalar adds of the same k
      // pixels.
      if (p + 16 > rowEnd) {
        for (int32_t j = 0; j < k; ++j) {
          sb += p[3 * j];
          sg += p[3 * j + 1];
          sr += p[3 * j + 2];
        }
      } else {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // psadbw against zero adds each eight-byte half into its own 64-bit half, so bg holds the
        // B sum in dword 0 and the G sum in dword 2, and r holds the R sum in dword 0.
        const __m128i bg = _mm_sad_epu8(_mm_shuffle_epi8(v, masks.bg[k]), zero);
        const __m128i r = _mm_sad_epu8(_mm_shuffle_epi8(v, masks.r[k]), zero);
        sb += static_cast<uint32_t>(_mm_cvtsi128_si32(bg));
        sg += static_cast<uint32_t>(_mm_extract_epi32(bg, 2));
        sr += static_cast<uint32_t>(_mm_cvtsi128_si32(r));
      }
      p += 15;
      n -= k;
    }
    out[3 * i] = static_cast<uint8_t>((sb * mul) >> 16);
    out[3 * i + 1] = static_cast<uint8_t>((sg * mul) >> 16);
    out[3 * i + 2] = static_cast<uint8_t>((sr * mul) >> 16);
  }
}

// 16 destination bytes at x from the taps of one contribution (weights paired per tap).
__attribute__((target("avx2"))) inline void VerticalChunk8Avx2(const uint8_t* const* taps,
                                                               const int32_t* pairWeights, int32_t n,
                                                               __m256 rcp, __m256i d, uint8_t* out,
                                                               int32_t x) {
  // Each pair of taps is interleaved word by word, so one madd gives a * wa + b * wb per position;
  // an odd last tap is paired with zeros. unpack works within 128-bit halves, so lo holds
  // positions 0 to 3 and 8 to 11, and hi holds 4 to 7 and 12 to 15.
  __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
  for (int32_t t = 0; t < n; t += 2) {
    const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(taps[t] + x)));
    const __m256i bb = t + 1 < n
                           ? _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(taps[t + 1] + x)))
                           : _mm256_setzero_si256();
    const __m256i w = _mm256_set1_epi32(pairWeights[t / 2]);
    lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, bb), w));
    hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, bb), w));
  }
  lo = DivideEstimate256(lo, rcp, d);
  hi = DivideEstimate256(hi, rcp, d);
  // packs and then packus, also per half, restore the order 0 to 7 and 8 to 15 in qwords 0 and 2,
  // saturating values above 255. The permute with 0x08 moves qword 2 next to qword 0, giving the
  // 16 bytes in order.
  const __m256i words = _mm256_packs_epi32(lo, hi);
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(packed));
}

// One destination row of bytes from the taps of contribution k (any channel count).
__attribute__((target("avx2"))) void VerticalRow8Avx2(const std::vector<const uint8_t*>& taps,
                                                     const TQVContributions& c, int32_t k,
                                                     uint8_t* out, int32_t bytes) {
  const int32_t b = c.offset[k];
  const int32_t n = c.offset[k + 1] - b;
  const __m256 rcp = _mm256_set1_ps(1.0f / static_cast<float>(c.divisor[k]));
  const __m256i d = _mm256_set1_epi32(c.divisor[k]);
  // Up to 64 packed pairs, that is 128 taps, use the stack array; longer lists use the heap
  // vector.
  int32_t pairWeights[64];
  std::vector<int32_t> manyWeights;
  int32_t* pw = pairWeights;
  if ((n + 1) / 2 > 64) {
    manyWeights.resize(static_cast<size_t>((n + 1) / 2));
    pw = manyWeights.data();
  }
  for (int32_t t = 0; t < n; t += 2) {
    const int32_t wa = c.weight[b + t];
    const int32_t wb = t + 1 < n ? c.weight[b + t + 1] : 0;
    // wa goes in the low word and wb in the high word, matching the a, b order of the interleaved
    // samples; simdSafe ensures each fits in int16.
    pw[t / 2] = static_cast<int32_t>((static_cast<uint32_t>(wb) << 16) | (static_cast<uint32_t>(wa) & 0xFFFF));
  }
  int32_t x = 0;
  // With bytes 40, whole chunks start at 0 and 16 and the tail starts at 24. VerticalSimdOk
  // requires bytes >= 16, so the tail start is never negative.
  for (; x + 16 <= bytes; x += 16) VerticalChunk8Avx2(taps.data(), pw, n, rcp, d, out, x);
  // The tail overlaps the last whole chunk and writes the same values again.
  if (x < bytes) VerticalChunk8Avx2(taps.data(), pw, n, rcp, d, out, bytes - 16);
}

bool VerticalSimdOk(const TQVContributions& c, int32_t bytes) { return c.simdSafe && bytes >= 16; }

// Reports whole percents when they change.
struct TProgressTicker {
  // Points at the caller's event; a null pointer or an event that tests false turns reporting off.
  const TProgressEvent* onProgress;
  TObject* sender;
  // Holds the last percent sent, so repeats are dropped; -1 lets the first report through.
  int32_t last = -1;
  void Report(int32_t percent) {
    if (onProgress == nullptr || !*onProgress || percent == last) return;
    last = percent;
    (*onProgress)(sender, percent);
  }
};

// Destination rows are independent: with stable rows they may be split over threads too,
// which changes nothing in the result.
void VerticalPass8(const uint8_t* buffer, int64_t stride, const TQVRowsRef& dst,
                   int32_t channels, const TQVContributions& rows, bool fast,
                   TProgressTicker* ticker, int32_t threads) {
  const int32_t bytes = dst.width * channels;
  // The road is chosen once per call: AVX2 needs the fast method, the tier, simdSafe and rows of
  // at least 16 bytes.
  const bool simd = fast && UseSimd() && VerticalSimdOk(rows, bytes);
  // Destination rows are split over threads only when dst reports Stable.
  if (!dst.Stable()) threads = 1;
  QVRunRowBands(dst.height, threads, [&](int32_t first, int32_t end, int32_t band) {
    std::vector<const uint8_t*> taps;
    for (int32_t k = first; k < end; ++k) {
      taps.clear();
      // Each tap points into the horizontal buffer at the pair's source row, in pair order, as
      // both vertical roads expect.
      for (int32_t p = rows.offset[k]; p < rows.offset[k + 1]; ++p)
        taps.push_back(buffer + rows.index[p] * stride);
      uint8_t* out = dst.Row(k);
      if (simd) VerticalRow8Avx2(taps, rows, k, out, bytes);
      else RefVerticalRow<uint8_t>(taps, rows, k, out, bytes, 255);
      // Only band 0 reports, from its own progress: with 100 rows in the band, row first + 50
      // gives 50 + 50 * 50 / 100 = 75.
      if (ticker != nullptr && band == 0)
        ticker->Report(50 + static_cast<int32_t>(int64_t{k - first} * 50 / (end - first)));
    }
  });
}

}  // namespace

void QVSeparableResample8(const TQVRowsRef& src, const TQVRowsRef& dst, int32_t channels,
                          const TQVContributions& cols, const TQVContributions& rows,
                          int32_t threads, TQVKernelImpl impl, const TProgressEvent& onProgress,
                          TObject* sender) {
  // Any empty size returns with dst untouched.
  if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0) return;
  const bool fast = impl == TQVKernelImpl::Fast;
  const bool rgb = channels == 3;
  // The AVX2 horizontal roads handle only three channels; one-channel rows take the scalar runs
  // here, though their vertical pass may still use AVX2.
  const bool simd = rgb && fast && UseSimd() && cols.simdSafe;
  // The box road needs a box list and is tried only under the same AVX2 conditions.
  const bool box = simd && cols.box;
  TPackedWeights24 packed;
  // Packed weights are built only for the multiply-add road.
  if (simd && !cols.box) packed = PackWeights24(cols, src.width);

  // A spare byte after every intermediate row takes the fourth byte of the last pixel.
  const int64_t stride = (int64_t{dst.width} * channels + 4 + 15) & ~int64_t{15};
  // Every byte is written by the horizontal pass before it is read: no need to clear it.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(stride * src.height)]);
  TProgressTicker ticker{&onProgress, sender};
  // An unstable source forces one thread, and that count is passed on to the vertical pass as
  // well.
  if (!src.Stable()) threads = 1;
  // Every source row gets a buffer row, since the vertical taps may name any source row.
  QVRunRowBands(src.height, threads, [&](int32_t first, int32_t end, int32_t band) {
    for (int32_t y = first; y < end; ++y) {
      const uint8_t* s = src.Row(y);
      uint8_t* out = buffer.get() + y * stride;
      if (box) HorizontalBox24(s, out, cols, src.width);
      else if (simd) HorizontalRow24Avx2(s, out, cols, packed);
      else if (fast && rgb) DenseHorizontalRow8<3>(s, out, cols, 0, cols.count);
      else if (fast) DenseHorizontalRow8<1>(s, out, cols, 0, cols.count);
      else if (rgb) RefHorizontalRow<3, uint8_t>(s, out, cols, 255);
      else RefHorizontalRow<1, uint8_t>(s, out, cols, 255);
      if (band == 0) ticker.Report(static_cast<int32_t>(int64_t{y - first} * 50 / (end - first)));
    }
  });
  // Destination rows may read buffer rows written by any band of the horizontal pass.
  VerticalPass8(buffer.get(), stride, dst, channels, rows, fast, &ticker, threads);
}

void QVSeparableResample16(const TQVRowsRef& src, const TQVRowsRef& dst, int32_t channels,
                           const TQVContributions& cols, const TQVContributions& rows) {
  if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0) return;
  // Buffer rows are packed without padding, dstW * channels words each, and the whole path runs on
  // one thread through the reference loops.
  const int64_t stride = int64_t{dst.width} * channels;
  std::vector<uint16_t> buffer(static_cast<size_t>(stride * src.height));
  std::vector<uint16_t> line(static_cast<size_t>(src.width) * channels);
  for (int32_t y = 0; y < src.height; ++y) {
    // Rows may be unaligned for words: read them through a copy.
    std::memcpy(line.data(), src.Row(y), line.size() * 2);
    // maxValue 65535 clamps results to the 16-bit range.
    if (channels == 3) RefHorizontalRow<3, uint16_t>(line.data(), buffer.data() + y * stride, cols, 65535);
    else RefHorizontalRow<1, uint16_t>(line.data(), buffer.data() + y * stride, cols, 65535);
  }
  std::vector<const uint16_t*> taps;
  std::vector<uint16_t> out(static_cast<size_t>(stride));
  for (int32_t k = 0; k < dst.height; ++k) {
    taps.clear();
    for (int32_t p = rows.offset[k]; p < rows.offset[k + 1]; ++p)
      taps.push_back(buffer.data() + rows.index[p] * stride);
    RefVerticalRow<uint16_t>(taps, rows, k, out.data(), static_cast<int32_t>(stride), 65535);
    std::memcpy(dst.Row(k), out.data(), out.size() * 2);
  }
}

void QVKernelResample24(const TQVRowsRef& src, const TQVRowsRef& dst, TResampleFilter filter,
                        int32_t threads, TQVKernelImpl impl, const TProgressEvent& onProgress,
                        TObject* sender) {
  if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0) return;
  // Builds both axes' lists from the filter and runs the three-channel passes with progress
  // reporting.
  QVSeparableResample8(src, dst, 3, QVBuildContributions(src.width, dst.width, filter),
                       QVBuildContributions(src.height, dst.height, filter), threads, impl,
                       onProgress, sender);
}

void QVKernelResample8(const TQVRowsRef& src, const TQVRowsRef& dst, TResampleFilter filter,
                       TQVKernelImpl impl) {
  if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0) return;
  // One channel, one thread, and no progress reporting.
  QVSeparableResample8(src, dst, 1, QVBuildContributions(src.width, dst.width, filter),
                       QVBuildContributions(src.height, dst.height, filter), 1, impl);
}

void QVKernelResample16(const TQVRowsRef& src, const TQVRowsRef& dst, TResampleFilter filter,
                        int32_t channels) {
  if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0) return;
  QVSeparableResample16(src, dst, channels, QVBuildContributions(src.width, dst.width, filter),
                        QVBuildContributions(src.height, dst.height, filter));
}

void QVKernelResample1(const TQVRowsRef& src, const TQVRowsRef& dst, TResampleFilter filter) {
  if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0) return;
  // Bits become 0 and 255 in a one-byte image, which the 8-bit passes resample.
  const int64_t srcStride = src.width;
  std::vector<uint8_t> grey(static_cast<size_t>(srcStride * src.height));
  for (int32_t y = 0; y < src.height; ++y) {
    const uint8_t* s = src.Row(y);
    uint8_t* g = grey.data() + y * srcStride;
    for (int32_t x = 0; x < src.width; ++x) g[x] = (s[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
  }
  const int64_t dstStride = dst.width;
  std::vector<uint8_t> out(static_cast<size_t>(dstStride * dst.height));
  std::vector<uint8_t*> srcTable, dstTable;
  QVKernelResample8(QVRowsOfBuffer(grey.data(), srcStride, src.width, src.height, srcTable),
                    QVRowsOfBuffer(out.data(), dstStride, dst.width, dst.height, dstTable), filter);
  for (int32_t y = 0; y < dst.height; ++y) {
    uint8_t* d = dst.Row(y);
    const uint8_t* g = out.data() + y * dstStride;
    // Each grey result is written to B, G and R alike.
    for (int32_t x = 0; x < dst.width; ++x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = g[x];
  }
}
