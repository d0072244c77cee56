/*
 * Nearest-pixel rotation built on four integer tables: Prepare fills X1 and X2 per destination
 * column and R1 and R2 per destination row, so that each pixel's source is found with one
 * subtraction and one addition and no floating point while rendering. CoveredSpan uses the tables'
 * monotone order to find, for each row, the single run of columns whose source lies inside the
 * image. RenderCovered fills the rest of the row with the background pixel and copies that run.
 * RenderBand and RenderPixels draw many rows tile by tile with prefetching, and use the vector
 * kernel when DetectStride finds evenly spaced source rows. Prepare must succeed before any render
 * call, and the source rows must stay valid while rendering.
 */
#include "geometry/rotate_nearest.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "geometry/rotate_geometry.h"
#include "geometry/rotate_nearest_tile.h"

namespace {

// Table entries and the bounds built from them are int32; a rounded value outside that range makes
// Prepare fail rather than wrap.
bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// A pixel of N bytes as one type, so that the copy below has a size fixed at compile time.
template <int N>
struct TBytes {
  uint8_t b[N];
};

// The covered part of a row: out[i] = source pixel (x1[i] - r1, x2[i] + r2).
template <int N>
void CopyCovered(uint8_t* const* rows, const int32_t* x1, const int32_t* x2, int32_t count,
                 int32_t r1, int32_t r2, uint8_t* out) {
  using P = TBytes<N>;
  P* o = reinterpret_cast<P*>(out);
  for (int32_t i = 0; i < count; ++i) {
    // Callers pass only columns of the covered span, so X2 + r2 is always a valid row index and X1
    // - r1 a valid column.
    const P* row = reinterpret_cast<const P*>(rows[x2[i] + r2]);
    std::memcpy(&o[i], &row[x1[i] - r1], N);
  }
}

// Handles pixel sizes without a template case; offsets are widened to 64 bits before multiplying
// by bpp.
void CopyCoveredBytes(uint8_t* const* rows, const int32_t* x1, const int32_t* x2, int32_t count,
                      int32_t r1, int32_t r2, int32_t bpp, uint8_t* out) {
  for (int32_t i = 0; i < count; ++i)
    std::memcpy(out + static_cast<int64_t>(i) * bpp,
                rows[x2[i] + r2] + static_cast<int64_t>(x1[i] - r1) * bpp,
                static_cast<size_t>(bpp));
}

}  // namespace

