#include "geometry/rotate_shear.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "geometry/rotate_quarter.h"
#include "geometry/rotate_span.h"

namespace {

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
      for (int32_t k = 0; k < C; ++k) o[k] = QVShearMix(bg[k], p[k], a);
      QVShearMixBytes(p + C, o + C, bytes - C, C, a);
    }
    col = g1 + shift;
    last = in + (g1 - 1) * C;
  }
  const int64_t trail = shift + inW;
  if (antialias && a > 0 && trail >= col && trail < outW) {
    FillBackground<C>(out + col * C, trail - col, bg);
    for (int32_t k = 0; k < C; ++k) out[trail * C + k] = QVShearMix(last[k], bg[k], a);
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

// Byte buffers with room for the 16-byte moves past their end; false without memory.
bool Reserve(std::vector<uint8_t>& v, int64_t bytes) {
  try {
    v.assign(static_cast<size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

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
  // H + 1 mixed rows.
  return fits(g.W1, g.H + 1) && fits(g.W1, g.H2) && fits(g.W3, g.H2);
}

void TQVShearRotation::Release() {
  fMixed.Free();
  std::vector<uint8_t>().swap(fFirstRow);
  std::vector<uint8_t>().swap(fBackgroundRow);
  fShift2.clear();
  fA2.clear();
  fWeight8.clear();
  fRunByte.clear();
  fRunOffset.clear();
  fRunShift.clear();
  fStripRun.clear();
  fScratch.reset();
  fScratchCount = 0;
}

struct TQVShearRotation::TSourceRows {
  static constexpr int32_t kBand = 32;
  const TQVPlane* Src = nullptr;
  int32_t Turns = 0, Width = 0, Height = 0;
  TQVPlaneBuffer Band;
  int32_t First = -1;  // Band holds turned rows [First, First + kBand)

  bool Prepare(const TQVPlane& src, const TQVShearGeometry& g) {
    Src = &src;
    Turns = g.QuarterTurns;
    Width = static_cast<int32_t>(g.W);
    Height = static_cast<int32_t>(g.H);
    return Turns == 0 || Band.Allocate(Width, kBand, src.BitsPerPixel);
  }
  const uint8_t* Row(int32_t i) {
    if (Turns == 0) return Src->Rows[i];
    if (First < 0 || i < First || i >= First + kBand) {
      First = i / kBand * kBand;
      QVQuarterTurnRows(*Src, Turns, Width, Band.Plane().Rows, First, std::min(Height, First + kBand));
    }
    return Band.Row(i - First);
  }
};

// Pass 1, row i of the (turned) source into W1 pixels.
void TQVShearRotation::ShearSourceRow(int32_t i, const uint8_t* in, uint8_t* out) const {
  const TQVShearGeometry& g = fGeometry;
  const int64_t k = g.Positive ? i : g.H - i;
  const Extended F = k * g.T;
  const int64_t n = QVRoundX(F);
  const int32_t a = static_cast<int32_t>(QVTruncX((F - n) * 4096));
  ShearRowAny(fChannels, in, static_cast<int32_t>(g.W), out, static_cast<int32_t>(g.W1), n, a,
              fAntialias, fBackground);
}

bool TQVShearRotation::BuildColumnTables() {
  const TQVShearGeometry& g = fGeometry;
  const int32_t W1 = static_cast<int32_t>(g.W1), C = fChannels;
  const int64_t rowBytes = int64_t{W1} * C;
  try {
    fShift2.resize(W1);
    fA2.resize(W1);
    fWeight8.resize(static_cast<size_t>(rowBytes));
    fRunByte.clear();
    fRunOffset.clear();
    fRunShift.clear();
    fStripRun.clear();
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!Reserve(fFirstRow, rowBytes + kSlack) || !Reserve(fBackgroundRow, rowBytes + kSlack))
    return false;
  for (int32_t gx = 0; gx < W1; ++gx) {
    const int64_t k = g.Positive ? g.W1 - gx : gx;
    const Extended F = k * g.U;
    const int64_t n = QVRoundX(F);
    const int32_t a = static_cast<int32_t>(QVRoundX((F - n) * 4096));
    fA2[gx] = fAntialias ? a : 0;
    fShift2[gx] = static_cast<int32_t>(n - g.Off1);
    for (int32_t c = 0; c < C; ++c) fWeight8[static_cast<size_t>(gx) * C + c] = static_cast<int16_t>(8 * fA2[gx]);
  }
  fShift2Increasing = fShift2.back() >= fShift2.front();
  QVFillPixels(fBackgroundRow.data(), W1, fBackground, C);
  QVFillPixels(fFirstRow.data(), W1, fBackground, C);
  try {
    const int64_t stride = fMixed.Stride();
    for (int32_t gx = 0; gx < W1; ++gx) {
      if (gx % kStrip == 0) fStripRun.push_back(static_cast<int32_t>(fRunShift.size()));
      if (gx % kStrip == 0 || fShift2[gx] != fShift2[gx - 1]) {
        fRunByte.push_back(int64_t{gx} * C);
        fRunOffset.push_back(int64_t{gx} * C - int64_t{fShift2[gx]} * stride);
        fRunShift.push_back(fShift2[gx]);
      }
    }
    fRunByte.push_back(rowBytes);
    fStripRun.push_back(static_cast<int32_t>(fRunShift.size()));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Mixed rows [m0, m1) (m1 <= H + 1); prev and cur are scratch rows of W1 pixels.
void TQVShearRotation::MixedRows(int32_t m0, int32_t m1, TSourceRows& source, uint8_t* prev,
                                 uint8_t* cur) {
  const TQVShearGeometry& g = fGeometry;
  const int32_t W1 = static_cast<int32_t>(g.W1), H = static_cast<int32_t>(g.H), C = fChannels;
  const int64_t rowBytes = int64_t{W1} * C;
  // The row above the first one: the background above row 0.
  if (m0 == 0)
    std::memcpy(prev, fBackgroundRow.data(), static_cast<size_t>(rowBytes));
  else
    ShearSourceRow(m0 - 1, source.Row(m0 - 1), prev);
  for (int32_t m = m0; m < m1; ++m) {
    uint8_t* out = fMixed.Row(m);
    if (m == H) {
      // A column's trailing pixel mixes its last pixel with the background (only for A > 0).
      for (int32_t gx = 0; gx < W1; ++gx)
        for (int32_t c = 0; c < C; ++c) {
          const int64_t b = int64_t{gx} * C + c;
          out[b] = fA2[gx] > 0 ? QVShearMix(prev[b], fBackground[c], fA2[gx]) : fBackground[c];
        }
      continue;
    }
    ShearSourceRow(m, source.Row(m), cur);
    QVShearMixRows(prev, cur, fWeight8.data(), out, rowBytes);
    // Columns whose row m lands on the first row of pass 2: nothing was written above it.
    const TQVSpan first = QVMonotoneSpan(fShift2.data(), W1, fShift2Increasing, -int64_t{m}, 1 - int64_t{m});
    for (int32_t gx = first.Begin; gx < first.End; ++gx)
      for (int32_t c = 0; c < C; ++c) {
        const int64_t b = int64_t{gx} * C + c;
        fFirstRow[b] = QVShearMix(fBackground[c], cur[b], fA2[gx]);
      }
    std::swap(prev, cur);
  }
}

bool TQVShearRotation::RunFirstPasses(int32_t threads, TQVProgressCounter* progress) {
  const TQVShearGeometry& g = fGeometry;
  if (!g.Shear) return false;
  const int32_t W1 = static_cast<int32_t>(g.W1), H = static_cast<int32_t>(g.H);
  const int64_t rowBytes = int64_t{W1} * fChannels;
  if (!fMixed.Allocate(W1, H + 1, 8 * fChannels) || !BuildColumnTables()) {
    Release();
    return false;
  }
  std::atomic<bool> scratchFailed{false};
  QVParallelBands(H + 1, threads, [&](int32_t b, int32_t e, bool first) {
    std::vector<uint8_t> scratch;
    TSourceRows source;
    if (!Reserve(scratch, 2 * rowBytes + 2 * kSlack) || !source.Prepare(fSrc, g)) {
      scratchFailed = true;
      return;
    }
    uint8_t* prev = scratch.data();
    uint8_t* cur = scratch.data() + rowBytes + kSlack;
    const int32_t step = 64;
    for (int32_t m = b; m < e; m += step) {
      const int32_t end = std::min(e, m + step);
      MixedRows(m, end, source, prev, cur);
      // Each call leaves its last source row in `prev` or `cur`: recomputed by the next call
      // (one row in 64), which keeps the calls independent.
      if (first && progress) progress->Report((end - b) * (int64_t{H} + W1) / (e - b));
    }
  });
  // One band scratch per thread that will render.
  fBandRowBytes = rowBytes + kSlack;
  const int32_t count = std::max(threads, 1);
  fScratch.reset(new (std::nothrow) TBandScratch[static_cast<size_t>(count)]);
  bool ok = !scratchFailed && fScratch != nullptr;
  for (int32_t i = 0; ok && i < count; ++i) ok = Reserve(fScratch[i].Bytes, fBandRowBytes * kBandHeight);
  fScratchCount = ok ? count : 0;
  if (!ok) Release();
  return ok;
}

// Pass 2 for row r over one strip of columns: moves of the mixed rows' bytes.
void TQVShearRotation::MoveColumns(int32_t r, int32_t strip, uint8_t* out) const {
  const int32_t k0 = fStripRun[strip], k1 = fStripRun[strip + 1];
  if (r == 0) {
    const int64_t b = fRunByte[k0], e = fRunByte[k1];
    std::memcpy(out + b, fFirstRow.data() + b, static_cast<size_t>(e - b));
    return;
  }
  // Runs with a mixed row r - shift in 0..H; the shifts are monotone, so those runs are
  // consecutive and the others, on either side, are background.
  const int64_t H = fGeometry.H;
  const TQVSpan span = QVMonotoneSpan(fRunShift.data() + k0, k1 - k0, fShift2Increasing,
                                      int64_t{r} - H, int64_t{r} + 1);
  const int32_t a = k0 + span.Begin, b = k0 + std::max(span.Begin, span.End);
  std::memcpy(out + fRunByte[k0], fBackgroundRow.data() + fRunByte[k0],
              static_cast<size_t>(fRunByte[a] - fRunByte[k0]));
  const int64_t stride = fMixed.Stride();
  const uint8_t* first = fMixed.Row(0);
  const int64_t rowOffset = int64_t{r} * stride;
  // The mixed rows are read along slanted lines that the hardware prefetchers cannot guess:
  // each run asks for what it reads a few rows further down (an address only: it may lie
  // past the buffer, which a prefetch never touches).
  const uintptr_t ahead = static_cast<uintptr_t>(kPrefetchRows * stride);
  for (int32_t k = a; k < b; ++k) {
    const uint8_t* from = first + (rowOffset + fRunOffset[k]);
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(from) + ahead));
    uint8_t* to = out + fRunByte[k];
    // 16 bytes at a time, the last move running past the run's end (the next run, drawn
    // after this one, or the slack rewrites those bytes).
    int64_t left = fRunByte[k + 1] - fRunByte[k];
    do {
      std::memcpy(to, from, 16);
      to += 16;
      from += 16;
      left -= 16;
    } while (left > 0);
  }
  std::memcpy(out + fRunByte[b], fBackgroundRow.data() + fRunByte[b],
              static_cast<size_t>(fRunByte[k1] - fRunByte[b]));
}

void TQVShearRotation::RenderBand(int32_t y0, int32_t y1, uint8_t* const* rows) const {
  const TQVShearGeometry& g = fGeometry;
  const int32_t C = fChannels, W1 = static_cast<int32_t>(g.W1);
  const int32_t n = std::min(y1 - y0, kBandHeight);
  if (fScratchCount == 0) return;  // RunFirstPasses did not succeed: nothing to draw from
  const int64_t rowBytes = fBandRowBytes;
  // A free band scratch: there are as many as concurrent calls, so one is found at once
  // unless a caller runs more threads than it planned.
  TBandScratch* scratch = nullptr;
  for (int32_t i = 0; scratch == nullptr; i = (i + 1) % fScratchCount) {
    bool idle = false;
    if (fScratch[i].Busy.compare_exchange_strong(idle, true, std::memory_order_acquire))
      scratch = &fScratch[i];
    else if (i == fScratchCount - 1)
      std::this_thread::yield();
  }
  uint8_t* band = scratch->Bytes.data();
  const int32_t strips = static_cast<int32_t>(fStripRun.size()) - 1;
  for (int32_t s = 0; s < strips; ++s)
    for (int32_t k = 0; k < n; ++k) MoveColumns(y0 + k, s, band + rowBytes * k);
  for (int32_t k = 0; k < n; ++k) {
    const int32_t y = y0 + k;
    const int64_t kk = g.Positive ? y : g.H2 - y;
    const Extended F = kk * g.T;
    const int64_t shift = QVRoundX(F);
    const int32_t a = static_cast<int32_t>(QVRoundX((F - shift) * 4096));
    ShearRowAny(C, band + rowBytes * k, W1, rows[k], static_cast<int32_t>(g.W3), shift - g.Off2,
                a, fAntialias, fBackground);
  }
  scratch->Busy.store(false, std::memory_order_release);
}
