/*
 * Resamples an 8- or 24-bit plane rotated by any angle, with bilinear or bicubic interpolation.
 * Prepare fills per-column tables (fX, fY) and per-row tables (fRowS, fRowC), so that destination
 * pixel (x, y) samples the source at (fX[x] - fRowS[y], fY[x] + fRowC[y]); it also records whether
 * the source rows share one stride. Each row is split into background, edge pixels handled by
 * GeneralPixel, and an interior handed to the kernels. RenderBand walks a band in column blocks
 * and prefetches what the next block reads. Rendering relies on a successful Prepare.
 */
#include "geometry/rotate_quality.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "geometry/rotate_geometry.h"
#include "geometry/rotate_quality_kernels.h"
#include "geometry/rotate_span.h"

namespace {

// Columns x of a monotone table with lo <= t[x] + offset < hi (the sum as the kernels form it).
TQVSpan DoubleSpan(const std::vector<double>& t, bool increasing, double offset, double lo,
                   double hi) {
  // t is monotone, so the columns within range form one run, found by two binary searches: for t =
  // {0,1,2,3,4}, offset 0, lo 1 and hi 3, b lands at index 1 and e at index 3, giving [1,3).
  const double* b0 = t.data();
  const double* e0 = t.data() + t.size();
  const double* b;
  const double* e;
  if (increasing) {
    b = std::partition_point(b0, e0, [&](double v) { return v + offset < lo; });
    e = std::partition_point(b, e0, [&](double v) { return v + offset < hi; });
  } else {
    // A decreasing table starts high: first skip the values at or above hi, then keep those at or
    // above lo.
    b = std::partition_point(b0, e0, [&](double v) { return v + offset >= hi; });
    e = std::partition_point(b, e0, [&](double v) { return v + offset >= lo; });
  }
  return TQVSpan{static_cast<int32_t>(b - b0), static_cast<int32_t>(e - b0)};
}

}  // namespace

bool TQVQualityRotation::Prepare(const TQVPlane& src, double angle, const uint8_t* background,
                                 TQVAntialiasMode mode) {
  // Width and height are zeroed first, so a failed Prepare leaves an empty rotation.
  fWidth = fHeight = 0;
  if (src.IsEmpty() || !std::isfinite(angle)) return false;
  if (src.BitsPerPixel != 8 && src.BitsPerPixel != 24) return false;
  if (mode != qvrBilinear && mode != qvrBicubic) return false;
  const TQVRotatedSize size = QVQualityRotatedSize(src.Width, src.Height, angle);
  // The rotated size is checked against int32 before the narrowing below.
  if (size.Width <= 0 || size.Height <= 0 || size.Width > INT32_MAX || size.Height > INT32_MAX)
    return false;
  fSrc = src;
  fMode = mode;
  fChannels = src.BitsPerPixel / 8;
  // Only fChannels bytes of the background are read, 1 or 3.
  std::memcpy(fBackground, background, static_cast<size_t>(fChannels));
  const int32_t DW = static_cast<int32_t>(size.Width), DH = static_cast<int32_t>(size.Height);
  try {
    fX.resize(DW);
    fY.resize(DW);
    fRowS.resize(DH);
    fRowC.resize(DH);
  } catch (const std::bad_alloc&) {
    return false;
  }
  Extended c, s;
  QVRotationCosSin(angle, c, s);
  // Centres fall between pixels for even sizes: width 4 has its centre at 1.5.
  const Extended csx = (static_cast<Extended>(src.Width) - 1) / 2;
  const Extended csy = (static_cast<Extended>(src.Height) - 1) / 2;
  const Extended cdx = (static_cast<Extended>(DW) - 1) / 2;
  const Extended cdy = (static_cast<Extended>(DH) - 1) / 2;
  // The sample point splits into a column part, (x - cdx)·(c, s) plus the source centre, and a row
  // part, (-(y - cdy)·s, (y - cdy)·c), which the renderers combine.
  for (int32_t x = 0; x < DW; ++x) {
    fX[x] = static_cast<double>((x - cdx) * c + csx);
    fY[x] = static_cast<double>((x - cdx) * s + csy);
  }
  for (int32_t y = 0; y < DH; ++y) {
    fRowS[y] = static_cast<double>((y - cdy) * s);
    fRowC[y] = static_cast<double>((y - cdy) * c);
  }
  DetectStride();
  // Each table is linear in x, so its two ends give its direction for DoubleSpan; equal ends count
  // as increasing.
  fXIncreasing = fX.back() >= fX.front();
  fYIncreasing = fY.back() >= fY.front();
  fWidth = DW;
  fHeight = DH;
  return true;
}

