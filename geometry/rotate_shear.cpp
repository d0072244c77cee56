#include "geometry/rotate_shear.h"

#include <algorithm>
#include <cstring>

#include "geometry/rotate_quarter.h"
#include "geometry/rotate_span.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QV_SHEAR_X86 1
#endif

namespace {

// Columns of the column shear handled together, so that the rows read stay in cache.
constexpr int32_t kStrip = 256;

inline uint8_t Mix(int32_t prev, int32_t cur, int32_t a) {
  return ClampByte((prev * a + cur * (4096 - a) + 2048) >> 12);
}

#ifdef QV_SHEAR_X86
// Sixteen mixed bytes: interleaved (prev, cur) words times (A, B) sum in 32 bits.
inline __m128i Mix16(__m128i prev, __m128i cur, __m128i weights, __m128i half) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i pl = _mm_unpacklo_epi8(prev, zero), ph = _mm_unpackhi_epi8(prev, zero);
  const __m128i cl = _mm_unpacklo_epi8(cur, zero), ch = _mm_unpackhi_epi8(cur, zero);
  __m128i s0 = _mm_madd_epi16(_mm_unpacklo_epi16(pl, cl), weights);
  __m128i s1 = _mm_madd_epi16(_mm_unpackhi_epi16(pl, cl), weights);
  __m128i s2 = _mm_madd_epi16(_mm_unpacklo_epi16(ph, ch), weights);
  __m128i s3 = _mm_madd_epi16(_mm_unpackhi_epi16(ph, ch), weights);
  s0 = _mm_srai_epi32(_mm_add_epi32(s0, half), 12);
  s1 = _mm_srai_epi32(_mm_add_epi32(s1, half), 12);
  s2 = _mm_srai_epi32(_mm_add_epi32(s2, half), 12);
  s3 = _mm_srai_epi32(_mm_add_epi32(s3, half), 12);
  return _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3));
}

__attribute__((target("avx2"))) void MixBytesAvx2(const uint8_t* in, uint8_t* out, int64_t n,
                                                  int32_t channels, int32_t a) {
  const int32_t b = 4096 - a;
  const __m256i weights = _mm256_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(b) << 16) |
                                                                 (static_cast<uint32_t>(a) & 0xFFFF)));
  const __m256i half = _mm256_set1_epi32(2048);
  const __m256i zero = _mm256_setzero_si256();
  int64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i cur = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i prev = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i - channels));
    // Lane-wise unpacks keep each 128-bit half in order, and so do the packs.
    const __m256i pl = _mm256_unpacklo_epi8(prev, zero), ph = _mm256_unpackhi_epi8(prev, zero);
    const __m256i cl = _mm256_unpacklo_epi8(cur, zero), ch = _mm256_unpackhi_epi8(cur, zero);
    __m256i s0 = _mm256_madd_epi16(_mm256_unpacklo_epi16(pl, cl), weights);
    __m256i s1 = _mm256_madd_epi16(_mm256_unpackhi_epi16(pl, cl), weights);
    __m256i s2 = _mm256_madd_epi16(_mm256_unpacklo_epi16(ph, ch), weights);
    __m256i s3 = _mm256_madd_epi16(_mm256_unpackhi_epi16(ph, ch), weights);
    s0 = _mm256_srai_epi32(_mm256_add_epi32(s0, half), 12);
    s1 = _mm256_srai_epi32(_mm256_add_epi32(s1, half), 12);
    s2 = _mm256_srai_epi32(_mm256_add_epi32(s2, half), 12);
    s3 = _mm256_srai_epi32(_mm256_add_epi32(s3, half), 12);
    const __m256i packed =
        _mm256_packus_epi16(_mm256_packs_epi32(s0, s1), _mm256_packs_epi32(s2, s3));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packed);
  }
  for (; i < n; ++i) out[i] = Mix(in[i - channels], in[i], a);
}

void MixBytesSse2(const uint8_t* in, uint8_t* out, int64_t n, int32_t channels, int32_t a) {
  const int32_t b = 4096 - a;
  const __m128i weights = _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(b) << 16) |
                                                              (static_cast<uint32_t>(a) & 0xFFFF)));
  const __m128i half = _mm_set1_epi32(2048);
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i - channels));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Mix16(prev, cur, weights, half));
  }
  for (; i < n; ++i) out[i] = Mix(in[i - channels], in[i], a);
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

