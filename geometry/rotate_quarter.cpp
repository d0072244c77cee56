/*
 * Writes a band of destination rows of a plane turned by whole quarter turns, so a caller can fill
 * the destination in pieces. QVQuarterTurnRows folds the turn count into 0..3 and copies rows when
 * there is no turn. Otherwise it dispatches on bits per pixel: common whole-byte sizes go through
 * a typed path that moves one sizeof(P)-byte pixel at a time, 1-bit planes through per-bit work,
 * and other sizes through a per-pixel byte copy. Every path reads the source through its row table
 * and writes through TBand, which maps absolute destination rows onto the caller's rows array.
 */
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

// Destination rows y0..y1-1 of a band; Row(y) takes the absolute row.
struct TBand {
  uint8_t* const* Rows;
  int32_t Width, Y0, Y1;
  uint8_t* Row(int32_t y) const { return Rows[y - Y0]; }
};

template <class P>
void TurnQuarterTyped(const TQVPlane& src, int32_t turns, const TBand& dst) {
  const int32_t W = src.Width, H = src.Height;
  // The destination is walked in tiles of kTile by kTile pixels, so the reads within one tile
  // touch at most kTile source rows and kTile adjacent columns.
  for (int32_t ty = dst.Y0; ty < dst.Y1; ty += kTile) {
    const int32_t tyEnd = std::min(ty + kTile, dst.Y1);
    for (int32_t tx = 0; tx < dst.Width; tx += kTile) {
      const int32_t txEnd = std::min(tx + kTile, dst.Width);
      for (int32_t y = ty; y < tyEnd; ++y) {
        P* out = reinterpret_cast<P*>(dst.Row(y));
        if (turns == 1) {
          // Destination row y is source column W-1-y, read downwards.
          const int32_t sx = W - 1 - y;
          for (int32_t x = tx; x < txEnd; ++x)
            std::memcpy(&out[x], reinterpret_cast<const P*>(src.Rows[x]) + sx, sizeof(P));
        } else {
          // Destination row y is source column y, read upwards.
          for (int32_t x = tx; x < txEnd; ++x)
            std::memcpy(&out[x], reinterpret_cast<const P*>(src.Rows[H - 1 - x]) + y, sizeof(P));
        }
      }
    }
  }
}

template <class P>
void TurnHalfTyped(const TQVPlane& src, const TBand& dst) {
  const int32_t W = src.Width, H = src.Height;
  for (int32_t y = dst.Y0; y < dst.Y1; ++y) {
    const P* in = reinterpret_cast<const P*>(src.Rows[H - 1 - y]);
    P* out = reinterpret_cast<P*>(dst.Row(y));
    // Destination x reads source column W-1-x of row H-1-y, and W is also the destination width
    // for a half turn.
    for (int32_t x = 0; x < W; ++x) std::memcpy(&out[x], &in[W - 1 - x], sizeof(P));
  }
}

template <class P>
void TurnTyped(const TQVPlane& src, int32_t turns, const TBand& dst) {
  if (turns == 2)
    TurnHalfTyped<P>(src, dst);
  else
    TurnQuarterTyped<P>(src, turns, dst);
}

void CopyRows(const TQVPlane& src, const TBand& dst) {
  const size_t bytes = static_cast<size_t>(QVPlaneRowBytes(src.Width, src.BitsPerPixel));
  for (int32_t y = dst.Y0; y < dst.Y1; ++y) {
    uint8_t* out = dst.Row(y);
    if (src.BitsPerPixel == 1 && (src.Width & 7) != 0) {
      // Only the image's bits of the last byte; the destination's padding stays.
      std::memcpy(out, src.Rows[y], bytes - 1);
      // This keeps the top Width&7 bits: for Width&7 = 3, 0xFF00 >> 3 = 0x1FE0, whose low byte is
      // 0xE0.
      const uint8_t mask = static_cast<uint8_t>(0xFF00 >> (src.Width & 7));
      out[bytes - 1] = static_cast<uint8_t>((out[bytes - 1] & ~mask) | (src.Rows[y][bytes - 1] & mask));
    } else {
      std::memcpy(out, src.Rows[y], bytes);
    }
  }
}

void Turn1bit(const TQVPlane& src, int32_t turns, const TBand& dst) {
  for (int32_t y = dst.Y0; y < dst.Y1; ++y) {
    uint8_t* out = dst.Row(y);
    for (int32_t x = 0; x < dst.Width; ++x) {
      int32_t sx, sy;
      QVQuarterTurnSource(src.Width, src.Height, turns, x, y, sx, sy);
      // Bits run from the high bit down, so pixel x lives in byte x >> 3 under mask 0x80 >> (x &
      // 7); for example, x = 10 gives byte 1 and mask 0x20.
      const bool set = (src.Rows[sy][sx >> 3] & (0x80 >> (sx & 7))) != 0;
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      if (set)
        out[x >> 3] |= bit;
      else
        out[x >> 3] &= static_cast<uint8_t>(~bit);
    }
  }
}

// Any other whole-byte pixel size.
void TurnBytes(const TQVPlane& src, int32_t turns, const TBand& dst) {
  const int32_t bpp = src.BytesPerPixel();
  for (int32_t y = dst.Y0; y < dst.Y1; ++y) {
    for (int32_t x = 0; x < dst.Width; ++x) {
      int32_t sx, sy;
      QVQuarterTurnSource(src.Width, src.Height, turns, x, y, sx, sy);
      std::memcpy(dst.Row(y) + static_cast<int64_t>(x) * bpp,
                  src.Rows[sy] + static_cast<int64_t>(sx) * bpp, static_cast<size_t>(bpp));
    }
  }
}

}  // namespace

void QVQuarterTurnRows(const TQVPlane& src, int32_t quarterTurns, int32_t dstWidth,
                       uint8_t* const* rows, int32_t y0, int32_t y1) {
  // The & 3 folds any count into 0..3, negative ones included: 5 becomes 1 and -1 becomes 3.
  const int32_t turns = quarterTurns & 3;
  const TBand dst{rows, dstWidth, y0, y1};
  if (turns == 0) {
    CopyRows(src, dst);
    return;
  }
  // Each case picks a pixel type whose size equals the pixel's bytes; TPixel3 and TPixel6 carry
  // 24-bit and 48-bit pixels.
  switch (src.BitsPerPixel) {
    case 1: Turn1bit(src, turns, dst); break;
    case 8: TurnTyped<uint8_t>(src, turns, dst); break;
    case 16: TurnTyped<uint16_t>(src, turns, dst); break;
    case 24: TurnTyped<TPixel3>(src, turns, dst); break;
    case 32: TurnTyped<uint32_t>(src, turns, dst); break;
    case 48: TurnTyped<TPixel6>(src, turns, dst); break;
    default: TurnBytes(src, turns, dst); break;
  }
}
