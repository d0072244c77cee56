// What the content tests share: a guard that puts the stream position back on every way
// out, the first bytes of a stream, their text and their numbers in either byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "raster/stream.h"

class TQVPositionKeeper {
 public:
  explicit TQVPositionKeeper(TStream& stream) : stream_(stream), pos_(stream.Position()) {}
  ~TQVPositionKeeper() { stream_.SetPosition(pos_); }
  TQVPositionKeeper(const TQVPositionKeeper&) = delete;
  TQVPositionKeeper& operator=(const TQVPositionKeeper&) = delete;
  int64_t Start() const { return pos_; }

 private:
  TStream& stream_;
  int64_t pos_;
};

// Up to n bytes from start; bytes past the end are zero.
inline std::vector<uint8_t> QVPeekBytes(TStream& stream, int64_t start, size_t n) {
  std::vector<uint8_t> bytes(n, 0);
  stream.SetPosition(start);
  stream.Read(bytes.data(), static_cast<int64_t>(n));
  return bytes;
}

// The text of the first n bytes: up to the first zero byte or n bytes.
inline std::string QVProbeText(const uint8_t* bytes, size_t n) {
  std::string s;
  for (size_t i = 0; i < n && bytes[i] != 0; ++i) s += static_cast<char>(bytes[i]);
  return s;
}

inline uint16_t QVProbeU16(const uint8_t* p, bool bigEndian) {
  return bigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}
inline uint32_t QVProbeU32(const uint8_t* p, bool bigEndian) {
  return bigEndian ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                   : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
}

// The stream's size from start as a signed 32-bit number, as the size limits compare it.
inline int64_t QVProbeSize(TStream& stream, int64_t start) {
  return static_cast<int32_t>(static_cast<uint32_t>(stream.Size() - start));
}
