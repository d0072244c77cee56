// Small JPEG and PNG images encoded in memory with the same libraries the readers use, so
// that every case states exactly what it holds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

enum class TJpegSpace { Grey, YCbCr, RGB, CMYK, YCCK };

struct TJpegSpec {
  int width = 48, height = 32;
  int left = 0, top = 0;  // where the image lies in the pattern (strips and tiles of one picture)
  TJpegSpace space = TJpegSpace::YCbCr;
  int hSamp = 2, vSamp = 2;  // luma sampling factors (chroma 1 x 1)
  int quality = 95;
  bool progressive = false;
  int restartRows = 0;      // restart interval in MCU rows, 0 for none
  bool adobeMarker = true;  // RGB, CMYK and YCCK: written with the Adobe marker
  // RGB: components numbered 1, 2, 3 (as some writers store them) instead of named R, G, B,
  // so that without the Adobe marker only the container can say the samples are RGB.
  bool numberedComponents = false;
  bool jfif = true;
  int densityUnit = 0, xDensity = 1, yDensity = 1;
  std::vector<std::pair<int, std::vector<uint8_t>>> markers;  // written after the header
  std::vector<uint8_t> icc;                                   // embedded profile
};

// The test picture: smooth ramps that survive compression within a few levels. For CMYK
// the four values are the stored (inverted) samples.
uint8_t PatternSample(int x, int y, int channel);

// Encodes the pattern (for Grey channel 0; RGB/YCbCr channels 0..2 as R, G, B; CMYK 0..3).
// With tables given, the tables go there alone and the image is abbreviated (no tables),
// as JPEG data inside TIFF files is stored.
std::vector<uint8_t> EncodeJpeg(const TJpegSpec& spec, std::vector<uint8_t>* tables = nullptr);

// An EXIF APP1 payload ("Exif\0\0" + little-endian TIFF) with orientation and resolution.
std::vector<uint8_t> ExifPayload(int orientation, double xRes, double yRes, int unit);

struct TPngSpec {
  int width = 16, height = 12;
  int colorType = 2;  // PNG_COLOR_TYPE_*
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<std::pair<std::string, std::string>> texts;
  bool compressTexts = false;   // zTXt instead of tEXt
  int ppm = -1;                 // pixels per metre in pHYs, -1 for none
  std::vector<int> background;  // bKGD: an index, a grey level or red, green, blue; none when empty
  // Sample (x, y, channel) in the file's depth.
  std::function<int(int, int, int)> sample;
  std::vector<uint8_t> palette;  // RGB triples for colour type 3
  // tRNS: alpha per palette entry, or the transparent grey level (one value) or colour (three).
  std::vector<uint8_t> trns;
};
std::vector<uint8_t> EncodePng(const TPngSpec& spec);
// A 32 x 32 picture of the given colour type and depth whose samples tell where they are;
// palettes have an entry for every index, each different in all three colours.
TPngSpec PngPicture(int colorType, int bitDepth, bool interlaced = false);
// The PNG with the CRC of its first chunk of that type made wrong.
std::vector<uint8_t> PngWithBadCrc(std::vector<uint8_t> png, const std::string& chunkType);

}  // namespace qvtest