bool TQVNearestRotation::Prepare(const TQVPlane& src, double angle, const uint8_t* background) {
  // Cleared first so that a failed Prepare leaves Width() and Height() at 0.
  fWidth = fHeight = 0;
  // The 128-bit limit keeps one pixel within the 16-byte background buffer.
  if (src.IsEmpty() || !std::isfinite(angle) || src.BitsPerPixel > 128) return false;
  fSrc = src;
  fBytesPerPixel = src.BytesPerPixel();
  // Zeroed first, so 1-bit planes and a null background leave uncovered pixels 0.
  std::memset(fBackground, 0, sizeof(fBackground));
  if (src.BitsPerPixel >= 8 && background != nullptr)
    std::memcpy(fBackground, background, static_cast<size_t>(fBytesPerPixel));

  const int32_t W = src.Width, H = src.Height;
  const bool right = QVIsRightAngle(angle);
  const int32_t turns = right ? QVRightAngleQuarterTurns(angle) : 0;
  const TQVRotatedSize size =
      right ? QVQuarterTurnedSize(W, H, turns) : QVNearestRotatedSize(W, H, angle);
  // A size outside 1..INT32_MAX fails here, before any table is allocated.
  if (size.Width <= 0 || size.Height <= 0 || size.Width > INT32_MAX || size.Height > INT32_MAX)
    return false;
  const int32_t DW = static_cast<int32_t>(size.Width), DH = static_cast<int32_t>(size.Height);
  try {
    fX1.resize(DW);
    fX2.resize(DW);
    fR1.resize(DH);
    fR2.resize(DH);
  } catch (const std::bad_alloc&) {
    return false;
  }

  if (right) {
    // Exact moves: sx = X1[x] - R1[y], sy = X2[x] + R2[y].
    for (int32_t x = 0; x < DW; ++x) {
      // For one counter-clockwise turn of a 4 x 3 source the destination is 3 x 4. Pixel (2, 0)
      // reads X1 - R1 = 3 - 0 and X2 + R2 = 2 + 0, which is source (3, 2), the bottom-right
      // corner.
      switch (turns) {
        case 1: fX1[x] = W - 1; fX2[x] = x; break;
        case 2: fX1[x] = W - 1 - x; fX2[x] = H - 1; break;
        case 3: fX1[x] = 0; fX2[x] = H - 1 - x; break;
        default: fX1[x] = x; fX2[x] = 0; break;
      }
    }
    for (int32_t y = 0; y < DH; ++y) {
      switch (turns) {
        case 1: fR1[y] = y; fR2[y] = 0; break;
        case 2: fR1[y] = 0; fR2[y] = -y; break;
        case 3: fR1[y] = -y; fR2[y] = 0; break;
        default: fR1[y] = 0; fR2[y] = y; break;
      }
    }
  } else {
    Extended c, s;
    QVRotationCosSin(angle, c, s);
    const Extended csx = (static_cast<Extended>(W) - 1) / 2;
    const Extended csy = (static_cast<Extended>(H) - 1) / 2;
    const Extended cdx = (static_cast<Extended>(DW) - 1) / 2;
    const Extended cdy = (static_cast<Extended>(DH) - 1) / 2;
    for (int32_t x = 0; x < DW; ++x) {
      // The column's share of the mapping plus the source centre goes here; the row's share goes
      // into R1 and R2 below. Each part is rounded on its own, so rendering only adds integers.
      const int64_t a = QVRoundX((x - cdx) * c + csx), b = QVRoundX((x - cdx) * s + csy);
      if (!FitsInt32(a) || !FitsInt32(b)) return false;
      fX1[x] = static_cast<int32_t>(a);
      fX2[x] = static_cast<int32_t>(b);
    }
    for (int32_t y = 0; y < DH; ++y) {
      const int64_t a = QVRoundX((y - cdy) * s), b = QVRoundX((y - cdy) * c);
      if (!FitsInt32(a) || !FitsInt32(b)) return false;
      fR1[y] = static_cast<int32_t>(a);
      fR2[y] = static_cast<int32_t>(b);
    }
  }
  try {
    // The identity column list lets RenderBand pass whole rows to RenderPixels, which accepts any
    // list of columns.
    fColumns.resize(DW);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int32_t x = 0; x < DW; ++x) fColumns[x] = x;
  DetectStride();
  // Each table is a rounded linear function of x, or a constant, so it is monotone; comparing its
  // ends gives the direction for the span searches.
  fX1Increasing = fX1.back() >= fX1.front();
  fX2Increasing = fX2.back() >= fX2.front();
  fWidth = DW;
  fHeight = DH;
  return true;
}

TQVSpan TQVNearestRotation::CoveredSpan(int32_t y) const {
  // Widened so that adding the source size cannot overflow int32. Because the tables are monotone,
  // each bound holds on one contiguous run of columns: with r1 = 2 and a width of 5, X1 must lie
  // in [2, 7). The covered span may be empty.
  const int64_t r1 = fR1[y], r2 = fR2[y];
  // 0 <= X1 - r1 < W and 0 <= X2 + r2 < H.
  const TQVSpan a = QVMonotoneSpan(fX1.data(), fWidth, fX1Increasing, r1, fSrc.Width + r1);
  const TQVSpan b = QVMonotoneSpan(fX2.data(), fWidth, fX2Increasing, -r2, fSrc.Height - r2);
  return QVIntersect(a, b);
}