// fBase and fStride are set only when each row lies at the same distance from the one before it;
// otherwise they stay null and 0.
void TQVQualityRotation::DetectStride() {
  fBase = nullptr;
  fStride = 0;
  // A one-row source has stride 0, and rows may also run downwards in memory (a negative stride),
  // which is why the span below uses its absolute value.
  const int64_t stride = fSrc.Height > 1 ? fSrc.Rows[1] - fSrc.Rows[0] : 0;
  for (int32_t y = 1; y < fSrc.Height; ++y)
    if (fSrc.Rows[y] - fSrc.Rows[y - 1] != stride) return;
  // Every byte offset from row 0 (a row's pixels and the bytes the kernels read beside them)
  // must fit in 32 bits.
  const int64_t span = std::abs(stride) * fSrc.Height + int64_t{fSrc.Width} * fChannels + 16;
  if (span > INT32_MAX) return;
  fBase = fSrc.Rows[0];
  fStride = static_cast<int32_t>(stride);
}

// Samples one point anywhere, checking each neighbour against the source; it serves the edge
// pixels outside the interior span.
void TQVQualityRotation::GeneralPixel(double sx, double sy, uint8_t* out) const {
  const int32_t C = fChannels;
  const int64_t W = fSrc.Width, H = fSrc.Height;
  auto fetch = [&](int64_t i, int64_t j, int32_t k) -> double {
    if (C == 3) {
      // For three channels, neighbours one pixel outside the source repeat the nearest edge pixel,
      // and only those further out take the background; one-channel neighbours outside the source
      // take the background at once.
      if (i < -1 || i > W || j < -1 || j > H) return fBackground[k];
      return fSrc.Rows[Clamp<int64_t>(j, 0, H - 1)][Clamp<int64_t>(i, 0, W - 1) * 3 + k];
    }
    if (i < 0 || i >= W || j < 0 || j >= H) return fBackground[k];
    return fSrc.Rows[j][i];
  };
  if (fMode == qvrBilinear) {
    // i and j address the top-left neighbour, and fx and fy weight toward i + 1 and j + 1.
    const int64_t i = static_cast<int64_t>(std::trunc(sx));
    const int64_t j = static_cast<int64_t>(std::trunc(sy));
    const double fx = sx - std::floor(sx);
    const double fy = sy - std::floor(sy);
    for (int32_t k = 0; k < C; ++k) {
      const double p00 = fetch(i, j, k), p10 = fetch(i + 1, j, k);
      const double p01 = fetch(i, j + 1, k), p11 = fetch(i + 1, j + 1, k);
      out[k] = QVBilinearValue(p00, p10, p01, p11, fx, fy);
    }
    return;
  }
  // Bicubic reads the 4×4 neighbours in columns i-1..i+2 and rows j-1..j+2, weighted by the
  // fractional parts.
  const double flx = std::floor(sx), fly = std::floor(sy);
  const int64_t i = static_cast<int64_t>(flx), j = static_cast<int64_t>(fly);
  double wx[4], wy[4];
  QVCubicWeights(sx - flx, wx);
  QVCubicWeights(sy - fly, wy);
  for (int32_t k = 0; k < C; ++k) {
    double rows[4];
    for (int32_t r = 0; r < 4; ++r)
      rows[r] = QVCubicRow(wx, fetch(i - 1, j - 1 + r, k), fetch(i, j - 1 + r, k),
                           fetch(i + 1, j - 1 + r, k), fetch(i + 2, j - 1 + r, k));
    out[k] = QVCubicValue(wy, rows);
  }
}

