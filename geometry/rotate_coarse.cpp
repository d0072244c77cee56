/*
 * Rotates 1-bit or 8-bit planes by nearest pixel, one destination row at a time. Prepare computes
 * the geometry and, unless it is exact, per-column offsets fP/fQ and per-row bases fA/fB.
 * Destination (x, y) reads source column fA[y] + fP[x] and row fB[y] + fQ[x]. RenderRow uses these
 * tables, so Prepare must have returned true first.
 */
#include "geometry/rotate_coarse.h"

#include <cstring>

namespace {

// Checks a value before it is narrowed into the int32 tables.
bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

bool TQVCoarseRotation::Prepare(const TQVPlane& src, double angle, uint8_t background) {
  fP.clear();
  fQ.clear();
  if (src.IsEmpty() || !std::isfinite(angle)) return false;
  if (src.BitsPerPixel != 1 && src.BitsPerPixel != 8) return false;
  fSrc = src;
  fBackground = background;
  fGeometry = QV1bitGeometry(src.Width, src.Height, angle);
  const TQV1bitGeometry& g = fGeometry;
  if (g.Width <= 0 || g.Height <= 0 || g.Width > INT32_MAX || g.Height > INT32_MAX) return false;
  // Exact geometry needs none of the tables built below.
  if (g.Exact) return true;
  const int32_t DW = Width(), DH = Height();
  try {
    fP.resize(DW);
    fQ.resize(DW);
    fA.resize(DH);
    fB.resize(DH);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Centres lie between pixel centres; for DW = 4, x0 = 1.5, so columns sit at -1.5 .. 1.5.
  const Extended x0 = static_cast<Extended>(DW) / 2 - 0.5L;
  const Extended y0 = static_cast<Extended>(DH) / 2 - 0.5L;
  const Extended srcCx = static_cast<Extended>(src.Width) / 2 - 0.5L;
  const Extended srcCy = static_cast<Extended>(src.Height) / 2 - 0.5L;
  for (int32_t x = 0; x < DW; ++x) {
    // These offsets depend only on x, so each row adds its own base instead of recomputing
    // products.
    const int64_t p = QVTruncX(g.C4 * (x - x0)), q = QVTruncX(g.S4 * -(x - x0));
    if (!FitsInt32(p) || !FitsInt32(q)) return false;
    fP[x] = static_cast<int32_t>(p);
    fQ[x] = static_cast<int32_t>(q);
  }
  for (int32_t y = 0; y < DH; ++y) {
    const Extended v = y - y0;
    // The source centre is folded into the row bases.
    const int64_t a = QVTruncX(g.S4 * v + srcCx), b = QVTruncX(g.C4 * v + srcCy);
    if (!FitsInt32(a) || !FitsInt32(b)) return false;
    fA[y] = static_cast<int32_t>(a);
    fB[y] = static_cast<int32_t>(b);
  }
  // Records whether each table rises from first to last, which RenderRow passes to QVMonotoneSpan.
  fPIncreasing = fP.back() >= fP.front();
  fQIncreasing = fQ.back() >= fQ.front();
  return true;
}

void TQVCoarseRotation::RenderRow(int32_t y, uint8_t* out) const {
  const int32_t DW = Width();
  const int64_t a = fA[y], b = fB[y];
  // 0 <= a + P[x] < W and 0 <= b + Q[x] < H.
  const TQVSpan span =
      QVIntersect(QVMonotoneSpan(fP.data(), DW, fPIncreasing, -a, fSrc.Width - a),
                  QVMonotoneSpan(fQ.data(), DW, fQIncreasing, -b, fSrc.Height - b));
  // Prepare already checked that a and b fit int32.
  const int32_t ia = static_cast<int32_t>(a), ib = static_cast<int32_t>(b);
  if (fSrc.BitsPerPixel == 8) {
    // Only columns inside the span read the source; the rest take the background.
    std::memset(out, fBackground, static_cast<size_t>(span.Begin));
    for (int32_t x = span.Begin; x < span.End; ++x) out[x] = fSrc.Rows[ib + fQ[x]][ia + fP[x]];
    std::memset(out + span.End, fBackground, static_cast<size_t>(DW - span.End));
    return;
  }
  // 1-bit: the background bit outside, the source bit inside; padding bits stay 0.
  const size_t bytes = static_cast<size_t>(QVPlaneRowBytes(DW, 1));
  std::memset(out, 0, bytes);
  // Sets bit x, most significant bit first within each byte.
  auto set = [out](int32_t x) { out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7)); };
  if (fBackground) {
    for (int32_t x = 0; x < span.Begin; ++x) set(x);
    for (int32_t x = span.End; x < DW; ++x) set(x);
  }
  // Copies each source bit, found at bit sx of row ib + fQ[x], into place.
  for (int32_t x = span.Begin; x < span.End; ++x) {
    const int32_t sx = ia + fP[x];
    if (fSrc.Rows[ib + fQ[x]][sx >> 3] & (0x80 >> (sx & 7))) set(x);
  }
}
