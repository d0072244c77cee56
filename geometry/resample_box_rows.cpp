/*
 * Box-filter averaging of 8-bit samples. QVBuildBoxRowPlan takes each destination sample's first
 * source pixel and count and precomputes reciprocal multipliers. With AVX-512 VBMI it also packs
 * destination pixels into groups whose windows fit in 128 source bytes, and identical shuffle
 * patterns are stored once. QVBoxRow then averages one row horizontally, vectorised or plain, and
 * QVBoxMeanRows averages several rows vertically, using AVX2 for up to 16 rows.
 */
#include "geometry/resample_box_rows.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "raster/simd_tier.h"

namespace {

bool UseVbmi() {
  return QVSimdAllows(TQVSimdTier::Avx512) && QVProcessorHasAvx512Vbmi();
}

constexpr int32_t kWindowBytes = 128;  // two 64-byte registers
constexpr int32_t kLanes = 24;         // three vectors of eight 64-bit lanes

// The ceiling of 65536 / n, so (sum * mul) >> 16 gives the floor of the mean: with n = 3 (mul
// 21846), a sum of 6 gives 2 and a sum of 765 gives 255.
inline uint32_t MeanMultiplier(int32_t n) {
  return (65536u + static_cast<uint32_t>(n) - 1) / static_cast<uint32_t>(n);
}

inline uint8_t Mean(uint32_t sum, int32_t n, uint32_t mul) {
  // Above 16 samples the mean is an exact division and the multiplier is not used.
  return static_cast<uint8_t>(n <= 16 ? (sum * mul) >> 16 : sum / static_cast<uint32_t>(n));
}

// Groups and their shared patterns; false when some window is too wide for the lanes.
bool BuildGroups(TQVBoxRowPlan& p) {
  const int32_t c = p.channels;
  const int64_t rowBytes = int64_t{p.srcW} * c;
  std::map<std::string, int32_t> known;
  for (int32_t i = 0; i < p.dstW;) {
    // One output that averages more than 8 bytes cannot fit a 64-bit lane of the byte sum, so the
    // whole plan stays scalar.
    if (p.count[i] > 8) return false;
    TQVBoxRowPlan::TGroup g;
    g.srcByte = p.first[i] * c;
    g.dstByte = i * c;
    int32_t j = i;
    // A group grows while it has at most 24 output samples and each window holds at most 8 bytes,
    // starts no earlier than the group's first window, and ends within 128 bytes of it.
    while (j < p.dstW && (j - i + 1) * c <= kLanes && p.count[j] <= 8 && p.first[j] >= p.first[i] &&
           (int64_t{p.first[j]} + p.count[j]) * c - g.srcByte <= kWindowBytes)
      ++j;
    TQVBoxRowPlan::TPattern pattern{};
    for (int32_t o = i; o < j; ++o)
      for (int32_t ch = 0; ch < c; ++ch) {
        // Each output sample is one 64-bit lane. With 3 channels, pixel 3 of the group on channel
        // 1 is lane 10, that is vector 1, qword 2, taking bytes 16 onward of that vector; the
        // indices address the 128-byte window.
        const int32_t lane = (o - i) * c + ch, v = lane / 8, q = lane % 8;
        for (int32_t t = 0; t < p.count[o]; ++t) {
          pattern.index[v][q * 8 + t] = static_cast<uint8_t>((p.first[o] + t) * c + ch - g.srcByte);
          pattern.mask[v] |= uint64_t{1} << (q * 8 + t);
        }
        pattern.mul[v][q] = p.mul[o];
      }
    // For example, 12 lanes (4 pixels of 3 channels) need 2 vectors.
    g.vectors = ((j - i) * c + 7) / 8;
    // Byte-identical patterns share one entry; TPattern is zero-initialised, so unused bytes
    // compare equal.
    const std::string key(reinterpret_cast<const char*>(&pattern), sizeof pattern);
    auto found = known.find(key);
    if (found == known.end()) {
      found = known.emplace(key, static_cast<int32_t>(p.patterns.size())).first;
      p.patterns.push_back(pattern);
    }
    g.pattern = found->second;
    const int64_t rest = rowBytes - g.srcByte;
    // Near the row end the load is masked: with 100 bytes left, loadMask[0] is all ones and
    // loadMask[1] has its low 36 bits set.
    g.wholeLoad = rest >= kWindowBytes;
    auto bits = [](int64_t n) {
      return n >= 64 ? ~uint64_t{0} : n <= 0 ? 0 : (uint64_t{1} << n) - 1;
    };
    g.loadMask[0] = bits(rest);
    g.loadMask[1] = bits(rest - 64);
    p.groups.push_back(g);
    i = j;
  }
  return true;
}

void PlainRow(const TQVBoxRowPlan& p, const uint8_t* s, uint8_t* out) {
  const int32_t c = p.channels;
  for (int32_t i = 0; i < p.dstW; ++i) {
    const uint8_t* w = s + int64_t{p.first[i]} * c;
    const int32_t n = p.count[i];
    for (int32_t ch = 0; ch < c; ++ch) {
      uint32_t sum = 0;
      for (int32_t t = 0; t < n; ++t) sum += w[t * c + ch];
      out[i * c + ch] = Mean(sum, n, p.mul[i]);
    }
  }
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void VectorRow(const TQVBoxRowPlan& p,
                                                                      const uint8_t* s,
                                                                      uint8_t* out) {
  const __m512i zero = _mm512_setzero_si512();
  const TQVBoxRowPlan::TPattern* patterns = p.patterns.data();
  for (const TQVBoxRowPlan::TGroup& g : p.groups) {
    const uint8_t* base = s + g.srcByte;
    // Source rows stream from memory: asking 2 KB ahead keeps more lines in flight than the
    // hardware prefetcher does (measured: about 8.5 -> 7 ms for 6000 x 4000 -> 1500 x 1000).
    _mm_prefetch(reinterpret_cast<const char*>(base) + 2048, _MM_HINT_T0);
    __m512i lo, hi;
    if (g.wholeLoad) {
      lo = _mm512_loadu_si512(base);
      hi = _mm512_loadu_si512(base + 64);
    } else {
      // Masked-out bytes are neither read nor able to fault.
      lo = _mm512_maskz_loadu_epi8(g.loadMask[0], base);
      hi = _mm512_maskz_loadu_epi8(g.loadMask[1], base + 64);
    }
    const TQVBoxRowPlan::TPattern& pt = patterns[g.pattern];
    uint8_t* o = out + g.dstByte;
    for (int32_t v = 0; v < g.vectors; ++v) {
      const __m512i index = _mm512_load_si512(pt.index[v]);
      // Gathers each lane's window bytes from the 128-byte pair; masked-out bytes become zero, so
      // the sum of absolute differences against zero adds exactly the window in each qword.
      const __m512i bytes = _mm512_maskz_permutex2var_epi8(pt.mask[v], lo, index, hi);
      const __m512i sums = _mm512_sad_epu8(bytes, zero);
      // The zero-masking forms with every lane kept: GCC 12's plain forms start from an
      // "undefined" register and warn about it.
      const __m512i means = _mm512_maskz_srli_epi64(
          0xFF, _mm512_maskz_mul_epu32(0xFF, sums, _mm512_load_si512(pt.mul[v])), 16);
      // The low byte of each of the eight means is stored, giving 8 output bytes per vector.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 8 * v),
                       _mm512_maskz_cvtepi64_epi8(0xFF, means));
    }
  }
}

void PlainMeanRows(const uint8_t* const* rows, int32_t count, uint8_t* out, int32_t from,
                   int32_t bytes) {
  const uint32_t mul = MeanMultiplier(count);
  for (int32_t x = from; x < bytes; ++x) {
    uint32_t sum = 0;
    for (int32_t r = 0; r < count; ++r) sum += rows[r][x];
    out[x] = Mean(sum, count, mul);
  }
}

// 2 <= count <= 16: sums stay below 4096 in 16-bit lanes and the multiplier below 32768.
__attribute__((target("avx2"))) void VectorMeanRows(const uint8_t* const* rows, int32_t count,
                                                    uint8_t* out, int32_t bytes) {
  const __m256i mul = _mm256_set1_epi16(static_cast<int16_t>(MeanMultiplier(count)));
  int32_t x = 0;
  for (; x + 32 <= bytes; x += 32) {
    __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
    for (int32_t r = 0; r < count; ++r) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[r] + x));
      lo = _mm256_add_epi16(lo, _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)));
      hi = _mm256_add_epi16(hi, _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)));
    }
    // mulhi gives (sum * mul) >> 16, the same result as Mean for these counts, so the vector and
    // scalar parts agree.
    lo = _mm256_mulhi_epu16(lo, mul);
    hi = _mm256_mulhi_epu16(hi, mul);
    // packus interleaves the two 128-bit halves; the 0xD8 permute puts the 64-bit blocks back in
    // byte order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), packed);
  }
  // The last bytes, short of a full 32, go the scalar way.
  PlainMeanRows(rows, count, out, x, bytes);
}

}  // namespace