void TQVNearestRotation::RenderCovered(int32_t y, TQVSpan covered, int32_t x0, int32_t x1,
                                       uint8_t* out) const {
  const int32_t bpp = fBytesPerPixel;
  // Clipping to the requested segment lets callers draw any part of the row; out starts at pixel
  // x0, so every offset below subtracts x0.
  const TQVSpan span = QVIntersect(covered, TQVSpan{x0, x1});
  if (span.IsEmpty()) {
    QVFillPixels(out, x1 - x0, fBackground, bpp);
    return;
  }
  // The left background, the covered pixels and the right background together write exactly x1 -
  // x0 pixels.
  QVFillPixels(out, span.Begin - x0, fBackground, bpp);
  uint8_t* inside = out + static_cast<int64_t>(span.Begin - x0) * bpp;
  const int32_t count = span.End - span.Begin;
  const int32_t* t1 = fX1.data() + span.Begin;
  const int32_t* t2 = fX2.data() + span.Begin;
  const int32_t r1 = fR1[y], r2 = fR2[y];
  // Sizes 1, 2, 3, 4 and 6 get a copy of fixed size; the rest take the generic byte loop.
  switch (bpp) {
    case 1: CopyCovered<1>(fSrc.Rows, t1, t2, count, r1, r2, inside); break;
    case 2: CopyCovered<2>(fSrc.Rows, t1, t2, count, r1, r2, inside); break;
    case 3: CopyCovered<3>(fSrc.Rows, t1, t2, count, r1, r2, inside); break;
    case 4: CopyCovered<4>(fSrc.Rows, t1, t2, count, r1, r2, inside); break;
    case 6: CopyCovered<6>(fSrc.Rows, t1, t2, count, r1, r2, inside); break;
    default: CopyCoveredBytes(fSrc.Rows, t1, t2, count, r1, r2, bpp, inside); break;
  }
  QVFillPixels(out + static_cast<int64_t>(span.End - x0) * bpp, x1 - span.End, fBackground, bpp);
}

void TQVNearestRotation::RenderSegment(int32_t y, int32_t x0, int32_t x1, uint8_t* out) const {
  RenderCovered(y, CoveredSpan(y), x0, x1, out);
}

void TQVNearestRotation::RenderBand(int32_t y0, int32_t y1, uint8_t* const* rows) const {
  // The count is capped at kBandHeight, the size of ys.
  const int32_t n = std::min(y1 - y0, kBandHeight);
  // Packed 1-bit rows cannot go through the byte-pixel tile kernels, so they are drawn row by row.
  if (fSrc.BitsPerPixel == 1) {
    for (int32_t k = 0; k < n; ++k) Render1bitRow(y0 + k, rows[k]);
    return;
  }
  int32_t ys[kBandHeight];
  for (int32_t k = 0; k < n; ++k) ys[k] = y0 + k;
  RenderPixels(fColumns.data(), fWidth, ys, n, rows);
}

