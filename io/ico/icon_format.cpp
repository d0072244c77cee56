/*
 * Reads the little-endian records of icon and cursor files byte by byte through U16 and U32, so
 * the host's byte order does not matter. It also provides the small conversions the readers need:
 * PNG detection, bits for a colour count, and resolution in dots per inch.
 */
#include "io/ico/icon_format.h"

#include <cmath>
#include <cstring>

#include "base/qvtypes.h"
#include "raster/stream.h"

namespace {

// Least significant byte first.
uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

bool ReadIconDirectoryHeader(TStream& stream, TIconDirectoryHeader& header) {
  uint8_t h[6];
  if (stream.Read(h, 6) != 6) return false;
  header.reserved = U16(h);
  header.type = U16(h + 2);
  header.count = U16(h + 4);
  return true;
}

bool ReadIconDirectoryEntry(TStream& stream, TIconDirectoryEntry& entry) {
  uint8_t e[16];
  if (stream.Read(e, 16) != 16) return false;
  entry.widthByte = e[0];
  entry.heightByte = e[1];
  entry.colorCount = e[2];
  entry.field1 = U16(e + 4);
  entry.field2 = U16(e + 6);
  entry.size = U32(e + 8);
  entry.offset = U32(e + 12);
  return true;
}

TIconInfoHeader ReadIconInfoHeader(TStream& stream) {
  uint8_t b[40] = {};
  // A short read leaves the rest of the zero-initialised buffer, so fields past the end read as 0.
  stream.Read(b, 40);
  TIconInfoHeader info;
  // The first eight bytes are kept raw so IsPNGSignature can test them when a PNG stream sits
  // where the header would be.
  std::memcpy(info.raw, b, 8);
  info.width = static_cast<int32_t>(U32(b + 4));
  info.height = static_cast<int32_t>(U32(b + 8));
  info.bitCount = U16(b + 14);
  info.xPelsPerMeter = static_cast<int32_t>(U32(b + 24));
  info.yPelsPerMeter = static_cast<int32_t>(U32(b + 28));
  return info;
}

bool IsPNGSignature(const uint8_t raw[8]) {
  static const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  return std::memcmp(raw, kSignature, 8) == 0;
}

int32_t BitsForColorCount(int32_t n) {
  if (n <= 0) return 0;
  int32_t highest = 0;
  while ((int64_t{1} << (highest + 1)) <= n) ++highest;
  return (n & (n - 1)) == 0 ? highest : highest + 1;
}

int32_t IconDpi(int32_t pelsPerMeter, int32_t defaultDpi) {
  // Example: 3780 pixels per metre gives 3780 / 100 x 2.54 = 96.012, rounded to 96. Zero or a
  // negative value gives defaultDpi.
  const int32_t dpi = static_cast<int32_t>(Round(pelsPerMeter / 100.0 * 2.54));
  return dpi < 1 ? defaultDpi : dpi;
}