template <int C>
void FillBackground(uint8_t* out, int64_t count, const uint8_t* bg) {
  QVFillPixels(out, count, bg, C);
}

// One row of a horizontal shear: source pixels 0..inW-1 go to columns shift..shift+inW-1 of
// an outW-wide row (clipped); the rest is background, with the trailing mix after the last.
template <int C>
void ShearRow(const uint8_t* in, int32_t inW, uint8_t* out, int32_t outW, int64_t shift,
              int32_t a, bool antialias, const uint8_t* bg) {
  const int64_t g0 = std::max<int64_t>(0, -shift);
  const int64_t g1 = std::min<int64_t>(inW, outW - shift);
  int64_t col = 0;  // next column to write
  const uint8_t* last = bg;
  if (g0 < g1) {
    FillBackground<C>(out, g0 + shift, bg);
    uint8_t* o = out + (g0 + shift) * C;
    const uint8_t* p = in + g0 * C;
    const int64_t bytes = (g1 - g0) * C;
    if (!antialias || a == 0) {
      std::memcpy(o, p, static_cast<size_t>(bytes));
    } else {
      for (int32_t k = 0; k < C; ++k) o[k] = Mix(bg[k], p[k], a);
      QVShearMixBytes(p + C, o + C, bytes - C, C, a);
    }
    col = g1 + shift;
    last = in + (g1 - 1) * C;
  }
  const int64_t trail = shift + inW;
  if (antialias && a > 0 && trail >= col && trail < outW) {
    FillBackground<C>(out + col * C, trail - col, bg);
    for (int32_t k = 0; k < C; ++k) out[trail * C + k] = Mix(last[k], bg[k], a);
    col = trail + 1;
  }
  FillBackground<C>(out + col * C, outW - col, bg);
}

void ShearRowAny(int32_t channels, const uint8_t* in, int32_t inW, uint8_t* out, int32_t outW,
                 int64_t shift, int32_t a, bool antialias, const uint8_t* bg) {
  if (channels == 1)
    ShearRow<1>(in, inW, out, outW, shift, a, antialias, bg);
  else
    ShearRow<3>(in, inW, out, outW, shift, a, antialias, bg);
}

}  // namespace

void QVShearMixBytesPlain(const uint8_t* in, uint8_t* out, int64_t n, int32_t channels,
                          int32_t a) {
  for (int64_t i = 0; i < n; ++i) out[i] = Mix(in[i - channels], in[i], a);
}

void QVShearMixBytes(const uint8_t* in, uint8_t* out, int64_t n, int32_t channels, int32_t a) {
#ifdef QV_SHEAR_X86
  if (kHasAvx2)
    MixBytesAvx2(in, out, n, channels, a);
  else
    MixBytesSse2(in, out, n, channels, a);
#else
  QVShearMixBytesPlain(in, out, n, channels, a);
#endif
}

bool TQVShearRotation::Prepare(const TQVPlane& src, double angle, bool antialias,
                               const uint8_t* background) {
  Release();
  if (src.IsEmpty() || !std::isfinite(angle)) return false;
  if (src.BitsPerPixel != 8 && src.BitsPerPixel != 24) return false;
  fSrc = src;
  fAntialias = antialias;
  fChannels = src.BitsPerPixel / 8;
  std::memcpy(fBackground, background, static_cast<size_t>(fChannels));
  fGeometry = QVShearGeometry(src.Width, src.Height, angle);
  const TQVShearGeometry& g = fGeometry;
  if (!g.Shear) return true;
  auto fits = [](int64_t w, int64_t h) { return w > 0 && h > 0 && w <= INT32_MAX && h <= INT32_MAX; };
  return fits(g.W1, g.H) && fits(g.W1, g.H2) && fits(g.W3, g.H2);
}

void TQVShearRotation::Release() {
  fTurned.Free();
  fBuf1.Free();
  fBuf2.Free();
  fShift2.clear();
  fA2.clear();
  fOffset2.clear();
}