void TQVNearestRotation::Render1bitRow(int32_t y, uint8_t* out) const {
  // Clearing the whole packed row first keeps uncovered pixels and padding bits 0, so only set
  // bits need writing.
  std::memset(out, 0, static_cast<size_t>(QVPlaneRowBytes(fWidth, 1)));
  const TQVSpan span = CoveredSpan(y);
  const int32_t r1 = fR1[y], r2 = fR2[y];
  for (int32_t x = span.Begin; x < span.End; ++x) {
    const int32_t sx = fX1[x] - r1;
    // Bits are packed most significant first: pixel 10 is bit 0x80 >> 2 = 0x20 of byte 1.
    if (fSrc.Rows[fX2[x] + r2][sx >> 3] & (0x80 >> (sx & 7)))
      out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
}

void TQVNearestRotation::RenderRow(int32_t y, uint8_t* out) const {
  if (fSrc.BitsPerPixel == 1)
    Render1bitRow(y, out);
  else
    RenderSegment(y, 0, fWidth, out);
}

void TQVNearestRotation::DetectStride() {
  fStrided = false;
  // A plane without rows (the tables only) has nothing to read.
  if (fSrc.Rows[0] == nullptr || (fBytesPerPixel != 1 && fBytesPerPixel != 3) ||
      int64_t{fSrc.Width} * fBytesPerPixel < 4 || !QVNearestTileVectorAvailable())
    return;
  // A one-row plane has stride 0. Otherwise every neighbouring pair of rows must be the same
  // distance apart, and negative strides are included.
  const int64_t stride = fSrc.Height > 1 ? fSrc.Rows[1] - fSrc.Rows[0] : 0;
  for (int32_t y = 1; y < fSrc.Height; ++y)
    if (fSrc.Rows[y] - fSrc.Rows[y - 1] != stride) return;
  // Every byte offset from row 0 must fit in 32 bits.
  const int64_t span = std::abs(stride) * (fSrc.Height - 1) + int64_t{fSrc.Width} * fBytesPerPixel;
  // For example, stride 4000, 1000 rows and width 1000 at 3 bytes give 3996000 + 3000 bytes, well
  // inside the limit.
  if (span > INT32_MAX) return;
  fStride = static_cast<int32_t>(stride);
  fStrided = true;
}

void TQVNearestRotation::RenderPixels(const int32_t* xs, int32_t count, const int32_t* ys,
                                      int32_t rows, uint8_t* const* out) const {
  const int32_t bpp = fBytesPerPixel;
  // Unsigned copies let one comparison reject both negative and too-large coordinates.
  const uint32_t w = static_cast<uint32_t>(fSrc.Width), h = static_cast<uint32_t>(fSrc.Height);
  // The tables of this tile and of the next one (prefetched into while this one is drawn).
  int32_t x1[2][kTileWidth], x2[2][kTileWidth];
  // Copies the table entries of up to kTileWidth requested columns from i0 on, so the kernel reads
  // contiguous tables. It returns how many entries it filled.
  auto gather = [&](int32_t i0, int32_t* t1, int32_t* t2) {
    const int32_t n = std::min(kTileWidth, count - i0);
    for (int32_t i = 0; i < n; ++i) {
      t1[i] = fX1[xs[i0 + i]];
      t2[i] = fX2[xs[i0 + i]];
    }
    return n;
  };
  // The source lines of a tile row, asked ahead: the reads follow slanted lines that the
  // hardware prefetchers cannot guess. A new source row (and line) starts every few pixels,
  // or at every pixel when the columns asked for lie apart (a view zoomed out).
  const int32_t step =
      count > 1 && xs[count - 1] - xs[0] >= 2 * (count - 1) ? 1 : kPrefetchStep;
  // Kept inline: a separate function holding only prefetches counts as side-effect free to
  // the compiler, which then drops its calls.
  auto prefetch = [&](const int32_t* t1, const int32_t* t2, int32_t n,
                      int32_t y) __attribute__((always_inline)) {
    const int32_t r1 = fR1[y], r2 = fR2[y];
    // step is 1 when the requested columns lie on average at least two apart. Columns 0..63 span
    // 63, which is less than 126, so every 4th pixel is prefetched; columns 0, 2, ..., 126 span
    // 126, so each pixel is.
    for (int32_t i = 0; i < n; i += step) {
      const int32_t sx = t1[i] - r1, sy = t2[i] + r2;
      if (static_cast<uint32_t>(sx) < w && static_cast<uint32_t>(sy) < h)
        __builtin_prefetch(fSrc.Rows[sy] + static_cast<int64_t>(sx) * bpp);
    }
  };
  // An empty request returns before any table is read.
  if (count <= 0 || rows <= 0) return;
  TQVNearestTileRow job;
  job.rows = fSrc.Rows;
  job.base = fSrc.Rows[0];
  job.stride = fStride;
  job.width = fSrc.Width;
  job.height = fSrc.Height;
  job.bytesPerPixel = bpp;
  job.background = fBackground;
  // The vector kernel relies on the single stride and on the 32-bit offsets checked by
  // DetectStride.
  const auto kernel = fStrided ? QVNearestTileRowVector : QVNearestTileRowPlain;
  // The first tile is gathered before the loop. Each pass gathers the next tile into the other
  // half of x1 and x2 while this tile is drawn, and current flips between the halves.
  int32_t n = gather(0, x1[0], x2[0]);
  int32_t current = 0;
  for (int32_t i0 = 0; i0 < count; i0 += kTileWidth, current ^= 1) {
    const int32_t next = i0 + kTileWidth;
    const int32_t nextN = next < count ? gather(next, x1[current ^ 1], x2[current ^ 1]) : 0;
    job.x1 = x1[current];
    job.x2 = x2[current];
    job.count = n;
    // The rest of the row is drawn after this tile.
    job.slack = static_cast<int64_t>(count - i0 - n) * bpp;
    for (int32_t k = 0; k < rows; ++k) {
      // Prefetches run kPrefetchRows ahead within the tile; past the band's end they move on to
      // the next tile's first rows. With 32 rows, k = 28 gives ahead = 36, so row 4 of the next
      // tile is prefetched.
      const int32_t ahead = k + kPrefetchRows;
      if (ahead < rows)
        prefetch(job.x1, job.x2, n, ys[ahead]);
      else if (nextN > 0 && ahead - rows < rows)  // a band shorter than the distance has no row there
        prefetch(x1[current ^ 1], x2[current ^ 1], nextN, ys[ahead - rows]);
      job.r1 = fR1[ys[k]];
      job.r2 = fR2[ys[k]];
      // Each tile writes its columns starting i0 pixels into every output row.
      job.out = out[k] + static_cast<int64_t>(i0) * bpp;
      kernel(job);
    }
    // The next tile's count becomes the current one as the halves swap.
    n = nextN;
  }
}
