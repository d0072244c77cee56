#include "view/core/layers_file_streams.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "io/adler32.h"
#include "io/reader_guard.h"
#include "base/cancelled.h"
#include "view/core/layers_file_format.h"

namespace {

// Compressed input is taken from the source, and deflated output handed to the target, in
// chunks of this size.
constexpr size_t kChunk = size_t{1} << 18;
// A zlib stream inflates to at most this many times its length (a 258-byte match in as few
// as two bits).
constexpr int64_t kMaxInflateRatio = 1032;

// Moves the last of the `taken` bytes that end at `end` into the four-byte window `last`.
void KeepLastBytes(uint8_t* last, const uint8_t* end, ptrdiff_t taken) {
  const size_t n = static_cast<size_t>(std::clamp<ptrdiff_t>(taken, 0, 4));
  std::memmove(last, last + n, 4 - n);
  std::memcpy(last + 4 - n, end - n, n);
}

uInt ChunkOf(int64_t count) {
  return static_cast<uInt>(std::min<int64_t>(count, UINT_MAX / 2));
}

}  // namespace

// ---------------------------------------------------------------------------
int64_t TCancellableStream::Read(void* buffer, int64_t count) {
  if (Cancelled()) return 0;
  return source_.Read(buffer, count);
}

void TCancellableStream::ThrowIfCancelled() const {
  if (Cancelled()) throw EQVCancelled();
}

// ---------------------------------------------------------------------------
int64_t TCountingStream::Write(const void* buffer, int64_t count) {
  const int64_t n = target_.Write(buffer, count);
  if (n > 0 && onWritten_) {
    written_ += n;
    // A short write leaves its reason in errno for the writer to report.
    const int error = errno;
    onWritten_(written_);
    errno = error;
  }
  return n;
}

// ---------------------------------------------------------------------------
TStreamWindow::TStreamWindow(TStream& source, int64_t length)
    : source_(source), start_(source.Position()), length_(std::max<int64_t>(length, 0)) {}

int64_t TStreamWindow::Read(void* buffer, int64_t count) {
  count = std::min(count, length_ - position_);
  if (count <= 0) return 0;
  const int64_t got = source_.Read(buffer, count);
  if (got > 0) position_ += got;
  return got;
}

int64_t TStreamWindow::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                       : origin == TSeekOrigin::soCurrent ? position_
                                                          : length_;
  const int64_t wanted = std::clamp<int64_t>(base + offset, 0, length_);
  if (wanted != position_)
    position_ = source_.Seek(start_ + wanted, TSeekOrigin::soBeginning) - start_;
  return position_;
}

// ---------------------------------------------------------------------------
TInflateStream::TInflateStream(TStream& source, int64_t length, std::string what)
    : source_(source), what_(std::move(what)), unread_(std::max<int64_t>(length, 0)) {
  if (inflateInit(&z_) != Z_OK) throw EQVException("zlib cannot be started");
  // The check value is summed here, several times faster than zlib's own loop. Fuzzing
  // switches it off, so that mutated blocks reach the bitmap reader.
  inflateValidate(&z_, 0);
  verify_ = QVReaderLimits().VerifyChecksums;
  try {
    input_.resize(static_cast<size_t>(std::min<int64_t>(unread_, kChunk)));
  } catch (const std::bad_alloc&) {
    inflateEnd(&z_);
    throw;
  }
}

TInflateStream::~TInflateStream() {
  inflateEnd(&z_);
}

void TInflateStream::Fail(const std::string& why) const {
  TLayersInput::Damaged(what_ + " " + why);
}

bool TInflateStream::Refill() {
  if (unread_ == 0) return false;
  // The check value may begin in an earlier chunk (a source may give few bytes at a time):
  // the last bytes taken are kept before the next chunk overwrites them.
  if (z_.next_in != nullptr) KeepLastBytes(lastBytes_, z_.next_in, z_.next_in - input_.data());
  const int64_t want = std::min<int64_t>(unread_, static_cast<int64_t>(input_.size()));
  const int64_t got = source_.Read(input_.data(), want);
  if (got <= 0) Fail("cannot be read");
  unread_ -= got;
  z_.next_in = input_.data();
  z_.avail_in = static_cast<uInt>(got);
  return true;
}

