/*
 * Reads are served from a window of the wrapped stream held in buffer_. pos_ is a logical
 * position: Read copies from the window when pos_ lies inside [bufStart_, bufStart_ + bufLen_),
 * refills it otherwise, and sends a read of at least a buffer's size straight to the source. Seek
 * only moves pos_. The source is repositioned just before each fill or direct read, and once more
 * by the destructor. Reads and seeks beyond size_ are clamped and set overPosition_.
 */
#include "io/buffered_read_stream.h"

#include <algorithm>
#include <cstring>

#include "base/qvtypes.h"

TQVBufferedReadStream::TQVBufferedReadStream(TStream& source, int32_t bufferSize, bool relative)
    : source_(source), buffer_(static_cast<size_t>(std::max<int32_t>(bufferSize, 1))) {
  const int64_t start = source_.Position();
  const int64_t total = source_.Size();
  base_ = relative ? start : 0;
  size_ = std::max<int64_t>(0, total - base_);
  pos_ = start - base_;
  // With bufLen_ still 0 the window is empty, so the first Read fills it.
  bufStart_ = pos_;
}

TQVBufferedReadStream::~TQVBufferedReadStream() { source_.SetPosition(base_ + pos_); }

bool TQVBufferedReadStream::Fill(int64_t logicalPos) {
  bufStart_ = logicalPos;
  bufLen_ = 0;
  // Clamped to the bytes left: with a buffer of 4096, size_ 10000 and logicalPos 8000, want is
  // 2000.
  const int64_t want = std::min<int64_t>(static_cast<int64_t>(buffer_.size()), size_ - logicalPos);
  if (want <= 0) return false;
  source_.SetPosition(base_ + logicalPos);
  bufLen_ = std::max<int64_t>(0, source_.Read(buffer_.data(), want));
  return bufLen_ > 0;
}

int64_t TQVBufferedReadStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (pos_ + count > size_) {
    overPosition_ = true;
    // The clamped count is still read, so a short result signals the end.
    count = std::max<int64_t>(0, size_ - pos_);
  }
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    if (pos_ < bufStart_ || pos_ >= bufStart_ + bufLen_) {
      // A large read past the buffer goes straight to the source.
      if (count - done >= static_cast<int64_t>(buffer_.size())) {
        source_.SetPosition(base_ + pos_);
        const int64_t got = source_.Read(out + done, count - done);
        if (got <= 0) break;
        done += got;
        pos_ += got;
        continue;
      }
      if (!Fill(pos_)) break;
    }
    const int64_t offset = pos_ - bufStart_;
    const int64_t n = std::min(count - done, bufLen_ - offset);
    std::memcpy(out + done, buffer_.data() + offset, static_cast<size_t>(n));
    done += n;
    pos_ += n;
  }
  return done;
}

int64_t TQVBufferedReadStream::Write(const void*, int64_t) {
  throw EQVException("TQVBufferedReadStream cannot write!");
}

int64_t TQVBufferedReadStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t from = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : size_;
  int64_t target = from + offset;
  if (target < 0) target = 0;
  if (target > size_) {
    target = size_;
    overPosition_ = true;
  }
  pos_ = target;
  return pos_;
}
