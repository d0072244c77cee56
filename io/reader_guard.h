// The checks every reader runs before it allocates a bitmap: positive dimensions within
// the limits, an overflow-checked byte count within the memory budget, and a declared size
// that the data left in the stream can plausibly hold.
#pragma once

#include <cstdint>
#include <string>

class TStream;
struct TProgressRec;

// Limits of the readers; fuzzers lower them below their memory budget.
struct TQVReaderLimits {
  int64_t MaxDimension = 1 << 20;                 // pixels per side
  int64_t MaxBitmapBytes = int64_t{8} << 30;      // bytes of one decoded bitmap
  // Bytes of rows a header may claim beyond what its data can fill (short files that
  // stop early still open).
  int64_t ShortDataSlack = int64_t{16} << 20;
  // Chunk CRCs and zlib check values; fuzz targets switch them off so that mutated data
  // reaches the decoders behind them.
  bool VerifyChecksums = true;
};
TQVReaderLimits& QVReaderLimits();

// The decoded size of width x height at bitsPerPixel with rows padded to 32 bits; -1 when
// it overflows 63 bits or a dimension is not positive.
int64_t QVImageBytes(int64_t width, int64_t height, int32_t bitsPerPixel);

// Whether a reader may allocate width x height at bitsPerPixel, given that the pixel data
// still to read is at most bytesLeft bytes and one byte of input can produce at most
// maxExpansion bytes of decoded rows (1 for uncompressed data). On refusal sets the abort
// flag with a reason naming the sizes, and returns false. bytesLeft < 0 skips that check.
bool QVGuardImageSize(int64_t width, int64_t height, int32_t bitsPerPixel, int64_t bytesLeft,
                      int64_t maxExpansion, TProgressRec& progress, const char* format);

// Bytes from the stream's position to its end (0 when past it).
int64_t QVStreamBytesLeft(TStream& stream);