int64_t TInflateStream::Read(void* buffer, int64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count && !ended_) {
    if (z_.avail_in == 0) Refill();
    const uInt chunk = ChunkOf(count - done);
    z_.next_out = out + done;
    z_.avail_out = chunk;
    const int ret = inflate(&z_, Z_NO_FLUSH);
    if (verify_) check_ = QVAdler32(check_, out + done, chunk - z_.avail_out);
    done += chunk - z_.avail_out;
    if (ret == Z_STREAM_END) {
      ended_ = true;
      if (verify_ && StoredCheck() != check_) Fail("is damaged: incorrect data check");
    } else if (ret == Z_BUF_ERROR) {
      // No progress without more input, and there is none.
      if (z_.avail_in == 0 && unread_ == 0) Fail("is cut short");
    } else if (ret != Z_OK) {
      Fail(z_.msg != nullptr ? std::string("is damaged: ") + z_.msg
                             : "is damaged (zlib error " + std::to_string(ret) + ")");
    }
  }
  produced_ += done;
  return done;
}

uint32_t TInflateStream::StoredCheck() const {
  // The last four bytes zlib took.
  uint8_t t[4];
  std::memcpy(t, lastBytes_, 4);
  KeepLastBytes(t, z_.next_in, z_.next_in - input_.data());
  return QVZlibStoredCheck(t);
}

int64_t TInflateStream::Seek(int64_t, TSeekOrigin) {
  return produced_;
}

int64_t TInflateStream::Size() {
  if (ended_) return produced_;
  const int64_t compressed = unread_ + z_.avail_in;
  // Plus what a match or a stored block already under way may still give.
  return produced_ + compressed * kMaxInflateRatio + 65536;
}

void TInflateStream::Finish() {
  uint8_t extra = 0;
  if (Read(&extra, 1) != 0) Fail("holds more than its bitmap");
}

// ---------------------------------------------------------------------------
TDeflateStream::TDeflateStream(TStream& target, int level) : target_(target) {
  if (deflateInit2(&z_, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw EQVException("zlib cannot be started");
  try {
    output_.resize(kChunk);
  } catch (const std::bad_alloc&) {
    deflateEnd(&z_);
    throw;
  }
}

TDeflateStream::~TDeflateStream() {
  deflateEnd(&z_);
}

void TDeflateStream::Pump(int flush) {
  for (;;) {
    z_.next_out = output_.data() + fill_;
    z_.avail_out = static_cast<uInt>(output_.size() - fill_);
    const int ret = deflate(&z_, flush);
    if (ret == Z_STREAM_ERROR) throw EQVException("Cannot compress a layer bitmap");
    fill_ = output_.size() - z_.avail_out;
    const bool full = fill_ == output_.size();
    if (full || ret == Z_STREAM_END) {
      LayersWriteBytes(target_, output_.data(), static_cast<int64_t>(fill_));
      written_ += static_cast<int64_t>(fill_);
      fill_ = 0;
    }
    if (full) continue;
    if (flush == Z_FINISH ? ret == Z_STREAM_END : z_.avail_in == 0) return;
  }
}

int64_t TDeflateStream::Write(const void* buffer, int64_t count) {
  if (finished_ || count <= 0) return 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  for (int64_t done = 0; done < count;) {
    const uInt chunk = ChunkOf(count - done);
    z_.next_in = const_cast<Bytef*>(in + done);
    z_.avail_in = chunk;
    Pump(Z_NO_FLUSH);
    done += chunk;
  }
  consumed_ += count;
  return count;
}

int64_t TDeflateStream::Seek(int64_t, TSeekOrigin) {
  return consumed_;
}

int64_t TDeflateStream::Finish() {
  if (!finished_) {
    z_.next_in = nullptr;
    z_.avail_in = 0;
    Pump(Z_FINISH);
    finished_ = true;
  }
  return written_;
}
