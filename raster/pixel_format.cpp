// The tables of the pixel formats and the stored row length.
#include "raster/bitmap.h"

namespace {

constexpr const char* kNames[QV_PIXEL_FORMAT_COUNT] = {
    "qvnull", "qv1g", "qv8p", "qv8g", "qv16g", "qv24RGB",
    "qv32f", "qvCMYK", "qv48RGB", "qvCIELab", "qv32RGB"};
constexpr int32_t kBits[QV_PIXEL_FORMAT_COUNT] = {0, 1, 8, 8, 16, 24, 32, 32, 48, 24, 32};
constexpr int32_t kChannels[QV_PIXEL_FORMAT_COUNT] = {0, 1, 1, 1, 1, 3, 1, 4, 3, 3, 4};

// Ordinals past the table (a corrupt file) read as qvnull.
int Index(TQVPixelFormat format) {
  const int i = static_cast<int>(format) & 127;
  return i < QV_PIXEL_FORMAT_COUNT ? i : 0;
}

}  // namespace

const char* QVPixelFormatName(TQVPixelFormat format) { return kNames[Index(format)]; }

int32_t QVPixelFormat2BitCount(TQVPixelFormat format) { return kBits[Index(format)]; }

int32_t QVPixelFormat2ChannelCount(TQVPixelFormat format) { return kChannels[Index(format)]; }

int64_t QVBitmapRowLen(int32_t width, int32_t bitsPerPixel, int32_t alignment) {
  // Computed in 64 bits: a wide row of a deep format must not wrap around.
  const int64_t bits = int64_t{width} * bitsPerPixel;
  if (alignment == 32) return ((bits + 31) >> 5) * 4;
  if (alignment < 8) return 0;
  return ((bits + alignment - 1) / alignment) * (alignment / 8);
}
