// Deflate strips and tiles (compression 8 and 32946). A strip whose rows are all wanted at
// once is inflated whole in one call, straight into them; a strip read a batch at a time
// (a large one, or a tile reaching past the picture) is inflated whole into a room of its
// own size and handed out from there. Data that the whole road cannot settle (damaged, cut
// short before its check value, a wrong check value, or longer than the strip's rows) goes
// through zlib's streaming inflate, which keeps the rows that arrived and says what went
// wrong. zlib also streams strips too large for a room.
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "io/adler32.h"
#include "io/reader_guard.h"
#include "io/tiff/tiff_row_source.h"
#include "io/whole_inflate.h"
#include "raster/storage.h"

namespace {

const char kBadCheck[] = "TIFF: Deflate data is damaged (incorrect data check)";
// The largest strip inflated whole apart from the rows asked for; larger ones stream
// through zlib a batch at a time.
constexpr int64_t kLargestRoomBytes = int64_t{256} << 20;

// Memory of its own for a whole strip: large rooms from the system allocator (whole huge
// pages, cleared by the kernel), small ones from the heap.
class TRoom {
 public:
  TRoom() = default;
  TRoom(const TRoom&) = delete;
  TRoom& operator=(const TRoom&) = delete;
  ~TRoom() { Release(); }

  uint8_t* Take(size_t size) {
    Release();
    if (size >= kSystemBytes) {
      block_ = static_cast<uint8_t*>(QVSystemAlloc(size));
      if (block_ != nullptr) size_ = size;
      return block_;
    }
    heap_.resize(size);
    return heap_.data();
  }
  const uint8_t* Data() const { return block_ != nullptr ? block_ : heap_.data(); }
  void Release() {
    if (block_ != nullptr) QVSystemFree(block_, size_);
    block_ = nullptr;
    size_ = 0;
    heap_ = {};
  }

 private:
  static constexpr size_t kSystemBytes = size_t{4} << 20;
  uint8_t* block_ = nullptr;
  size_t size_ = 0;
  std::vector<uint8_t> heap_;
};

class TDeflateSource : public TTIFFRowSource {
 public:
  TDeflateSource(const uint8_t* data, size_t size, int64_t rowBytes, int32_t storedRows)
      : data_(data),
        size_(size),
        rowBytes_(rowBytes),
        storedRows_(storedRows),
        verify_(QVReaderLimits().VerifyChecksums) {}
  ~TDeflateSource() override {
    if (zlibStarted_) inflateEnd(&z_);
  }

  int64_t ReadRows(uint8_t* out, int32_t count) override {
    if (count <= 0) return 0;
    if (!tried_) {
      tried_ = true;
      whole_ = QVWholeInflateEnabled() && InflateWhole(out, count);
    }
    return whole_ ? HandOut(out, count) : Stream(out, count);
  }

 private:
  // The whole strip in one call, into out when it asks for every row, else into room_.
  // False when zlib has to tell what the data holds.
  bool InflateWhole(uint8_t* out, int32_t count) {
    const int64_t strip = rowBytes_ * storedRows_;
    uint8_t* room = out;
    if (count < storedRows_) {
      room = strip <= kLargestRoomBytes ? room_.Take(static_cast<size_t>(strip)) : nullptr;
      if (room == nullptr) return false;
    }
    const TQVInflated r =
        QVInflateZlibWhole(data_, size_, room, static_cast<size_t>(strip), verify_);
    if (r.Result != TQVWholeInflate::Whole && r.Result != TQVWholeInflate::Short) {
      // zlib says what the data holds. A wrong check value goes there too: the whole road
      // takes a few codes zlib refuses, and zlib's verdict on them comes first.
      room_.Release();
      return false;
    }
    held_ = r.Bytes;
    fromRoom_ = room != out;
    return true;
  }

  // The next rows of the whole strip (already in out when it went there).
  int64_t HandOut(uint8_t* out, int32_t count) {
    const size_t n = std::min(static_cast<size_t>(rowBytes_ * count), held_ - at_);
    if (fromRoom_) std::memcpy(out, room_.Data() + at_, n);
    at_ += n;
    return static_cast<int64_t>(n);
  }

  // zlib inflates straight into the rows asked for, as far as the strip goes. The check
  // value is summed here over the rows while they are in the cache, faster than zlib would.
  int64_t Stream(uint8_t* out, int32_t count) {
    if (ended_ || !StartZlib()) return 0;
    const size_t want = static_cast<size_t>(rowBytes_ * count);
    size_t done = 0;
    while (done < want) {
      z_.next_out = out + done;
      z_.avail_out = static_cast<uInt>(std::min<size_t>(want - done, UINT_MAX));
      const uInt before = z_.avail_out;
      const int rc = inflate(&z_, Z_NO_FLUSH);
      if (verify_) check_ = QVAdler32(check_, out + done, before - z_.avail_out);
      done += before - z_.avail_out;
      if (rc == Z_STREAM_END) {
        ended_ = true;
        if (verify_ && QVZlibStoredCheck(z_.next_in - 4) != check_) Error = kBadCheck;
        break;
      }
      if (rc == Z_BUF_ERROR || (rc == Z_OK && before == z_.avail_out && z_.avail_in == 0)) {
        // The data ran out: what came so far is the strip.
        ended_ = true;
        break;
      }
      if (rc != Z_OK) {
        Error = std::string("TIFF: Deflate data is damaged (") +
                (z_.msg != nullptr ? z_.msg : "zlib error") + ")";
        ended_ = true;
        break;
      }
    }
    return static_cast<int64_t>(done);
  }

  bool StartZlib() {
    if (zlibStarted_) return true;
    std::memset(&z_, 0, sizeof z_);
    z_.next_in = const_cast<Bytef*>(data_);
    z_.avail_in = static_cast<uInt>(std::min<size_t>(size_, UINT_MAX));
    if (inflateInit(&z_) != Z_OK) {
      Error = "TIFF: zlib cannot start";
      ended_ = true;
      return false;
    }
    inflateValidate(&z_, 0);
    zlibStarted_ = true;
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  int64_t rowBytes_;
  int32_t storedRows_;
  bool verify_;
  bool tried_ = false, whole_ = false, fromRoom_ = false;
  TRoom room_;
  size_t held_ = 0, at_ = 0;
  z_stream z_;
  bool zlibStarted_ = false, ended_ = false;
  uint32_t check_ = 1;
};

}  // namespace

std::unique_ptr<TTIFFRowSource> TIFFMakeDeflateRowSource(const TTIFFCodecSpec& spec,
                                                         const uint8_t* data, size_t size) {
  return std::make_unique<TDeflateSource>(data, size, spec.RowBytes,
                                          std::max<int32_t>(spec.StoredRows, 1));
}
