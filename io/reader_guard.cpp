/*
 * Checks the image size a reader's header claims against shared limits before any pixels are
 * allocated. QVImageBytes computes the bitmap's byte size with rows padded to 32 bits and returns
 * -1 on overflow. QVGuardImageSize rejects an image whose dimensions, total bytes, or short
 * remaining data break the limits. It records the reason through progress.Fail and returns false.
 * QVStreamBytesLeft supplies its bytesLeft.
 */
#include "io/reader_guard.h"

#include <cstdio>
#include <limits>

#include "io/progress.h"
#include "raster/stream.h"

TQVReaderLimits& QVReaderLimits() {
  // A single function-local object, so a change to the limits reaches every reader.
  static TQVReaderLimits limits;
  return limits;
}

int64_t QVImageBytes(int64_t width, int64_t height, int32_t bitsPerPixel) {
  if (width <= 0 || height <= 0 || bitsPerPixel <= 0) return -1;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // This test makes sure width * bitsPerPixel + 31 cannot overflow.
  if (width > (kMax - 31) / bitsPerPixel) return -1;
  // Width 10 at 24 bits: (240 + 31) / 32 = 8 words, which is 32 bytes per row.
  const int64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
  if (rowBytes > kMax / height) return -1;
  return rowBytes * height;
}

bool QVGuardImageSize(int64_t width, int64_t height, int32_t bitsPerPixel, int64_t bytesLeft,
                      int64_t maxExpansion, TProgressRec& progress, const char* format) {
  const TQVReaderLimits& limits = QVReaderLimits();
  char why[200];
  if (width <= 0 || height <= 0 || width > limits.MaxDimension || height > limits.MaxDimension) {
    std::snprintf(why, sizeof why, "%s: image size %lld x %lld is outside 1..%lld", format,
                  static_cast<long long>(width), static_cast<long long>(height),
                  static_cast<long long>(limits.MaxDimension));
    progress.Fail(why);
    return false;
  }
  const int64_t bytes = QVImageBytes(width, height, bitsPerPixel);
  // An overflowed size (-1) is rejected here as too large.
  if (bytes < 0 || bytes > limits.MaxBitmapBytes) {
    std::snprintf(why, sizeof why, "%s: a %lld x %lld image needs more than the %lld MB allowed",
                  format, static_cast<long long>(width), static_cast<long long>(height),
                  static_cast<long long>(limits.MaxBitmapBytes >> 20));
    progress.Fail(why);
    return false;
  }
  // The data left can produce at most bytesLeft * maxExpansion bytes of rows; allow a
  // little slack for short files that stop early.
  const int64_t kSlack = limits.ShortDataSlack;
  // A negative bytesLeft or a zero maxExpansion skips this test. With bytes equal to the slack
  // plus 1000 and maxExpansion 10, at least 100 bytes of data must remain.
  if (bytesLeft >= 0 && maxExpansion > 0 &&
      bytes > kSlack && bytesLeft < (bytes - kSlack) / maxExpansion) {
    std::snprintf(why, sizeof why, "%s: header claims %lld MB of pixels from %lld bytes of data",
                  format, static_cast<long long>(bytes >> 20), static_cast<long long>(bytesLeft));
    progress.Fail(why);
    return false;
  }
  return true;
}

int64_t QVStreamBytesLeft(TStream& stream) {
  const int64_t left = stream.Size() - stream.Position();
  // A position past the end counts as nothing left.
  return left < 0 ? 0 : left;
}
