/*
 * TQVReadBuffer reads a stream forward through a buffer of its own, or in place over the bytes of
 * a stream that keeps them in memory. Take, Read, Skip, Window and GetByte all consume from pos_
 * up to end_ over base_, and Refill keeps that window supplied. streamLeft_ counts the bytes not
 * yet pulled from the stream, so the stream's position runs end_ - pos_ bytes ahead of the logical
 * position. The destructor seeks back by that gap.
 */
#include "io/read_buffer.h"

#include <algorithm>
#include <cstring>

#include "raster/stream.h"

TQVReadBuffer::TQVReadBuffer(TStream& stream, int64_t limit, int64_t bufferSize)
    : stream_(stream), chunk_(std::max<int64_t>(bufferSize, 16)) {
  const int64_t left = std::max<int64_t>(0, stream.Size() - stream.Position());
  // With 1000 bytes left, a limit of 300 gives 300, and a limit of -1 gives 1000.
  streamLeft_ = limit >= 0 ? std::min(limit, left) : left;
  if (const uint8_t* bytes = stream.BytesInMemory()) {
    // Every byte is at hand: the stream stands after them, and the destructor puts back
    // what was not taken.
    base_ = bytes + stream.Position();
    end_ = streamLeft_;
    streamLeft_ = 0;
    // The stream jumps past all the data at once, which keeps the rule that it stands end_ - pos_
    // ahead of the logical position.
    stream.Seek(end_, TSeekOrigin::soCurrent);
  }
}

TQVReadBuffer::~TQVReadBuffer() {
  // Only the bytes not consumed are given back, so the stream ends up just after what was read.
  if (end_ > pos_) stream_.Seek(-(end_ - pos_), TSeekOrigin::soCurrent);
}

bool TQVReadBuffer::Refill(int64_t want) {
  const int64_t kept = end_ - pos_;
  if (kept >= want) return true;
  // At the end of the data this reports whether any byte is kept, even when fewer than want are
  // left. Take checks the count again for that reason. Over in-memory bytes streamLeft_ is 0, so
  // base_ never switches to data_.
  if (streamLeft_ == 0) return kept > 0;
  // With a chunk of 262144 and a want of 300000, the buffer grows to 300000 bytes.
  const int64_t capacity = std::max(chunk_, want);
  if (static_cast<int64_t>(data_.size()) < capacity) {
    std::vector<uint8_t> bigger(static_cast<size_t>(capacity));
    if (kept > 0) std::memcpy(bigger.data(), data_.data() + pos_, static_cast<size_t>(kept));
    data_.swap(bigger);
  } else if (kept > 0 && pos_ > 0) {
    std::memmove(data_.data(), data_.data() + pos_, static_cast<size_t>(kept));
  }
  pos_ = 0;
  end_ = kept;
  base_ = data_.data();
  // The read asks for at most what the data still holds and what the buffer has room for.
  const int64_t ask = std::min(streamLeft_, static_cast<int64_t>(data_.size()) - kept);
  const int64_t got = std::max<int64_t>(0, stream_.Read(data_.data() + kept, ask));
  end_ += got;
  // A stream that delivers less than its size promised has ended.
  streamLeft_ = got < ask ? 0 : streamLeft_ - got;
  return end_ > 0;
}

const uint8_t* TQVReadBuffer::Take(int64_t n) {
  if (n <= 0) {
    // Taking nothing always succeeds, even before anything was read.
    static const uint8_t kNothing = 0;
    return base_ != nullptr ? base_ + pos_ : &kNothing;
  }
  // On failure pos_ stays where it was, so nothing is consumed, although Refill may have compacted
  // the buffer.
  if (end_ - pos_ < n && (!Refill(n) || end_ - pos_ < n)) return nullptr;
  const uint8_t* p = base_ + pos_;
  pos_ += n;
  return p;
}

int64_t TQVReadBuffer::Read(void* out, int64_t n) {
  auto* dst = static_cast<uint8_t*>(out);
  const int64_t buffered = std::min(n, end_ - pos_);
  if (buffered > 0) {
    std::memcpy(dst, base_ + pos_, static_cast<size_t>(buffered));
    pos_ += buffered;
  }
  int64_t done = buffered;
  // What is left goes straight from the stream when it would fill the buffer anyway.
  if (n - done >= chunk_ && streamLeft_ > 0) {
    const int64_t ask = std::min(streamLeft_, n - done);
    const int64_t got = std::max<int64_t>(0, stream_.Read(dst + done, ask));
    streamLeft_ = got < ask ? 0 : streamLeft_ - got;
    done += got;
  }
  // This finishes the tail, or a short request, through the buffer until the data ends.
  while (done < n && Refill(1)) {
    const int64_t part = std::min(n - done, end_ - pos_);
    std::memcpy(dst + done, base_ + pos_, static_cast<size_t>(part));
    pos_ += part;
    done += part;
  }
  return done;
}

int64_t TQVReadBuffer::Skip(int64_t n) {
  const int64_t buffered = std::min(n, end_ - pos_);
  // Clamping to zero keeps a negative n from moving pos_ backwards.
  pos_ += std::max<int64_t>(0, buffered);
  int64_t done = std::max<int64_t>(0, buffered);
  if (done < n && streamLeft_ > 0) {
    const int64_t jump = std::min(streamLeft_, n - done);
    stream_.Seek(jump, TSeekOrigin::soCurrent);
    streamLeft_ -= jump;
    done += jump;
  }
  return done;
}

const uint8_t* TQVReadBuffer::Window(int64_t& available, int64_t minimum) {
  // A failed Refill is not reported here; available tells the caller how much there is.
  if (end_ - pos_ < minimum) Refill(minimum);
  available = end_ - pos_;
  return base_ + pos_;
}
