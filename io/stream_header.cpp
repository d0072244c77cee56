/*
 * Reads the 12-byte image header at the current position, keeping the magic up to its first zero
 * byte and the little-endian length.
 */
#include "io/stream_header.h"

#include <cstring>

#include "raster/stream.h"

TQVStreamHeader QVReadStreamHeader(TStream& stream) {
  TQVStreamHeader h;
  h.Start = stream.Position();
  uint8_t raw[12] = {};
  // On a short read, Read stays false and Magic empty, but Start is set.
  if (stream.Read(raw, 12) != 12) return h;
  h.Read = true;
  h.Magic.assign(reinterpret_cast<const char*>(raw), strnlen(reinterpret_cast<const char*>(raw), 5));
  h.Length = static_cast<uint32_t>(raw[8]) | static_cast<uint32_t>(raw[9]) << 8 |
             static_cast<uint32_t>(raw[10]) << 16 | static_cast<uint32_t>(raw[11]) << 24;
  return h;
}
