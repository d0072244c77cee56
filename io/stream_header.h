// The 12-byte header that stands before each image of a stream written with headers: a
// four-character magic and a zero byte ("JFIF", "TIFF", "PCX2"), three unused bytes, then the
// length of the image data that follows (32-bit little-endian).
#pragma once

#include <cstdint>
#include <string>

class TStream;

struct TQVStreamHeader {
  bool Read = false;   // 12 bytes were there
  std::string Magic;   // the text of the first 5 bytes (up to the first zero byte)
  int64_t Start = 0;   // where the header begins
  uint32_t Length = 0;
  // Where the stream goes on after the image the header announces.
  int64_t End() const { return Start + 12 + Length; }
};

// Reads the header at the stream's position (the stream is then after it).
TQVStreamHeader QVReadStreamHeader(TStream& stream);
