// Internals of the BMP reader shared by its files: the decoded header, the row mapping and
// the per-depth row decoders.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "raster/bitmap.h"
#include "base/qvtypes.h"

namespace bmp {

// Compression codes of the info header.
enum : uint32_t { kRGB = 0, kRLE8 = 1, kRLE4 = 2, kBitfields = 3, kJPEG = 4, kPNG = 5, kAlphaBitfields = 6 };

// One colour channel of a bit-field layout: where its bits are and how many.
struct TChannel {
  uint32_t mask = 0;
  int32_t shift = 0;  // position of the lowest set bit
  int32_t bits = 0;   // length of the run of set bits that starts there
};
TChannel MakeChannel(uint32_t mask);
// The channel's value scaled to 0..255 (0 for an empty channel).
inline uint8_t ChannelValue(uint32_t word, const TChannel& c) {
  if (c.bits == 0) return 0;
  const uint64_t v = (word & c.mask) >> c.shift;
  if (c.bits == 8) return static_cast<uint8_t>(v);
  // Scaled to the nearest level, so that full scale is 255 whatever the channel's width.
  const uint64_t max = (uint64_t{1} << c.bits) - 1;
  return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

// Rows come in file order; the bitmap row of the i-th file row (i from 0).
struct TRowOrder {
  int32_t height = 0;
  bool topDown = false;
  int32_t BitmapRow(int32_t fileRow) const { return topDown ? fileRow : height - 1 - fileRow; }
};

// A palette of 256 entries: the file's entries, then black, so that any index is defined.
struct TPaletteLUT {
  TRGB entries[256];
};

// Run-length decoding of count bytes into a qv24RGB (or, native, qv8p) bitmap. Pixels the
// data skips keep what the bitmap held. Returns false when the abort flag stopped it.
struct TRLEContext {
  TQVBitmap* bitmap = nullptr;
  int32_t width = 0, height = 0;
  TRowOrder order;
  bool native = false;
  const TPaletteLUT* palette = nullptr;
  std::function<bool(int32_t percentage)> progress;  // false: stop
  double per1 = 0;
};
bool DecodeRLE8(const uint8_t* data, int64_t count, const TRLEContext& ctx);
bool DecodeRLE4(const uint8_t* data, int64_t count, const TRLEContext& ctx);

}  // namespace bmp