void TQVShearRotation::Pass1Rows(int32_t i0, int32_t i1) const {
  const TQVShearGeometry& g = fGeometry;
  for (int32_t i = i0; i < i1; ++i) {
    const int64_t k = g.Positive ? i : g.H - i;
    const Extended F = k * g.T;
    const int64_t n = QVRoundX(F);
    const int32_t a = static_cast<int32_t>(QVTruncX((F - n) * 4096));
    ShearRowAny(fChannels, fIn.Rows[i], fIn.Width, fBuf1.Row(i), static_cast<int32_t>(g.W1), n, a,
                fAntialias, fBackground);
  }
}

// Pixel (g, r) of the column shear in the general case: the first written row, the
// trailing mix, the background, and row 0 (whose predecessor is the background).
void TQVShearRotation::Pass2Pixel(int32_t r, int32_t g, uint8_t* out) const {
  const int32_t C = fChannels;
  const int64_t H = fGeometry.H;
  const int64_t m = static_cast<int64_t>(r) - fShift2[g];
  const int32_t a = fA2[g];
  if (m >= 0 && m < H) {
    const uint8_t* cur = fBuf1.Row(static_cast<int32_t>(m)) + static_cast<int64_t>(g) * C;
    const uint8_t* prev =
        (m >= 1 && r >= 1) ? fBuf1.Row(static_cast<int32_t>(m - 1)) + static_cast<int64_t>(g) * C
                           : fBackground;
    for (int32_t k = 0; k < C; ++k) out[k] = fAntialias ? Mix(prev[k], cur[k], a) : cur[k];
  } else if (m == H && fAntialias && a > 0) {
    const uint8_t* prev =
        (r >= 1 && H >= 1) ? fBuf1.Row(static_cast<int32_t>(H - 1)) + static_cast<int64_t>(g) * C
                           : fBackground;
    for (int32_t k = 0; k < C; ++k) out[k] = Mix(prev[k], fBackground[k], a);
  } else {
    std::memcpy(out, fBackground, static_cast<size_t>(C));
  }
}

void TQVShearRotation::Pass2Rows(int32_t r0, int32_t r1) const {
  const int32_t C = fChannels;
  const int32_t W1 = static_cast<int32_t>(fGeometry.W1);
  const int64_t H = fGeometry.H;
  const int64_t stride = fBuf1.Stride();
  const uint8_t* base = fBuf1.Row(0);
  for (int32_t s0 = 0; s0 < W1; s0 += kStrip) {
    const int32_t s1 = std::min(W1, s0 + kStrip);
    const int32_t n = s1 - s0;
    const int32_t* shift = fShift2.data() + s0;
    for (int32_t r = r0; r < r1; ++r) {
      uint8_t* out = fBuf2.Row(r);
      // Columns with a source row m = r - shift in 0..H (the rest is background), and
      // among them those with a predecessor row that was written (1 <= m <= H-1, r >= 1).
      const TQVSpan any = QVMonotoneSpan(shift, n, fShift2Increasing, r - H, int64_t{r} + 1);
      const TQVSpan inner = r >= 1 ? QVMonotoneSpan(shift, n, fShift2Increasing, r - H + 1, r)
                                   : TQVSpan{any.Begin, any.Begin};
      QVFillPixels(out + static_cast<int64_t>(s0) * C, any.Begin, fBackground, C);
      for (int32_t i = any.Begin; i < inner.Begin; ++i)
        Pass2Pixel(r, s0 + i, out + static_cast<int64_t>(s0 + i) * C);
      const int64_t rowOffset = static_cast<int64_t>(r) * stride;
      const int64_t* offset = fOffset2.data() + s0;
      const int32_t* weight = fA2.data() + s0;
      if (C == 3) {
        for (int32_t i = inner.Begin; i < inner.End; ++i) {
          const uint8_t* cur = base + rowOffset + offset[i];
          const uint8_t* prev = cur - stride;
          uint8_t* o = out + static_cast<int64_t>(s0 + i) * 3;
          const int32_t a = weight[i];
          if (fAntialias) {
            o[0] = Mix(prev[0], cur[0], a);
            o[1] = Mix(prev[1], cur[1], a);
            o[2] = Mix(prev[2], cur[2], a);
          } else {
            o[0] = cur[0];
            o[1] = cur[1];
            o[2] = cur[2];
          }
        }
      } else {
        for (int32_t i = inner.Begin; i < inner.End; ++i) {
          const uint8_t* cur = base + rowOffset + offset[i];
          out[s0 + i] = fAntialias ? Mix(cur[-stride], cur[0], weight[i]) : cur[0];
        }
      }
      for (int32_t i = std::max(inner.End, any.Begin); i < any.End; ++i)
        Pass2Pixel(r, s0 + i, out + static_cast<int64_t>(s0 + i) * C);
      QVFillPixels(out + static_cast<int64_t>(s0 + any.End) * C, n - any.End, fBackground, C);
    }
  }
}

