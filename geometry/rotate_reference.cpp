/*
 * Computes every rotation path one pixel at a time, allocating `out` with the path's size and the
 * source's bits per pixel. Each entry frees `out` first, rejects empty sources and non-finite
 * angles, and sends exact cases to TurnForward, which places each source pixel at its turned
 * position. The nearest, coarse and quality paths walk destination pixels and map each one back to
 * a source point around the two centres. The shear path turns the source, then shifts rows,
 * columns and rows again through two intermediate buffers, with TShearState carrying the previous
 * pixel for mixing.
 */
#include "geometry/rotate_reference.h"

#include <cmath>
#include <cstring>

#include "geometry/rotate_geometry.h"

namespace {

// A size must be positive and within int32, so the casts to int32_t before Allocate keep the
// value.
bool FitsBitmap(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX;
}

bool GetBit(const TQVPlane& p, int64_t x, int64_t y) {
  // Pixel x sits in byte x >> 3 under mask 0x80 >> (x & 7); for example, x = 10 gives byte 1 and
  // mask 0x20.
  return (p.Rows[y][x >> 3] & (0x80 >> (x & 7))) != 0;
}

void SetBit(const TQVPlane& p, int64_t x, int64_t y, bool value) {
  uint8_t& byte = p.Rows[y][x >> 3];
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
  byte = value ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

// Copies pixel (sx, sy) of `src` to (dx, dy) of `dst` (same bits per pixel).
void CopyPixel(const TQVPlane& src, int64_t sx, int64_t sy, const TQVPlane& dst, int64_t dx,
               int64_t dy) {
  if (src.BitsPerPixel == 1) {
    SetBit(dst, dx, dy, GetBit(src, sx, sy));
    return;
  }
  const int32_t bpp = src.BytesPerPixel();
  std::memcpy(dst.Rows[dy] + dx * bpp, src.Rows[sy] + sx * bpp, static_cast<size_t>(bpp));
}

void ClearRows(const TQVPlane& p) {
  for (int32_t y = 0; y < p.Height; ++y)
    std::memset(p.Rows[y], 0, static_cast<size_t>(QVPlaneRowBytes(p.Width, p.BitsPerPixel)));
}

void FillPixels(const TQVPlane& p, const uint8_t* pixel) {
  const int32_t bpp = p.BytesPerPixel();
  for (int32_t y = 0; y < p.Height; ++y)
    for (int32_t x = 0; x < p.Width; ++x)
      std::memcpy(p.Rows[y] + static_cast<int64_t>(x) * bpp, pixel, static_cast<size_t>(bpp));
}

// Quarter turns written source pixel by source pixel, in the forward direction.
bool TurnForward(const TQVPlane& src, int32_t turns, TQVPlaneBuffer& out) {
  const TQVRotatedSize size = QVQuarterTurnedSize(src.Width, src.Height, turns);
  if (!out.Allocate(static_cast<int32_t>(size.Width), static_cast<int32_t>(size.Height),
                    src.BitsPerPixel))
    return false;
  const TQVPlane dst = out.Plane();
  // The rows are cleared first so that the padding bits of 1-bit rows come out as zero.
  ClearRows(dst);
  const int64_t W = src.Width, H = src.Height;
  // The loop walks the source and computes destination positions, the inverse of
  // QVQuarterTurnSource. Turn 1 sends (x, y) to (y, W-1-x), which QVQuarterTurnSource maps back to
  // (x, y).
  for (int64_t y = 0; y < H; ++y) {
    for (int64_t x = 0; x < W; ++x) {
      switch (turns & 3) {
        case 1: CopyPixel(src, x, y, dst, y, W - 1 - x); break;
        case 2: CopyPixel(src, x, y, dst, W - 1 - x, H - 1 - y); break;
        case 3: CopyPixel(src, x, y, dst, H - 1 - y, x); break;
        default: CopyPixel(src, x, y, dst, x, y); break;
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Three-shear mixing: prev * A + cur * B in 1/4096 units, rounded, clamped to a byte.
uint8_t ShearMix(int32_t prev, int32_t cur, int32_t a) {
  // For example, prev = 100, cur = 200 and a = 1024 give (102400 + 614400 + 2048) >> 12 = 175.
  return ClampByte((prev * a + cur * (4096 - a) + 2048) >> 12);
}

// Holds the mixing state along one row or column: the last pixel placed and the weight a. Start
// resets prev to the background, so the first pixel placed mixes with the background. Put mixes
// each pixel with the one before it when antialiasing and otherwise copies it. Trail writes the
// last pixel mixed with the background. At most 3 channels are carried.
struct TShearState {
  int32_t channels;
  bool antialias;
  const uint8_t* background;
  int32_t a = 0;
  uint8_t prev[3] = {0, 0, 0};
  void Start(int32_t mixA) {
    a = mixA;
    std::memcpy(prev, background, static_cast<size_t>(channels < 3 ? channels : 3));
  }
  void Put(const uint8_t* cur, uint8_t* out) {
    for (int32_t k = 0; k < channels && k < 3; ++k) {
      out[k] = antialias ? ShearMix(prev[k], cur[k], a) : cur[k];
      prev[k] = cur[k];
    }
  }
  void Trail(uint8_t* out) {
    for (int32_t k = 0; k < channels && k < 3; ++k) out[k] = ShearMix(prev[k], background[k], a);
  }
};

}  // namespace

bool QVRefNearestRotate(const TQVPlane& src, double angle, const uint8_t* background,
                        TQVPlaneBuffer& out) {
  out.Free();
  if (src.IsEmpty() || !std::isfinite(angle)) return false;
  if (QVIsRightAngle(angle)) return TurnForward(src, QVRightAngleQuarterTurns(angle), out);

  const TQVRotatedSize size = QVNearestRotatedSize(src.Width, src.Height, angle);
  if (!FitsBitmap(size.Width, size.Height)) return false;
  if (!out.Allocate(static_cast<int32_t>(size.Width), static_cast<int32_t>(size.Height),
                    src.BitsPerPixel))
    return false;
  const TQVPlane dst = out.Plane();
  // 1-bit planes take 0 for uncovered pixels, other planes start as the background, and only
  // covered pixels are overwritten afterwards.
  if (src.BitsPerPixel == 1)
    ClearRows(dst);
  else
    FillPixels(dst, background);

  Extended c, s;
  QVRotationCosSin(angle, c, s);
  const Extended csx = (static_cast<Extended>(src.Width) - 1) / 2;
  const Extended csy = (static_cast<Extended>(src.Height) - 1) / 2;
  const Extended cdx = (static_cast<Extended>(dst.Width) - 1) / 2;
  const Extended cdy = (static_cast<Extended>(dst.Height) - 1) / 2;
  for (int64_t y = 0; y < dst.Height; ++y) {
    for (int64_t x = 0; x < dst.Width; ++x) {
      // Each product is rounded by QVRoundX on its own and the results are combined, rather than
      // rounding their sum. A path that agrees bit for bit must round the same split.
      const int64_t sx = QVRoundX((x - cdx) * c + csx) - QVRoundX((y - cdy) * s);
      const int64_t sy = QVRoundX((x - cdx) * s + csy) + QVRoundX((y - cdy) * c);
      if (sx >= 0 && sx < src.Width && sy >= 0 && sy < src.Height)
        CopyPixel(src, sx, sy, dst, x, y);
    }
  }
  return true;
}

bool QVRefShearRotate(const TQVPlane& src, double angle, bool antialias,
                      const uint8_t* background, TQVPlaneBuffer& out) {
  out.Free();
  if (src.IsEmpty() || !std::isfinite(angle)) return false;
  if (angle == 0) return TurnForward(src, 0, out);
  const int32_t C = src.BytesPerPixel();
  // The geometry combines whole quarter turns with an optional three-shear remainder; when there
  // is no shear, the turned copy is the result.
  const TQVShearGeometry g = QVShearGeometry(src.Width, src.Height, angle);
  TQVPlaneBuffer turned;
  if (!TurnForward(src, g.QuarterTurns, turned)) return false;
  if (!g.Shear) {
    out = std::move(turned);
    return true;
  }
  if (!FitsBitmap(g.W1, g.H) || !FitsBitmap(g.W1, g.H2) || !FitsBitmap(g.W3, g.H2)) return false;
  const TQVPlane in = turned.Plane();
  const int64_t W = g.W, H = g.H, W1 = g.W1, H2 = g.H2, W3 = g.W3;
  TShearState st{C, antialias, background};

  // Pass 1: rows shifted right by k * t.
  TQVPlaneBuffer buf1;
  if (!buf1.Allocate(static_cast<int32_t>(W1), static_cast<int32_t>(H), 8 * C)) return false;
  for (int64_t i = 0; i < H; ++i) {
    // k is the row index when g.Positive and H - i otherwise, so at row 0 it is H.
    const int64_t k = g.Positive ? i : H - i;
    const Extended F = k * g.T;
    const int64_t n = QVRoundX(F);
    // n is the whole shift and (F - n) * 4096 is its remainder in mix units. Pass 1 truncates this
    // remainder while passes 2 and 3 round it, so a remainder of 0.3 gives a = 1228 here and 1229
    // there.
    st.Start(static_cast<int32_t>(QVTruncX((F - n) * 4096)));
    uint8_t* row = buf1.Row(static_cast<int32_t>(i));
    for (int64_t x = 0; x < W1; ++x) std::memcpy(row + x * C, background, static_cast<size_t>(C));
    for (int64_t x = 0; x < W; ++x) {
      const int64_t col = n + x;
      if (col >= 0 && col < W1) st.Put(in.Rows[i] + x * C, row + col * C);
    }
    // The trailing mixed pixel lands one column past the last source pixel, and only with
    // antialiasing, a positive weight and that column inside the row.
    if (antialias && st.a > 0 && n + W >= 0 && n + W < W1) st.Trail(row + (n + W) * C);
  }

  // Pass 2: columns shifted down by k * u - off1.
  TQVPlaneBuffer buf2;
  if (!buf2.Allocate(static_cast<int32_t>(W1), static_cast<int32_t>(H2), 8 * C)) return false;
  for (int64_t gx = 0; gx < W1; ++gx) {
    const int64_t k = g.Positive ? W1 - gx : gx;
    const Extended F = k * g.U;
    const int64_t n = QVRoundX(F);
    st.Start(static_cast<int32_t>(QVRoundX((F - n) * 4096)));
    // Off1 places the shifted columns within the H2 rows of buf2, just as Off2 places the rows
    // within W3 columns in pass 3.
    const int64_t shift = n - g.Off1;
    for (int64_t r = 0; r < H2; ++r)
      std::memcpy(buf2.Row(static_cast<int32_t>(r)) + gx * C, background, static_cast<size_t>(C));
    for (int64_t m = 0; m < H; ++m) {
      const int64_t r = m + shift;
      if (r >= 0 && r < H2)
        st.Put(buf1.Row(static_cast<int32_t>(m)) + gx * C, buf2.Row(static_cast<int32_t>(r)) + gx * C);
    }
    const int64_t r = shift + H;
    if (antialias && st.a > 0 && r >= 0 && r < H2) st.Trail(buf2.Row(static_cast<int32_t>(r)) + gx * C);
  }

  // Pass 3: rows shifted right by k * t - off2.
  if (!out.Allocate(static_cast<int32_t>(W3), static_cast<int32_t>(H2), 8 * C)) return false;
  for (int64_t j = 0; j < H2; ++j) {
    const int64_t k = g.Positive ? j : H2 - j;
    const Extended F = k * g.T;
    const int64_t n = QVRoundX(F);
    st.Start(static_cast<int32_t>(QVRoundX((F - n) * 4096)));
    const int64_t shift = n - g.Off2;
    uint8_t* row = out.Row(static_cast<int32_t>(j));
    for (int64_t x = 0; x < W3; ++x) std::memcpy(row + x * C, background, static_cast<size_t>(C));
    for (int64_t gx = 0; gx < W1; ++gx) {
      const int64_t col = gx + shift;
      if (col >= 0 && col < W3) st.Put(buf2.Row(static_cast<int32_t>(j)) + gx * C, row + col * C);
    }
    const int64_t col = shift + W1;
    if (antialias && st.a > 0 && col >= 0 && col < W3) st.Trail(row + col * C);
  }
  return true;
}

bool QVRefCoarseRotate(const TQVPlane& src, double angle, uint8_t background,
                       TQVPlaneBuffer& out) {
  out.Free();
  if (src.IsEmpty() || !std::isfinite(angle)) return false;
  const TQV1bitGeometry g = QV1bitGeometry(src.Width, src.Height, angle);
  if (g.Exact) return TurnForward(src, g.QuarterTurns, out);
  if (!FitsBitmap(g.Width, g.Height)) return false;
  if (!out.Allocate(static_cast<int32_t>(g.Width), static_cast<int32_t>(g.Height),
                    src.BitsPerPixel))
    return false;
  const TQVPlane dst = out.Plane();
  ClearRows(dst);
  const bool oneBit = src.BitsPerPixel == 1;
  const Extended x0 = static_cast<Extended>(dst.Width) / 2 - 0.5L;
  const Extended y0 = static_cast<Extended>(dst.Height) / 2 - 0.5L;
  const Extended srcCx = static_cast<Extended>(src.Width) / 2 - 0.5L;
  const Extended srcCy = static_cast<Extended>(src.Height) / 2 - 0.5L;
  for (int64_t y = 0; y < dst.Height; ++y) {
    const Extended v = y - y0;
    // The row's part of the source position is truncated once per row, and each pixel adds its own
    // truncated term, so sx and sy are sums of two truncations.
    const int64_t A = QVTruncX(g.S4 * v + srcCx);
    const int64_t B = QVTruncX(g.C4 * v + srcCy);
    for (int64_t x = 0; x < dst.Width; ++x) {
      const int64_t sx = A + QVTruncX(g.C4 * (x - x0));
      const int64_t sy = B + QVTruncX(g.S4 * -(x - x0));
      const bool inside = sx >= 0 && sx < src.Width && sy >= 0 && sy < src.Height;
      // Every destination pixel is written whether covered or not. For 1-bit planes any nonzero
      // background sets the bit; other planes are written one byte per pixel.
      if (oneBit)
        SetBit(dst, x, y, inside ? GetBit(src, sx, sy) : background != 0);
      else
        dst.Rows[y][x] = inside ? src.Rows[sy][sx] : background;
    }
  }
  return true;
}

bool QVRefQualityRotate(const TQVPlane& src, double angle, const uint8_t* background,
                        TQVAntialiasMode mode, TQVPlaneBuffer& out) {
  out.Free();
  if (src.IsEmpty() || !std::isfinite(angle)) return false;
  if (mode != qvrBilinear && mode != qvrBicubic) return false;
  const TQVRotatedSize size = QVQualityRotatedSize(src.Width, src.Height, angle);
  if (!FitsBitmap(size.Width, size.Height)) return false;
  if (!out.Allocate(static_cast<int32_t>(size.Width), static_cast<int32_t>(size.Height),
                    src.BitsPerPixel))
    return false;
  const TQVPlane dst = out.Plane();
  const int32_t C = src.BytesPerPixel();
  const int64_t W = src.Width, H = src.Height;
  // The source pixel's channel k at (i, j), or the background: 24-bit planes repeat their
  // edge in a one-pixel frame, 8-bit planes stop at their bounds.
  auto fetch = [&](int64_t i, int64_t j, int32_t k) -> double {
    if (C == 3) {
      // With W = 10, i = -1 reads column 0, i = 10 reads column 9, and i = 11 gives the
      // background.
      if (i < -1 || i > W || j < -1 || j > H) return background[k];
      return src.Rows[Clamp<int64_t>(j, 0, H - 1)][Clamp<int64_t>(i, 0, W - 1) * 3 + k];
    }
    if (i < 0 || i >= W || j < 0 || j >= H) return background[k];
    return src.Rows[j][i];
  };

  Extended c, s;
  QVRotationCosSin(angle, c, s);
  const Extended csx = (static_cast<Extended>(W) - 1) / 2;
  const Extended csy = (static_cast<Extended>(H) - 1) / 2;
  const Extended cdx = (static_cast<Extended>(dst.Width) - 1) / 2;
  const Extended cdy = (static_cast<Extended>(dst.Height) - 1) / 2;
  for (int64_t y = 0; y < dst.Height; ++y) {
    const Extended dy = y - cdy;
    // The row terms are rounded to double once per row and each pixel's X and Y once per pixel,
    // then combined in double. These are the same sums a TQVQualityInterior run forms from X, Y,
    // RowS and RowC.
    const double rowS = static_cast<double>(dy * s);
    const double rowC = static_cast<double>(dy * c);
    for (int64_t x = 0; x < dst.Width; ++x) {
      const double X = static_cast<double>((x - cdx) * c + csx);
      const double Y = static_cast<double>((x - cdx) * s + csy);
      const double sx = X - rowS;
      const double sy = Y + rowC;
      uint8_t* outPixel = dst.Rows[y] + x * C;
      if (mode == qvrBilinear) {
        // i and j come from trunc while fx and fy come from floor, and the two differ for negative
        // coordinates: sx = -0.25 gives i = 0 and fx = 0.75.
        const int64_t i = static_cast<int64_t>(std::trunc(sx));
        const int64_t j = static_cast<int64_t>(std::trunc(sy));
        const double fx = sx - std::floor(sx);
        const double fy = sy - std::floor(sy);
        for (int32_t k = 0; k < C; ++k) {
          const double p00 = fetch(i, j, k), p10 = fetch(i + 1, j, k);
          const double p01 = fetch(i, j + 1, k), p11 = fetch(i + 1, j + 1, k);
          const double top = p00 + (p10 - p00) * fx;
          const double bottom = p01 + (p11 - p01) * fx;
          // The result is truncated like QVBilinearValue; lerps between byte samples stay within
          // 0..255.
          outPixel[k] = ClampByte(static_cast<int32_t>(std::trunc(top + (bottom - top) * fy)));
        }
      } else if (mode == qvrBicubic) {
        const double flx = std::floor(sx), fly = std::floor(sy);
        const int64_t i = static_cast<int64_t>(flx), j = static_cast<int64_t>(fly);
        const double fx = sx - flx, fy = sy - fly;
        // Cubic convolution weights (a = -1) of the four neighbours.
        auto weights = [](double f, double w[4]) {
          const double f2 = f * f, f3 = f2 * f;
          w[0] = -f * (1 - f) * (1 - f);
          w[1] = 1 - 2 * f2 + f3;
          w[2] = f + f2 - f3;
          w[3] = -f2 * (1 - f);
        };
        double wx[4], wy[4];
        weights(fx, wx);
        weights(fy, wy);
        for (int32_t k = 0; k < C; ++k) {
          double total = 0;
          // Each row is summed with wx in neighbour order and then the rows with wy, the order
          // QVCubicRow and QVCubicValue follow. Another order can change the last bit of total.
          for (int32_t r = 0; r < 4; ++r) {
            double row = 0;
            for (int32_t q = 0; q < 4; ++q) row += wx[q] * fetch(i - 1 + q, j - 1 + r, k);
            total += wy[r] * row;
          }
          // nearbyint rounds in the current rounding mode, which by default takes halves to even,
          // before the clamp to 0..255.
          outPixel[k] = static_cast<uint8_t>(Clamp<double>(std::nearbyint(total), 0, 255));
        }
      }
    }
  }
  return true;
}
