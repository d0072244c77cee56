// BMP files written by the tests themselves: a builder that lays out a file field by field
// (so that broken files are as easy to make as good ones), and ordinary pictures for the
// tests that only need an image file (the window, the dialog, the tools, the layers file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TQVBitmap;

namespace qvtest {

// Little-endian numbers appended to a file being built.
void Put16(std::vector<uint8_t>& out, uint32_t v);
void Put32(std::vector<uint8_t>& out, uint32_t v);

// A BMP file described field by field; Build() lays it out (file header, info header,
// masks, palette, pixels) with the offsets computed unless given.
struct TBmpSpec {
  uint32_t headerSize = 40;  // 12: OS/2 core header
  int32_t width = 4, height = 2;
  uint16_t planes = 1;
  uint16_t bits = 24;
  uint32_t compression = 0;
  int32_t ppmX = 2835, ppmY = 2835;
  int32_t colorsUsed = -1;        // -1: the palette's entry count (0 without one)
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

// An ordinary picture whose every pixel tells where it is, so that a flip or a shift shows.
enum class TPictureKind {
  kPalette8,  // 256 palette entries ("256 Colors")
  kRgb24,     // "16M Colors"
  kRgba32,    // 32-bit with an alpha byte that varies
};
// Pixel (x, y), top row 0, as 0xAARRGGBB (alpha 0xFF but for kRgba32).
uint32_t PictureColor(TPictureKind kind, int32_t x, int32_t y);
// The picture as a BMP file (rows bottom-up, as BMP files usually store them).
std::vector<uint8_t> PictureBmp(TPictureKind kind, int32_t width, int32_t height);
// "" when `bitmap` shows the picture pixel for pixel (alpha too when it has a channel), else
// where it first differs.
std::string PictureDifference(TQVBitmap& bitmap, TPictureKind kind);
// Writes the picture to `path` and returns the path.
std::string WritePictureBmp(const std::string& path, TPictureKind kind, int32_t width = 127,
                            int32_t height = 64);

}  // namespace qvtest
