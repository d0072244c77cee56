/*
 * Turns a bitmap upright by copying each pixel from the stored position its orientation maps to.
 * TMap gives, for every pixel of the upright image, the stored pixel it comes from. Remap
 * allocates the upright bitmap and fills it through that mapping, and QVApplyExifOrientation runs
 * it for the pixels and again for the alpha channel. It then copies the palette and colour profile
 * and swaps the result into the caller's bitmap.
 */
#include "io/exif/exif_orientation.h"

#include <cstring>
#include <vector>

#include "raster/bitmap.h"

namespace {

// The upright image's pixel (x, y) comes from the stored pixel (sx, sy) given by the
// orientation; the upright size swaps width and height for 5 to 8.
struct TMap {
  // w and h are the stored size. Orientations 5 to 8 read x from the stored rows and y from the
  // stored columns.
  int32_t orientation, w, h;  // stored size
  // Example: orientation 6 with a stored 4 by 3 image gives an upright 3 by 4 image, and upright
  // pixel (0, 0) comes from stored pixel (0, 2).
  void Source(int32_t x, int32_t y, int32_t& sx, int32_t& sy) const {
    switch (orientation) {
      case 2: sx = w - 1 - x; sy = y; break;
      case 3: sx = w - 1 - x; sy = h - 1 - y; break;
      case 4: sx = x; sy = h - 1 - y; break;
      case 5: sx = y; sy = x; break;
      case 6: sx = y; sy = h - 1 - x; break;
      case 7: sx = w - 1 - y; sy = h - 1 - x; break;
      case 8: sx = w - 1 - y; sy = x; break;
      default: sx = x; sy = y; break;
    }
  }
};

bool Remap(TQVBitmap& src, TQVBitmap& dst, const TMap& map, int32_t bytesPerPixel) {
  const bool swap = map.orientation >= 5;
  // dw and dh are the upright size: for 5 to 8 the width and height are swapped.
  const int32_t dw = swap ? map.h : map.w, dh = swap ? map.w : map.h;
  if (!dst.Allocate(dw, dh, src.PixelFormat())) return false;
  // Gather the source rows once; rows of a file-backed bitmap are copied out first.
  std::vector<const uint8_t*> rows(static_cast<size_t>(map.h));
  std::vector<uint8_t> copy;
  // Rows of bitmaps not kept in a file are used through their Scanline pointers; file-backed rows
  // are copied into one buffer of RowLen * h bytes.
  const bool stable = src.Location() != qvFile;
  if (!stable) copy.resize(static_cast<size_t>(src.RowLen() * map.h));
  for (int32_t y = 0; y < map.h; ++y) {
    const auto* row = static_cast<const uint8_t*>(src.Scanline(y));
    if (stable) {
      rows[static_cast<size_t>(y)] = row;
    } else {
      uint8_t* at = copy.data() + static_cast<size_t>(src.RowLen() * y);
      std::memcpy(at, row, static_cast<size_t>(src.RowLen()));
      rows[static_cast<size_t>(y)] = at;
    }
  }
  for (int32_t y = 0; y < dh; ++y) {
    auto* out = static_cast<uint8_t*>(dst.Scanline(y));
    for (int32_t x = 0; x < dw; ++x) {
      int32_t sx, sy;
      map.Source(x, y, sx, sy);
      // Pixels move as whole groups of bytesPerPixel bytes, so every format takes the same path.
      std::memcpy(out + static_cast<size_t>(x) * bytesPerPixel,
                  rows[static_cast<size_t>(sy)] + static_cast<size_t>(sx) * bytesPerPixel,
                  static_cast<size_t>(bytesPerPixel));
    }
  }
  return true;
}

}  // namespace

bool QVApplyExifOrientation(TQVBitmap& bitmap, int32_t orientation) {
  // Orientations outside 2 to 8 and empty bitmaps leave the bitmap as it is and still report
  // success.
  if (orientation < 2 || orientation > 8 || bitmap.IsEmpty()) return true;
  const int32_t bits = bitmap.BitCount();
  // Bit depths other than 8, 24 and 32 also stay unturned, and the call still returns true.
  if (bits != 8 && bits != 24 && bits != 32) return true;
  const TMap map{orientation, bitmap.Width(), bitmap.Height()};
  TQVBitmap turned;
  if (!Remap(bitmap, turned, map, bits / 8)) return false;
  // The turned 8-bit bitmap takes every used palette entry, since its pixels are still indexes
  // into that palette.
  if (bitmap.PixelFormat() == qv8p)
    for (int32_t i = 0; i < bitmap.PaletteUsed(); ++i) turned.SetPalette(i, bitmap.Palette(i));
  if (TQVBitmap* alpha = bitmap.AlphaChannelOpt()) {
    auto* turnedAlpha = new TQVBitmap();
    // The alpha channel is turned with the same map at one byte per pixel; on failure the new
    // channel is freed and bitmap stays unchanged.
    if (!Remap(*alpha, *turnedAlpha, map, 1)) {
      delete turnedAlpha;
      return false;
    }
    turned.ReplaceAlphaChannel(turnedAlpha);
  }
  turned.ColorProfile = bitmap.ColorProfile;
  // The turned bitmap takes the caller's bitmap's place, so callers keep their reference.
  turned.SwitchTo(&bitmap);
  return true;
}
