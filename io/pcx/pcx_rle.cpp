#include "io/pcx/pcx_rle.h"

#include <algorithm>
#include <cstring>

#include "raster/simd_tier.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Writes what it can of the pending run; returns the new output position.
int64_t FlushRun(uint8_t* out, int64_t o, int64_t n, TPcxRun& run) {
  const int64_t part = std::min<int64_t>(run.count, n - o);
  std::memset(out + o, run.value, static_cast<size_t>(part));
  run.count -= static_cast<int32_t>(part);
  return o + part;
}

#if defined(__x86_64__)

#define QV_AVX2 __attribute__((target("avx2,bmi,popcnt")))

constexpr uint64_t kEvenBits = 0x5555555555555555ull;

// The bytes of 192 and more among the 64 from p: both top bits set.
QV_AVX2 inline uint64_t HighBytes(const uint8_t* p) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  const auto low =
      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(a, _mm256_slli_epi16(a, 1))));
  const auto high =
      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(b, _mm256_slli_epi16(b, 1))));
  return uint64_t{low} | uint64_t{high} << 32;
}

// The run headers among high bytes, when bit 0 starts a packet. In a stretch of high bytes the
// first is a header, the next its value, the next a header again, and so on: the headers are
// the bits at an even distance from the start of their stretch. Adding a stretch's lowest bit
// carries through the whole stretch, which picks out the stretches that start at an even bit.
inline uint64_t RunHeaders(uint64_t high) {
  const uint64_t starts = high & ~(high << 1);
  const uint64_t evenStretches = high & ~(high + (starts & kEvenBits));
  return (evenStretches & kEvenBits) | (high & ~evenStretches & ~kEvenBits);
}

// Copies n bytes (n up to 64) 16 at a time: up to 15 bytes past n are written and read.
QV_AVX2 inline void CopyAhead(uint8_t* out, const uint8_t* in, int64_t n) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
  for (int64_t k = 16; k < n; k += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)));
}

// The bytes equal to value among the 64 from p.
QV_AVX2 inline uint64_t BytesEqual(const uint8_t* p, uint8_t value) {
  const __m256i v = _mm256_set1_epi8(static_cast<char>(value));
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  const auto low = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, v)));
  const auto high = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, v)));
  return uint64_t{low} | uint64_t{high} << 32;
}

// Tables over the 256 sets of bytes among eight (bit k: byte k): the shuffle that packs the
// bytes outside the set to the front, and the byte mask of the set.
struct TChunkTables {
  alignas(16) uint8_t pack[256][16];
  alignas(16) uint8_t select[256][16];
  TChunkTables() {
    for (int set = 0; set < 256; ++set) {
      int kept = 0;
      for (int k = 0; k < 8; ++k)
        if ((set >> k & 1) == 0) pack[set][kept++] = static_cast<uint8_t>(k);
      while (kept < 16) pack[set][kept++] = 0x80;
      for (int k = 0; k < 16; ++k) select[set][k] = k < 8 && (set >> k & 1) != 0 ? 0xFF : 0;
    }
  }
};

// A block whose runs are all of one or two bytes (how encoders write a noisy picture: a single
// byte of 192 and more as a run of one, two equal neighbours as a run of two): a run of two
// becomes its value twice (the header takes the value after it), a run of one its value alone
// (the header is dropped). Eight bytes at a time.
QV_AVX2 inline void ExpandShortRuns(const uint8_t* p, uint64_t ones, uint64_t twos, uint8_t* out) {
  static const TChunkTables tables;
  for (int chunk = 0; chunk < 8; ++chunk) {
    const auto drop = static_cast<uint32_t>(ones >> (8 * chunk) & 0xFF);
    const auto take = static_cast<uint32_t>(twos >> (8 * chunk) & 0xFF);
    const uint8_t* q = p + 8 * chunk;
    const __m128i bytes =
        _mm_blendv_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)),
                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + 1)),
                        _mm_load_si128(reinterpret_cast<const __m128i*>(tables.select[take])));
    const __m128i packed = _mm_shuffle_epi8(
        bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(tables.pack[drop])));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    out += 8 - _mm_popcnt_u32(drop);
  }
}

// Whole packets, 64 bytes of src at a time, while 80 bytes of src are left and the output
// fits n. Literals go as 16-byte copies, runs as 32-byte stores of their value, whatever
// their length, so that no branch depends on the data but the rare long ones.
QV_AVX2 void DecodeBlocks(const uint8_t* src, int64_t srcLen, uint8_t* out, int64_t n, int64_t& i,
                          int64_t& o) {
  while (i + 80 <= srcLen) {
    const uint8_t* p = src + i;
    uint64_t headers = RunHeaders(HighBytes(p));
    // Runs of one and two bytes only, none with its value in the next block, and room for all.
    const uint64_t ones = headers & BytesEqual(p, 193), twos = headers & BytesEqual(p, 194);
    if ((headers & ~(ones | twos)) == 0 && (headers >> 63) == 0) {
      const int64_t produced = 64 - _mm_popcnt_u64(ones);
      if (o + produced <= n) {
        ExpandShortRuns(p, ones, twos, out + o);
        o += produced;
        i += 64;
        continue;
      }
    }
    int64_t cursor = 0;
    while (headers != 0) {
      const auto next = static_cast<int64_t>(_tzcnt_u64(headers));
      const int64_t literals = next - cursor;
      // The output must have room for the literals and at least one byte of the run.
      if (o + literals >= n) {
        i += cursor;
        return;
      }
      CopyAhead(out + o, p + cursor, literals);
      o += literals;
      const int32_t count = p[next] & 63;
      if (o + count > n) {
        i += next;
        return;
      }
      const __m256i value = _mm256_set1_epi8(static_cast<char>(p[next + 1]));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + o), value);
      if (count > 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + o + 32), value);
      o += count;
      cursor = next + 2;
      headers = _blsr_u64(headers);
    }
    // The literals after the last run; a run header in the last byte has its value in the
    // next block.
    const int64_t literals = 64 - cursor;
    if (literals > 0) {
      if (o + literals > n) {
        i += cursor;
        return;
      }
      CopyAhead(out + o, p + cursor, literals);
      o += literals;
      cursor = 64;
    }
    i += cursor;
  }
}

#endif

}  // namespace

int64_t PcxDecodeRlePlain(const uint8_t* src, int64_t srcLen, uint8_t* out, int64_t n, TPcxRun& run,
                          int64_t& produced) {
  int64_t i = 0, o = FlushRun(out, 0, n, run);
  while (o < n && i < srcLen) {
    const uint8_t b = src[i];
    if (b < 192) {
      out[o++] = b;
      ++i;
      continue;
    }
    if (i + 1 >= srcLen) break;
    run.count = b & 63;
    run.value = src[i + 1];
    i += 2;
    o = FlushRun(out, o, n, run);
  }
  produced = o;
  return i;
}

int64_t PcxDecodeRle(const uint8_t* src, int64_t srcLen, uint8_t* out, int64_t n, TPcxRun& run,
                     int64_t& produced) {
  int64_t i = 0, o = FlushRun(out, 0, n, run);
#if defined(__x86_64__)
  static const bool hasBitOps = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt");
  if (QVSimdAllows(TQVSimdTier::Avx2) && hasBitOps && run.count == 0)
    DecodeBlocks(src, srcLen, out, n, i, o);
#endif
  int64_t rest = 0;
  i += PcxDecodeRlePlain(src + i, srcLen - i, out + o, n - o, run, rest);
  produced = o + rest;
  return i;
}
