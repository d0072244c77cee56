// Streams that the layers file moves bitmap blocks through, so that rows go between the file
// and a bitmap's own storage without a whole-block buffer: a window onto part of a stream, a
// zlib stream inflated as it is read, and one deflated as it is written.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "raster/stream.h"

// The `length` bytes of `source` from its current position, as a read-only stream of their
// own (position 0 at that start).
class TStreamWindow : public TStream {
 public:
  TStreamWindow(TStream& source, int64_t length);
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return length_; }

 private:
  TStream& source_;
  int64_t start_, length_, position_ = 0;
};

// Passes what is written to it on to `target` and, after each write, raises `onWritten` with
// the number of bytes passed on so far. The handler runs once the target holds the bytes, so
// the writer's buffer is no longer in use.
class TCountingStream : public TStream {
 public:
  TCountingStream(TStream& target, std::function<void(int64_t written)> onWritten)
      : target_(target), onWritten_(std::move(onWritten)) {}
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return target_.Seek(offset, origin); }
  int64_t Size() override { return target_.Size(); }
  bool SetSize(int64_t newSize) override { return target_.SetSize(newSize); }

 private:
  TStream& target_;
  std::function<void(int64_t)> onWritten_;
  int64_t written_ = 0;
};

// Inflates the zlib stream held in the `length` bytes of `source` from its current position.
// Reads deliver inflated bytes straight into the caller's buffer. Damaged data and data that
// stops before the stream's end raise EQVException naming `what`. The stream cannot seek;
// Size is the most the rest can still inflate to (zlib never expands more than 1032 to 1),
// so a reader that checks declared sizes against it refuses what the data cannot hold
// before allocating for it.
class TInflateStream : public TStream {
 public:
  TInflateStream(TStream& source, int64_t length, std::string what);
  ~TInflateStream() override;
  TInflateStream(const TInflateStream&) = delete;
  TInflateStream& operator=(const TInflateStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  // Requires the zlib stream to end here (its checksum verified) with nothing inflated
  // beyond what was read; raises EQVException otherwise.
  void Finish();

 private:
  [[noreturn]] void Fail(const std::string& why) const;
  // Refills the input from the source; false when the compressed bytes are used up.
  bool Refill();
  // The check value that ended the stream.
  uint32_t StoredCheck() const;

  TStream& source_;
  std::string what_;
  int64_t unread_;  // compressed bytes not yet taken from the source
  int64_t produced_ = 0;
  bool ended_ = false, verify_ = true;
  uint32_t check_ = 1;       // of the bytes inflated so far
  uint8_t lastBytes_[4]{};   // the last bytes taken before the chunk in input_
  z_stream z_{};
  std::vector<uint8_t> input_;
};

// Deflates everything written to it (zlib format, 15-bit window) into `target` at its
// current position, in chunks. A write the target cannot take raises EQVException.
class TDeflateStream : public TStream {
 public:
  TDeflateStream(TStream& target, int level);
  ~TDeflateStream() override;
  TDeflateStream(const TDeflateStream&) = delete;
  TDeflateStream& operator=(const TDeflateStream&) = delete;

  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return consumed_; }
  // Ends the zlib stream; returns the number of compressed bytes written to the target.
  int64_t Finish();

 private:
  // Runs deflate over the pending input with `flush`, writing every full output chunk.
  void Pump(int flush);

  TStream& target_;
  int64_t consumed_ = 0, written_ = 0;
  size_t fill_ = 0;  // output bytes not yet handed to the target
  bool finished_ = false;
  z_stream z_{};
  std::vector<uint8_t> output_;
};