bool QVBoxRowVectorAvailable() {
  return UseVbmi();
}

TQVBoxRowPlan QVBuildBoxRowPlan(const int32_t* first, const int32_t* count, int32_t dstW,
                                int32_t srcW, int32_t channels, bool simd) {
  TQVBoxRowPlan p;
  p.channels = channels;
  p.dstW = dstW;
  p.srcW = srcW;
  p.first.assign(first, first + dstW);
  p.count.assign(count, count + dstW);
  p.mul.resize(static_cast<size_t>(dstW));
  for (int32_t i = 0; i < dstW; ++i) p.mul[i] = MeanMultiplier(count[i]);
  // A plan whose groups cannot be built keeps vector false and has no groups, so QVBoxRow uses the
  // plain loop.
  if (simd && UseVbmi()) {
    p.vector = BuildGroups(p);
    if (!p.vector) {
      p.groups.clear();
      p.patterns.clear();
    }
  }
  return p;
}

void QVBoxRow(const TQVBoxRowPlan& plan, const uint8_t* src, uint8_t* out) {
  if (plan.vector)
    VectorRow(plan, src, out);
  else
    PlainRow(plan, src, out);
}

void QVBoxMeanRows(const uint8_t* const* rows, int32_t count, uint8_t* out, int32_t bytes,
                   bool simd) {
  // A single row is its own mean and is copied without arithmetic.
  if (count == 1) {
    std::memcpy(out, rows[0], static_cast<size_t>(bytes));
    return;
  }
  if (simd && count <= 16 && QVSimdAllows(TQVSimdTier::Avx2))
    VectorMeanRows(rows, count, out, bytes);
  else
    PlainMeanRows(rows, count, out, 0, bytes);
}
