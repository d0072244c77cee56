#include "geometry/rotate_quarter.h"

#include <algorithm>
#include <cstring>

namespace {

// Square tiles keep both the rows written and the source columns read in cache.
constexpr int32_t kTile = 32;

struct TPixel3 {
  uint8_t b[3];
};
struct TPixel6 {
  uint8_t b[6];
};

template <class P>
void TurnRowsTyped(const TQVPlane& src, int32_t turns, const TQVPlane& dst, int32_t y0,
                   int32_t y1) {
  const int32_t W = src.Width, H = src.Height;
  for (int32_t ty = y0; ty < y1; ty += kTile) {
    const int32_t tyEnd = std::min(ty + kTile, y1);
    for (int32_t tx = 0; tx < dst.Width; tx += kTile) {
      const int32_t txEnd = std::min(tx + kTile, dst.Width);
      for (int32_t y = ty; y < tyEnd; ++y) {
        P* out = reinterpret_cast<P*>(dst.Rows[y]);
        switch (turns) {
          case 1: {
            // Destination row y is source column W-1-y, read downwards.
            const int32_t sx = W - 1 - y;
            for (int32_t x = tx; x < txEnd; ++x)
              std::memcpy(&out[x], reinterpret_cast<const P*>(src.Rows[x]) + sx, sizeof(P));
            break;
          }
          case 3: {
            // Destination row y is source column y, read upwards.
            for (int32_t x = tx; x < txEnd; ++x)
              std::memcpy(&out[x], reinterpret_cast<const P*>(src.Rows[H - 1 - x]) + y,
                          sizeof(P));
            break;
          }
          default: break;
        }
      }
    }
  }
}

template <class P>
void HalfTurnRows(const TQVPlane& src, const TQVPlane& dst, int32_t y0, int32_t y1) {
  const int32_t W = src.Width, H = src.Height;
  for (int32_t y = y0; y < y1; ++y) {
    const P* in = reinterpret_cast<const P*>(src.Rows[H - 1 - y]);
    P* out = reinterpret_cast<P*>(dst.Rows[y]);
    for (int32_t x = 0; x < W; ++x) std::memcpy(&out[x], &in[W - 1 - x], sizeof(P));
  }
}

void CopyRows(const TQVPlane& src, const TQVPlane& dst, int32_t y0, int32_t y1) {
  const size_t bytes = static_cast<size_t>(QVPlaneRowBytes(src.Width, src.BitsPerPixel));
  for (int32_t y = y0; y < y1; ++y) {
    if (src.BitsPerPixel == 1 && (src.Width & 7) != 0) {
      // Only the image's bits of the last byte; the destination's padding stays.
      std::memcpy(dst.Rows[y], src.Rows[y], bytes - 1);
      const uint8_t mask = static_cast<uint8_t>(0xFF00 >> (src.Width & 7));
      dst.Rows[y][bytes - 1] = static_cast<uint8_t>((dst.Rows[y][bytes - 1] & ~mask) |
                                                    (src.Rows[y][bytes - 1] & mask));
    } else {
      std::memcpy(dst.Rows[y], src.Rows[y], bytes);
    }
  }
}

void TurnRows1bit(const TQVPlane& src, int32_t turns, const TQVPlane& dst, int32_t y0,
                  int32_t y1) {
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* out = dst.Rows[y];
    for (int32_t x = 0; x < dst.Width; ++x) {
      int32_t sx, sy;
      QVQuarterTurnSource(src.Width, src.Height, turns, x, y, sx, sy);
      const bool set = (src.Rows[sy][sx >> 3] & (0x80 >> (sx & 7))) != 0;
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      if (set)
        out[x >> 3] |= bit;
      else
        out[x >> 3] &= static_cast<uint8_t>(~bit);
    }
  }
}

template <class P>
void TurnTyped(const TQVPlane& src, int32_t turns, const TQVPlane& dst, int32_t y0, int32_t y1) {
  if (turns == 2)
    HalfTurnRows<P>(src, dst, y0, y1);
  else
    TurnRowsTyped<P>(src, turns, dst, y0, y1);
}

// Any other whole-byte pixel size.
void TurnRowsBytes(const TQVPlane& src, int32_t turns, const TQVPlane& dst, int32_t y0,
                   int32_t y1) {
  const int32_t bpp = src.BytesPerPixel();
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = 0; x < dst.Width; ++x) {
      int32_t sx, sy;
      QVQuarterTurnSource(src.Width, src.Height, turns, x, y, sx, sy);
      std::memcpy(dst.Rows[y] + static_cast<int64_t>(x) * bpp,
                  src.Rows[sy] + static_cast<int64_t>(sx) * bpp, static_cast<size_t>(bpp));
    }
  }
}

}  // namespace

void QVQuarterTurnRows(const TQVPlane& src, int32_t quarterTurns, const TQVPlane& dst,
                       int32_t y0, int32_t y1) {
  const int32_t turns = quarterTurns & 3;
  if (turns == 0) {
    CopyRows(src, dst, y0, y1);
    return;
  }
  switch (src.BitsPerPixel) {
    case 1: TurnRows1bit(src, turns, dst, y0, y1); break;
    case 8: TurnTyped<uint8_t>(src, turns, dst, y0, y1); break;
    case 16: TurnTyped<uint16_t>(src, turns, dst, y0, y1); break;
    case 24: TurnTyped<TPixel3>(src, turns, dst, y0, y1); break;
    case 32: TurnTyped<uint32_t>(src, turns, dst, y0, y1); break;
    case 48: TurnTyped<TPixel6>(src, turns, dst, y0, y1); break;
    default: TurnRowsBytes(src, turns, dst, y0, y1); break;
  }
}