// For row y, finds the columns whose sample point lies near the source (Touched) and those whose
// whole footprint lies inside it (Inner), each as the intersection of an x span and a y span.
TQVQualityRotation::TRowSpans TQVQualityRotation::Spans(int32_t y) const {
  const double rowS = fRowS[y], rowC = fRowC[y];
  const int32_t W = fSrc.Width, H = fSrc.Height;
  TRowSpans spans;
  // Pixels whose neighbours all lie beyond the edge frame are the background (a weighted
  // sum of equal values rounds back to that value); with a few pixels to spare.
  const double far = 5;
  // Column x samples (fX[x] - rowS, fY[x] + rowC), hence the offsets -rowS and rowC; with W = 100,
  // the x range is [-5, 104).
  spans.Touched = QVIntersect(DoubleSpan(fX, fXIncreasing, -rowS, -far, W - 1 + far),
                              DoubleSpan(fY, fYIncreasing, rowC, -far, H - 1 + far));
  // The interior: every neighbour the kernel reads lies inside the source.
  const double margin = fMode == qvrBilinear ? 0 : 1;
  // With bilinear, sx below W - 1 keeps i + 1 at most W - 1; with bicubic, the margin of 1 keeps i
  // - 1 at least 0 and i + 2 at most W - 1.
  spans.Inner = QVIntersect(DoubleSpan(fX, fXIncreasing, -rowS, margin, W - 1 - margin),
                            DoubleSpan(fY, fYIncreasing, rowC, margin, H - 1 - margin));
  return spans;
}

// Draws columns [x0, x1) of row y in five parts, left to right: background, edge pixels, interior
// kernel, edge pixels, background; out is the whole row, indexed by column.
void TQVQualityRotation::RenderSegment(int32_t y, const TRowSpans& spans, int32_t x0, int32_t x1,
                                       uint8_t* out) const {
  const double rowS = fRowS[y], rowC = fRowC[y];
  const int32_t C = fChannels;
  const TQVSpan touched = QVIntersect(spans.Touched, TQVSpan{x0, x1});
  if (touched.IsEmpty()) {
    QVFillPixels(out + static_cast<int64_t>(x0) * C, x1 - x0, fBackground, C);
    return;
  }
  const TQVSpan inner = QVIntersect(spans.Inner, touched);
  // With no interior, both bounds sit at touched.End, so the first edge loop covers every touched
  // pixel and the second runs zero times.
  const int32_t innerBegin = inner.IsEmpty() ? touched.End : inner.Begin;
  const int32_t innerEnd = inner.IsEmpty() ? touched.End : inner.End;
  QVFillPixels(out + static_cast<int64_t>(x0) * C, touched.Begin - x0, fBackground, C);
  for (int32_t x = touched.Begin; x < innerBegin; ++x)
    GeneralPixel(fX[x] - rowS, fY[x] + rowC, out + static_cast<int64_t>(x) * C);
  if (!inner.IsEmpty()) {
    // The interior job receives the tables and the output already offset to column inner.Begin.
    TQVQualityInterior job{fSrc.Rows,
                           fBase,
                           fStride,
                           fSrc.Width,
                           fX.data() + inner.Begin,
                           fY.data() + inner.Begin,
                           rowS,
                           rowC,
                           inner.End - inner.Begin,
                           out + static_cast<int64_t>(inner.Begin) * C};
    if (fMode == qvrBilinear)
      QVBilinearInterior(job, C);
    else
      QVBicubicInterior(job, C);
  }
  for (int32_t x = innerEnd; x < touched.End; ++x)
    GeneralPixel(fX[x] - rowS, fY[x] + rowC, out + static_cast<int64_t>(x) * C);
  QVFillPixels(out + static_cast<int64_t>(touched.End) * C, x1 - touched.End, fBackground, C);
}

// Renders the whole row as one segment, without the column blocks of RenderBand.
void TQVQualityRotation::RenderRow(int32_t y, uint8_t* out) const {
  RenderSegment(y, Spans(y), 0, fWidth, out);
}

// Returns the source parallelogram that the block [x0, x1) × [y0, y1) samples: its four corner
// points in order around the block, and the source rows it may read, widened by the kernel's reach
// and clipped to the source.
TQVQualityRotation::TSourceArea TQVQualityRotation::Area(int32_t x0, int32_t x1, int32_t y0,
                                                        int32_t y1) const {
  TSourceArea area;
  if (x0 >= x1 || y0 >= y1) return area;
  const int32_t xs[4] = {x0, x1 - 1, x1 - 1, x0};
  const int32_t ys[4] = {y0, y0, y1 - 1, y1 - 1};
  double low = 0, high = 0;
  for (int32_t c = 0; c < 4; ++c) {
    area.X[c] = fX[xs[c]] - fRowS[ys[c]];
    area.Y[c] = fY[xs[c]] + fRowC[ys[c]];
    low = c == 0 ? area.Y[c] : std::min(low, area.Y[c]);
    high = c == 0 ? area.Y[c] : std::max(high, area.Y[c]);
  }
  const int32_t reach = fMode == qvrBilinear ? 1 : 2;
  // For example, bicubic corners with y from 10.4 to 20.7 give rows [8, 23).
  area.RowBegin = static_cast<int32_t>(std::max<double>(0, std::floor(low) - reach));
  area.RowEnd = static_cast<int32_t>(std::min<double>(fSrc.Height, std::floor(high) + reach + 1));
  return area;
}

