// Helpers of the I/O tests: a builder of BMP files byte by byte, a reference PNG loader,
// the RGBA form of a loaded bitmap, and a temporary folder for files under test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster/bitmap.h"

namespace iotest {

// Little-endian numbers appended to a file being built.
void Put16(std::vector<uint8_t>& out, uint32_t v);
void Put32(std::vector<uint8_t>& out, uint32_t v);

// A BMP file described field by field; Build() lays it out (file header, info header,
// masks, palette, pixels) with the offsets computed unless given.
struct TBmpSpec {
  uint32_t headerSize = 40;   // 12: OS/2 core header
  int32_t width = 4, height = 2;
  uint16_t planes = 1;
  uint16_t bits = 24;
  uint32_t compression = 0;
  int32_t ppmX = 2835, ppmY = 2835;
  int32_t colorsUsed = -1;    // -1: the palette's entry count (0 without one)
  std::vector<uint32_t> palette;  // 0x00RRGGBB entries
  std::vector<uint32_t> masks;    // written right after a 40-byte header
  std::vector<uint8_t> pixels;    // rows as stored, padding included
  int64_t pixelOffset = -1;       // -1: right after the palette
  bool padToOffset = true;        // false: the offset field lies, the pixels follow at once
  int64_t fileSize = -1;          // -1: the real size
  std::vector<uint8_t> Build() const;
};

// Rows of 24-bit pixels (0x00RRGGBB, file order) padded to 4 bytes.
std::vector<uint8_t> Rows24(int32_t width, const std::vector<std::vector<uint32_t>>& rows);

// Loads a PNG as 8-bit RGBA; false when it cannot.
bool LoadPngRGBA(const std::string& path, int32_t& width, int32_t& height, std::vector<uint8_t>& rgba);

// Whether rgba (width x height) equals one of the reference PNGs (conformance paths) within
// tolerance per channel; otherwise why receives a description of each miss.
bool MatchesAReference(const std::vector<uint8_t>& rgba, int32_t width, int32_t height,
                       const std::vector<std::string>& references, int tolerance, std::string& why);

// The pixel at (x, y) of an RGBA buffer as 0xAARRGGBB.
uint32_t PixelAt(const std::vector<uint8_t>& rgba, int32_t width, int32_t x, int32_t y);

// A fresh folder under the system's temporary folder, removed with the object.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return path_; }
  // Writes bytes to a file of the folder and returns its full name.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

 private:
  std::string path_;
};

}  // namespace iotest
