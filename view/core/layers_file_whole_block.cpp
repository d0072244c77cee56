// A compressed bitmap block read whole and inflated in one call straight into the layer's
// rows: a whole-buffer inflater needs far fewer instructions than zlib's streaming one, and
// the block's compressed bytes (a fraction of the bitmap) are the only memory it adds.
//
// The compressed bytes are read with ordinary reads, never mapped, so a file cut short by
// another program while it is read fails as the streaming road fails. Whatever this road
// cannot take (a block too large to hold, a bitmap kept in a file, a format the platform
// bitmap converts) and whatever it finds wrong goes the streaming road instead, over the
// bytes already read: the same bitmap, or the same error, as that road gives.
#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "io/reader_guard.h"
#include "io/whole_inflate.h"
#include "raster/bitmap.h"
#include "raster/raw_head.h"
#include "raster/storage.h"
#include "raster/stream.h"
#include "view/core/layers_file_format.h"
#include "view/core/layers_file_streams.h"

namespace {

// The compressed bytes are read this much at a time, so that a cancelled read stops soon.
constexpr int64_t kReadChunk = int64_t{16} << 20;
// The most a head can take: the fixed fields and a palette of 256 entries (a longer
// palette goes the streaming road).
constexpr int64_t kHeadMax = 80 + 3 * 256;

// Compressed blocks up to this size are held whole: a quarter of the machine's memory.
int64_t WholeBlockLimit() {
  const int64_t memory = QVTotalPhysicalMemory();
  return memory > 0 ? memory / 4 : int64_t{256} << 20;
}

// The head inflated from the first compressed bytes; false when it is not a sound one or
// claims more rows than the compressed bytes can inflate to.
bool InflateHead(const uint8_t* data, int64_t size, const std::string& what, TQVRawHead& head) {
  try {
    TReadOnlyMemoryStream compressed(data, size);
    TInflateStream inflated(compressed, size, what);
    uint8_t bytes[kHeadMax];
    int64_t got = 0;
    for (int64_t n; got < kHeadMax && (n = inflated.Read(bytes + got, kHeadMax - got)) > 0;) got += n;
    TReadOnlyMemoryStream headStream(bytes, got);
    if (!QVReadRawHead(headStream, head) || head.palette.size() != static_cast<size_t>(head.paletteCount))
      return false;
    // Rows the data cannot hold are refused by the streaming road before it allocates.
    return head.rowsBytes <= inflated.Size() - head.headBytes - 1;
  } catch (const EQVException&) {
    return false;  // the streaming road reports it
  }
}

}  // namespace

std::optional<bool> LayersReadWholeZlibBlock(TStream& stream, int64_t size, const std::string& what,
                                             TQVBitmap& bitmap) {
  if (!QVWholeInflateEnabled() || size <= 0 || size > WholeBlockLimit()) return std::nullopt;
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
  if (!data) return std::nullopt;
  // A file cut short while it is read gives fewer bytes: the streaming road then goes as
  // far as they go, as it would have gone over the file.
  int64_t held = 0;
  for (int64_t got = 1; held < size && got > 0; held += got)
    got = std::max<int64_t>(stream.Read(data.get() + held, std::min(kReadChunk, size - held)), 0);
  const bool verify = QVReaderLimits().VerifyChecksums;
  TQVRawHead head;
  if (held == size && InflateHead(data.get(), size, what, head)) {
    const auto inflate = [&](uint8_t* room, size_t roomSize) -> int64_t {
      const TQVInflated r = QVInflateZlibWhole(data.get(), static_cast<size_t>(size), room, roomSize, verify);
      const bool ended = r.Result == TQVWholeInflate::Whole || r.Result == TQVWholeInflate::Short;
      return ended ? static_cast<int64_t>(r.Bytes) : -1;
    };
    if (bitmap.LoadRAWInPlace(head, inflate) == TQVBitmap::TRawInPlace::Loaded) return true;
  }
  // The streaming road over the bytes held: its bitmap or its error.
  TReadOnlyMemoryStream compressed(data.get(), held);
  TInflateStream block(compressed, size, what);
  if (!bitmap.LoadRAWFromBufferOrStream(nullptr, &block)) return false;
  block.Finish();
  return true;
}
