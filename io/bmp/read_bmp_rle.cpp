// Run-length decoding of BMP pixel data (RLE8 and RLE4). Commands are byte pairs: a run
// (count, value), or an escape (0, code): end of line, end of bitmap, delta, absolute run.
// Every write is checked against the bitmap: runs past the row or the image are dropped.
#include <algorithm>
#include <functional>

#include "io/bmp/read_bmp_format.h"

namespace bmp {
namespace {

// Writes pixels of one file row; holds the row pointer for the current row.
class TRowWriter {
 public:
  explicit TRowWriter(const TRLEContext& ctx) : ctx_(ctx) {}

  void SelectRow(int32_t fileRow) {
    row_ = fileRow >= 0 && fileRow < ctx_.height
               ? static_cast<uint8_t*>(ctx_.bitmap->Scanline(ctx_.order.BitmapRow(fileRow)))
               : nullptr;
  }
  void Put(int32_t x, uint8_t index) {
    if (row_ == nullptr || x < 0 || x >= ctx_.width) return;
    if (ctx_.native) {
      row_[x] = index;
    } else {
      const TRGB& c = ctx_.palette->entries[index];
      uint8_t* p = row_ + static_cast<int64_t>(x) * 3;
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  }

 private:
  const TRLEContext& ctx_;
  uint8_t* row_ = nullptr;
};

// Writes one pixel of a run and returns the next column. Encoders that pad every row to a
// multiple of 4 pixels write pixels past the width: they are dropped, and the position
// stays past the row until the next end of line.
int32_t PutClipped(TRowWriter& writer, const TRLEContext& ctx, int32_t x, uint8_t index) {
  if (x >= ctx.width) return x;
  writer.Put(x, index);
  return x + 1;
}

// Shared command loop; putRun and putAbsolute write the pixels of a run and of an
// absolute block, and return the bytes an absolute block occupies.
template <class PutRun, class AbsoluteBytes, class PutAbsolute>
bool DecodeRLE(const uint8_t* data, int64_t count, const TRLEContext& ctx, PutRun putRun,
               AbsoluteBytes absoluteBytes, PutAbsolute putAbsolute) {
  TRowWriter writer(ctx);
  int32_t fileRow = 0;  // counts up from the first row in the file
  int32_t x = 0;
  writer.SelectRow(fileRow);
  int64_t i = 0;
  while (i + 1 < count) {
    const uint8_t n = data[i], v = data[i + 1];
    i += 2;
    if (n > 0) {
      x = putRun(writer, x, n, v);
      continue;
    }
    if (v == 0) {
      // End of line.
      ++fileRow;
      if (fileRow >= ctx.height) return true;
      x = 0;
      writer.SelectRow(fileRow);
      if (ctx.progress && !ctx.progress(static_cast<int32_t>(Trunc(fileRow * ctx.per1)))) return false;
    } else if (v == 1) {
      return true;
    } else if (v == 2) {
      // Delta: dx columns right, dy rows on.
      if (i + 1 >= count) return true;
      x = std::min<int32_t>(x + data[i], ctx.width);
      fileRow += data[i + 1];
      i += 2;
      if (fileRow >= ctx.height) return true;
      writer.SelectRow(fileRow);
    } else {
      const int64_t bytes = absoluteBytes(v);
      const int64_t available = std::min<int64_t>(bytes, count - i);
      x = putAbsolute(writer, x, v, data + i, available);
      // Absolute blocks are padded to an even number of bytes.
      i += bytes + (bytes & 1);
    }
  }
  return true;
}

}  // namespace

bool DecodeRLE8(const uint8_t* data, int64_t count, const TRLEContext& ctx) {
  return DecodeRLE(
      data, count, ctx,
      [&](TRowWriter& w, int32_t x, uint8_t n, uint8_t v) {
        for (int k = 0; k < n; ++k) x = PutClipped(w, ctx, x, v);
        return x;
      },
      [](uint8_t m) { return static_cast<int64_t>(m); },
      [&](TRowWriter& w, int32_t x, uint8_t m, const uint8_t* p, int64_t available) {
        for (int64_t k = 0; k < m && k < available; ++k) x = PutClipped(w, ctx, x, p[k]);
        return x;
      });
}

bool DecodeRLE4(const uint8_t* data, int64_t count, const TRLEContext& ctx) {
  return DecodeRLE(
      data, count, ctx,
      [&](TRowWriter& w, int32_t x, uint8_t n, uint8_t v) {
        for (int k = 0; k < n; ++k) x = PutClipped(w, ctx, x, (k & 1) ? (v & 0x0F) : (v >> 4));
        return x;
      },
      [](uint8_t m) { return static_cast<int64_t>((m + 1) / 2); },
      [&](TRowWriter& w, int32_t x, uint8_t m, const uint8_t* p, int64_t available) {
        for (int k = 0; k < m && k / 2 < available; ++k) {
          const uint8_t b = p[k / 2];
          x = PutClipped(w, ctx, x, (k & 1) ? (b & 0x0F) : (b >> 4));
        }
        return x;
      });
}

}  // namespace bmp