// For each source row j in [r0, r1), finds the columns of the parallelogram within reach rows of j
// and prefetches those bytes of row j, one 64-byte line at a time.
void TQVQualityRotation::PrefetchRows(const TSourceArea& area, int32_t r0, int32_t r1) const {
  const double reach = fMode == qvrBilinear ? 1 : 2;
  const int32_t C = fChannels;
  for (int32_t j = r0; j < r1; ++j) {
    // The columns of the parallelogram within `reach` rows of row j: its corners in that
    // slab and its edges' crossings of the slab's two sides.
    const double lo = j - reach, hi = j + reach;
    // Sentinels: if no corner and no edge crossing falls in the slab, left stays above right and
    // the row is skipped.
    double left = 1e300, right = -1e300;
    for (int32_t c = 0; c < 4; ++c) {
      // d is the next corner, so c to d runs along the four edges, the last of which closes back
      // to corner 0.
      const int32_t d = (c + 1) & 3;
      if (area.Y[c] >= lo && area.Y[c] <= hi) {
        left = std::min(left, area.X[c]);
        right = std::max(right, area.X[c]);
      }
      const double dy = area.Y[d] - area.Y[c];
      if (dy == 0) continue;
      for (const double side : {lo, hi}) {
        // A t in [0, 1] places the slab side on this edge.
        const double t = (side - area.Y[c]) / dy;
        if (t < 0 || t > 1) continue;
        const double x = area.X[c] + t * (area.X[d] - area.X[c]);
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    if (left > right) continue;
    const int64_t c0 = static_cast<int64_t>(std::max<double>(0, std::floor(left) - reach));
    const int64_t c1 = static_cast<int64_t>(std::min<double>(fSrc.Width - 1, std::floor(right) + reach + 1));
    if (c0 > c1) continue;
    const uintptr_t row = reinterpret_cast<uintptr_t>(fSrc.Rows[j]);
    const uintptr_t end = row + static_cast<uintptr_t>((c1 + 1) * C);
    // The start is rounded down to a 64-byte boundary, so each cache line is requested once.
    for (uintptr_t line = (row + static_cast<uintptr_t>(c0 * C)) & ~uintptr_t{63}; line < end; line += 64)
      __builtin_prefetch(reinterpret_cast<const void*>(line));
  }
}

void TQVQualityRotation::RenderBand(int32_t y0, int32_t y1, uint8_t* const* rows) const {
  TRowSpans spans[kBandHeight];
  // At most kBandHeight rows are handled, the size of the spans array.
  const int32_t n = std::min(y1 - y0, kBandHeight);
  // The spans are computed once per row and reused by every column block.
  for (int32_t k = 0; k < n; ++k) spans[k] = Spans(y0 + k);
  for (int32_t x0 = 0; x0 < fWidth; x0 += kBlockWidth) {
    const int32_t x1 = std::min(fWidth, x0 + kBlockWidth);
    // The source the next block reads (after the last one, the first block of the next
    // band), asked for row by row while this block is drawn: the reads follow slanted lines
    // that the hardware prefetchers cannot guess.
    const TSourceArea next = x1 < fWidth ? Area(x1, std::min(fWidth, x1 + kBlockWidth), y0, y0 + n)
                                         : Area(0, std::min(fWidth, kBlockWidth), y0 + n,
                                                std::min(fHeight, y0 + n + kBandHeight));
    // Prefetching of the next area is spread over the n rows of this block: row k requests area
    // rows count·k/n up to count·(k+1)/n, so count 12 with n 4 gives rows 0–2, 3–5, 6–8 and 9–11.
    const int64_t count = next.RowEnd - next.RowBegin;
    for (int32_t k = 0; k < n; ++k) {
      if (count > 0)
        PrefetchRows(next, next.RowBegin + static_cast<int32_t>(count * k / n),
                     next.RowBegin + static_cast<int32_t>(count * (k + 1) / n));
      RenderSegment(y0 + k, spans[k], x0, x1, rows[k]);
    }
  }
}
