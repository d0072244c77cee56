/*
 * Turns a decoded index buffer, one byte a pixel with rows width bytes apart, into a bitmap, and
 * marks the transparent index in a mask. The fast converter packs 1-bit rows by hand and writes
 * 24-bit pixels with overlapping 4-byte stores. The reference converter uses the bitmap's
 * per-pixel setters.
 */
#include "io/gif/gif_frame_pixels.h"

#include <cstring>

TQVPixelFormat GIFFramePixelFormat(const TRGB* palette, int32_t bits, bool native) {
  // Only a 1-bit table qualifies: white then black falls to qv8p or qv24RGB. The first two palette
  // entries are read only when bits is 1.
  if (bits == 1 && palette[0] == TRGB{0, 0, 0} && palette[1] == TRGB{255, 255, 255}) return qv1g;
  return native ? qv8p : qv24RGB;
}

namespace {

void RowTo1Bit(const uint8_t* in, int32_t width, uint8_t* out) {
  const int32_t whole = width / 8;
  for (int32_t i = 0; i < whole; ++i, in += 8) {
    uint8_t b = 0;
    // Index 1 sets the bit; any other index leaves it 0 (black). Example: width 10 gives one whole
    // byte for pixels 0-7, then a byte with pixels 8 and 9 in bits 7 and 6 and its low six bits 0.
    for (int k = 0; k < 8; ++k) b = static_cast<uint8_t>(b | (in[k] == 1) << (7 - k));
    out[i] = b;
  }
  // The last byte keeps every remaining pixel, first in the most significant bit.
  if (const int32_t rest = width % 8) {
    uint8_t b = 0;
    for (int k = 0; k < rest; ++k) b = static_cast<uint8_t>(b | (in[k] == 1) << (7 - k));
    out[whole] = b;
  }
}

// Each pixel is written as four bytes (the palette colour and a spare byte) that the next
// pixel overwrites; the row's last pixel is written as three.
void RowTo24Bit(const uint8_t* in, int32_t width, const uint32_t* colour4, uint8_t* out) {
  int32_t x = 0;
  // The strict x + 4 < width leaves a pixel after each group, so c3's spare byte at out + 12 is
  // overwritten later. Width 5: one group writes pixels 0-3, and pixel 4 takes bytes 12-14. Width
  // 4: no group runs, and pixel 3 is the three-byte write.
  for (; x + 4 < width; x += 4, out += 12) {
    const uint32_t c0 = colour4[in[x]], c1 = colour4[in[x + 1]], c2 = colour4[in[x + 2]],
                   c3 = colour4[in[x + 3]];
    std::memcpy(out, &c0, 4);
    std::memcpy(out + 3, &c1, 4);
    std::memcpy(out + 6, &c2, 4);
    std::memcpy(out + 9, &c3, 4);
  }
  for (; x < width - 1; ++x, out += 3) std::memcpy(out, &colour4[in[x]], 4);
  std::memcpy(out, &colour4[in[x]], 3);
}

}  // namespace

void GIFIndicesToBitmap(const uint8_t* indices, int32_t width, int32_t height, const TRGB* palette,
                        TQVBitmap& bitmap) {
  const TQVPixelFormat format = bitmap.PixelFormat();
  if (format == qv8p) {
    for (int32_t i = 0; i < 256; ++i) bitmap.SetPalette(i, palette[i]);
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(bitmap.Scanline(y), indices + static_cast<size_t>(y) * width,
                  static_cast<size_t>(width));
  } else if (format == qv1g) {
    for (int32_t y = 0; y < height; ++y)
      RowTo1Bit(indices + static_cast<size_t>(y) * width, width,
                static_cast<uint8_t*>(bitmap.Scanline(y)));
  } else {
    uint32_t colour4[256];
    for (int32_t i = 0; i < 256; ++i) {
      // Each entry goes through memcpy as b, g, r, 0 and comes back out the same way, so rows are
      // blue, green, red on any host byte order.
      const uint8_t bgr[4] = {palette[i].b, palette[i].g, palette[i].r, 0};
      std::memcpy(&colour4[i], bgr, 4);
    }
    for (int32_t y = 0; y < height; ++y)
      RowTo24Bit(indices + static_cast<size_t>(y) * width, width, colour4,
                 static_cast<uint8_t*>(bitmap.Scanline(y)));
  }
}

void GIFIndicesToBitmapReference(const uint8_t* indices, int32_t width, int32_t height,
                                 const TRGB* palette, TQVBitmap& bitmap) {
  const TQVPixelFormat format = bitmap.PixelFormat();
  if (format == qv8p)
    for (int32_t i = 0; i < 256; ++i) bitmap.SetPalette(i, palette[i]);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t index = indices[static_cast<size_t>(y) * width + x];
      if (format == qv8p)
        bitmap.SetPixels_qv8(x, y, index);
      else if (format == qv1g)
        bitmap.SetPixels_qv1g(x, y, index == 1);
      else
        bitmap.SetPixels_qv24RGB(x, y, palette[index]);
    }
  }
}

bool GIFMaskTransparentIndex(const uint8_t* indices, int32_t width, int32_t height,
                             uint8_t transparent, TQVMask& mask) {
  bool any = false;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = indices + static_cast<size_t>(y) * width;
    uint8_t* row = mask.GetScanLine(y);
    for (int32_t x = 0; x < width; ++x) {
      // Other mask values keep what the caller filled in.
      if (in[x] == transparent) {
        row[x] = 0;
        any = true;
      }
    }
  }
  return any;
}
