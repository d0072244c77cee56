/*
 * Inflates a complete zlib stream in one libdeflate call. It checks the two-byte header, inflates
 * the raw Deflate data after it into the caller's room, and then may compare the four-byte
 * Adler-32 value that follows. Each thread lazily gets its own decompressor.
 */
#include "io/whole_inflate.h"

#include <libdeflate.h>

#include <memory>

#include "io/adler32.h"

namespace {

struct TDecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

libdeflate_decompressor* ThreadDecompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, TDecompressorFree> decompressor(
      libdeflate_alloc_decompressor());
  return decompressor.get();
}

// The two-byte zlib header: Deflate with a window of at most 32 KB, its check bits right,
// no preset dictionary (which a TIFF strip cannot supply).
bool SoundHeader(const uint8_t* in) {
  const unsigned cmf = in[0], flg = in[1];
  // Example: 0x78 0x9C is method 8 with window code 7, and 0x789C is 996 x 31.
  return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf << 8 | flg) % 31 == 0 && (flg & 0x20) == 0;
}

constexpr size_t kHeaderBytes = 2, kCheckBytes = 4;

}  // namespace

TQVInflated QVInflateZlibWhole(const uint8_t* in, size_t inSize, uint8_t* out, size_t roomSize,
                               bool verifyCheck) {
  TQVInflated result;
  libdeflate_decompressor* d = ThreadDecompressor();
  if (d == nullptr || inSize < kHeaderBytes + kCheckBytes || !SoundHeader(in)) return result;
  size_t used = 0, got = 0;
  const libdeflate_result rc = libdeflate_deflate_decompress_ex(
      d, in + kHeaderBytes, inSize - kHeaderBytes, out, roomSize, &used, &got);
  if (rc == LIBDEFLATE_INSUFFICIENT_SPACE) {
    result.Result = TQVWholeInflate::Overlong;
    return result;
  }
  // used is how many input bytes the Deflate data took; the check value must fit in what remains.
  if (rc != LIBDEFLATE_SUCCESS || inSize - kHeaderBytes - used < kCheckBytes) return result;
  result.Bytes = got;
  if (verifyCheck && QVZlibStoredCheck(in + kHeaderBytes + used) != QVAdler32(1, out, got))
    result.Result = TQVWholeInflate::BadCheck;
  else
    result.Result = got == roomSize ? TQVWholeInflate::Whole : TQVWholeInflate::Short;
  return result;
}

bool& QVWholeInflateEnabled() {
  // One flag, shared by all threads.
  static bool enabled = true;
  return enabled;
}
