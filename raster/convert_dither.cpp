// Conversion to black and white (qv1g): ordered dithering with the 8x8 matrix, or a
// threshold at the grey of the image's average colour.
#include <cstring>
#include <vector>

#include "raster/convert.h"

const uint8_t QVDitherMatrix[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};

namespace {

// One source row as colours: the palette colour, grey in all three, the high bytes of
// deep formats, a float scaled to 0..255. No black/white stretch applies here.
void RowAsColours(TQVPixelFormat format, const uint8_t* in, TRGB* out, int32_t width, const TQVConvertContext& c) {
  if (format == qv24RGB) {
    std::memcpy(out, in, static_cast<size_t>(width) * 3);
    return;
  }
  QVConvertRow(format, qv24RGB, in, reinterpret_cast<uint8_t*>(out), width, c);
}

}  // namespace

void QVDitherTo1Bit(TQVBitmap* source, TQVBitmap* dest) {
  const int32_t width = dest->Width(), height = dest->Height();
  const TQVPixelFormat format = source->PixelFormat();
  const TQVDitherMethod method = dest->DefaultDitherMethod;
  if (method != qvOrdered && method != qvThreshold) return;  // other methods leave the bits
  TQVConvertContext c = TQVConvertContext::FromSettings();
  c.palette = source->GetPaletteBuffer();
  std::vector<TRGB> colours(static_cast<size_t>(width));
  const TQVDataAccess sourceAccess = source->Access, destAccess = dest->Access;
  source->Access = {qvdRead};

  int threshold = 0;
  if (method == qvThreshold) {
    // The mean of the row means, per channel.
    int64_t sum[3] = {0, 0, 0};
    for (int32_t y = 0; y < height; ++y) {
      RowAsColours(format, static_cast<const uint8_t*>(source->Scanline(y)), colours.data(), width, c);
      int64_t row[3] = {0, 0, 0};
      for (const TRGB& p : colours) row[0] += p.r, row[1] += p.g, row[2] += p.b;
      for (int i = 0; i < 3; ++i) sum[i] += row[i] / width;
    }
    threshold = QVGrey8(c, static_cast<int>(sum[0] / height), static_cast<int>(sum[1] / height),
                        static_cast<int>(sum[2] / height));
  }

  dest->Access = {qvdWrite};
  const size_t rowBytes = static_cast<size_t>(QVBitmapRowLen(width, 1, 8));
  std::vector<uint8_t> bits(rowBytes);
  for (int32_t y = 0; y < height; ++y) {
    RowAsColours(format, static_cast<const uint8_t*>(source->Scanline(y)), colours.data(), width, c);
    std::memset(bits.data(), 0, rowBytes);
    for (int32_t x = 0; x < width; ++x) {
      const TRGB p = colours[static_cast<size_t>(x)];
      const int grey = QVGrey8(c, p.r, p.g, p.b);
      const bool white = method == qvOrdered ? QVDitherMatrix[x & 7][y & 7] < (grey >> 2) : grey >= threshold;
      if (white) bits[static_cast<size_t>(x >> 3)] |= static_cast<uint8_t>(128 >> (x & 7));
    }
    std::memcpy(dest->Scanline(y), bits.data(), rowBytes);
  }
  source->Access = sourceAccess;
  dest->Access = destAccess;
}
