// A read-only stream that reads another one through a buffer, for readers that issue many
// small reads. In relative mode positions count from where the wrapped stream stood at
// creation. Freeing it leaves the wrapped stream at the logical position reached.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/stream.h"

class TQVBufferedReadStream : public TStream {
 public:
  TQVBufferedReadStream(TStream& source, int32_t bufferSize, bool relative);
  ~TQVBufferedReadStream() override;
  TQVBufferedReadStream(const TQVBufferedReadStream&) = delete;
  TQVBufferedReadStream& operator=(const TQVBufferedReadStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  // Raises EQVException("TQVBufferedReadStream cannot write!").
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return size_; }

  // Set when a read or a seek went past the end.
  bool OverPosition() const { return overPosition_; }

 private:
  bool Fill(int64_t logicalPos);

  TStream& source_;
  std::vector<uint8_t> buffer_;
  int64_t base_ = 0;         // wrapped stream's position of logical 0
  int64_t size_ = 0;         // logical size
  int64_t pos_ = 0;          // logical position
  int64_t bufStart_ = 0;     // logical position of buffer_[0]
  int64_t bufLen_ = 0;       // valid bytes in buffer_
  bool overPosition_ = false;
};