bool TQVShearRotation::RunFirstPasses(int32_t threads, TQVProgressCounter* progress) {
  const TQVShearGeometry& g = fGeometry;
  if (!g.Shear) return false;
  // Quarter turns into a buffer of their own.
  if (g.QuarterTurns != 0) {
    if (!fTurned.Allocate(static_cast<int32_t>(g.W), static_cast<int32_t>(g.H), fSrc.BitsPerPixel))
      return false;
    const TQVPlane turned = fTurned.Plane();
    QVParallelBands(turned.Height, threads, [&](int32_t b, int32_t e, bool) {
      QVQuarterTurnRows(fSrc, g.QuarterTurns, turned.Width, turned.Rows + b, b, e);
    });
    fIn = turned;
  } else {
    fIn = fSrc;
  }

  const int32_t W1 = static_cast<int32_t>(g.W1), H = static_cast<int32_t>(g.H);
  const int32_t H2 = static_cast<int32_t>(g.H2);
  const int32_t C = fChannels;
  if (!fBuf1.Allocate(W1, H, 8 * C) || !fBuf2.Allocate(W1, H2, 8 * C)) {
    Release();
    return false;
  }
  try {
    fShift2.resize(W1);
    fA2.resize(W1);
    fOffset2.resize(W1);
  } catch (const std::bad_alloc&) {
    Release();
    return false;
  }
  // Pass 1: rows.
  QVParallelBands(H, threads, [&](int32_t b, int32_t e, bool first) {
    const int32_t step = 64;
    for (int32_t i = b; i < e; i += step) {
      Pass1Rows(i, std::min(e, i + step));
      if (first && progress) progress->Report((std::min(e, i + step) - b) * int64_t{H} / (e - b));
    }
  });
  fTurned.Free();

  // Pass 2: columns, computed row by row of the destination.
  for (int32_t gx = 0; gx < W1; ++gx) {
    const int64_t k = g.Positive ? g.W1 - gx : gx;
    const Extended F = k * g.U;
    const int64_t n = QVRoundX(F);
    fA2[gx] = static_cast<int32_t>(QVRoundX((F - n) * 4096));
    fShift2[gx] = static_cast<int32_t>(n - g.Off1);
    fOffset2[gx] = static_cast<int64_t>(gx) * C - static_cast<int64_t>(fShift2[gx]) * fBuf1.Stride();
  }
  fShift2Increasing = fShift2.back() >= fShift2.front();
  QVParallelBands(H2, threads, [&](int32_t b, int32_t e, bool first) {
    const int32_t step = 64;
    for (int32_t r = b; r < e; r += step) {
      Pass2Rows(r, std::min(e, r + step));
      if (first && progress)
        progress->Report(H + (std::min(e, r + step) - b) * int64_t{W1} / (e - b));
    }
  });
  fBuf1.Free();
  return true;
}

void TQVShearRotation::RenderRow(int32_t y, uint8_t* out) const {
  const TQVShearGeometry& g = fGeometry;
  const int64_t k = g.Positive ? y : g.H2 - y;
  const Extended F = k * g.T;
  const int64_t n = QVRoundX(F);
  const int32_t a = static_cast<int32_t>(QVRoundX((F - n) * 4096));
  ShearRowAny(fChannels, fBuf2.Row(y), static_cast<int32_t>(g.W1), out, static_cast<int32_t>(g.W3),
              n - g.Off2, a, fAntialias, fBackground);
}
