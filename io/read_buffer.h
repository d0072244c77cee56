// Sequential reading of a stream through a buffer of one's own, for readers that take a byte
// or a packet at a time (run-length decoders, text tokens) or whole rows at once. A stream
// that holds its bytes in memory is read where they are, without a copy. A read past the end
// of the data never fails loudly: the getters say how much there was.
#pragma once

#include <cstdint>
#include <vector>

class TStream;

class TQVReadBuffer {
 public:
  // Reads from the stream's position, at most limit bytes (all that is left when limit < 0).
  explicit TQVReadBuffer(TStream& stream, int64_t limit = -1,
                         int64_t bufferSize = int64_t{1} << 18);
  // Leaves the stream at the logical position reached, so a caller can go on after the data.
  ~TQVReadBuffer();
  TQVReadBuffer(const TQVReadBuffer&) = delete;
  TQVReadBuffer& operator=(const TQVReadBuffer&) = delete;

  // The next byte; false at the end of the data.
  bool GetByte(uint8_t& value) {
    if (pos_ == end_ && !Refill(1)) return false;
    value = base_[pos_++];
    return true;
  }
  // Steps back over the byte GetByte just returned.
  void UngetByte() { --pos_; }

  // The next n bytes in one piece, consumed; nullptr (nothing consumed) when fewer are left.
  // Valid until the next call.
  const uint8_t* Take(int64_t n);
  // Up to n bytes copied out; returns how many.
  int64_t Read(void* out, int64_t n);
  // Skips up to n bytes; returns how many.
  int64_t Skip(int64_t n);

  // The bytes already buffered and not consumed, refilled first when fewer than minimum are
  // (fewer remain only at the end of the data), for decoders that walk the data with a
  // pointer; Consume says how far they got.
  const uint8_t* Window(int64_t& available, int64_t minimum = 1);
  void Consume(int64_t n) { pos_ += n; }

  // Bytes still to read, buffered or not.
  int64_t Left() const { return (end_ - pos_) + streamLeft_; }
  bool AtEnd() const { return pos_ == end_ && streamLeft_ == 0; }

 private:
  // Makes at least want bytes (or all that is left) available from pos_; false when none.
  bool Refill(int64_t want);

  TStream& stream_;
  std::vector<uint8_t> data_;
  const uint8_t* base_ = nullptr;  // data_, or the stream's own bytes from where reading began
  int64_t pos_ = 0, end_ = 0;
  int64_t streamLeft_ = 0;  // bytes of the data not yet read from the stream
  int64_t chunk_;
};
