/*
 * Turns a bitmap into a tightly packed 8-bit RGBA buffer. Any format other than qv24RGB is first
 * converted into a temporary qv24RGB copy. Alpha comes from the bitmap's alpha channel when it has
 * one.
 */
#include "raster/bitmap_rgba.h"

std::vector<uint8_t> QVBitmapToRGBA(TQVBitmap& bitmap) {
  const int32_t width = bitmap.Width(), height = bitmap.Height();
  TQVBitmap converted;
  TQVBitmap* rgb = &bitmap;
  if (bitmap.PixelFormat() != qv24RGB) {
    converted.Allocate(width, height, qv24RGB);
    converted.CopyAndConvertFormat(&bitmap);
    rgb = &converted;
  }
  TQVBitmap* alpha = bitmap.AlphaChannelOpt();
  // The size is multiplied in size_t, so the width * height * 4 product is not limited to int32.
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
  for (int32_t y = 0; y < height; ++y) {
    const auto* src = static_cast<const uint8_t*>(rgb->Scanline(y));
    // The alpha channel is read as one byte per pixel, at the same x as the colour.
    const auto* a = alpha != nullptr ? static_cast<const uint8_t*>(alpha->Scanline(y)) : nullptr;
    uint8_t* dst = out.data() + static_cast<size_t>(y) * width * 4;
    for (int32_t x = 0; x < width; ++x) {
      // qv24RGB rows hold blue, green, red, so the bytes are swapped: stored {10, 20, 30} gives
      // R=30, G=20, B=10.
      dst[4 * x] = src[3 * x + 2];
      dst[4 * x + 1] = src[3 * x + 1];
      dst[4 * x + 2] = src[3 * x];
      dst[4 * x + 3] = a != nullptr ? a[x] : 255;
    }
  }
  return out;
}
