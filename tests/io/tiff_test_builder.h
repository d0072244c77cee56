// A writer of small TIFF files for the reader's tests: pages of tags with their strip or
// tile data, nested directories (EXIF, GPS, sub-images), either byte order, classic or
// BigTIFF. It writes what it is told, so that broken files are as easy to make as good ones.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"

namespace tifftest {

using Bytes = std::vector<uint8_t>;

struct TTag {
  uint16_t tag = 0, type = 3;
  std::vector<uint64_t> values;  // numbers; rationals as numerator, denominator pairs
  Bytes bytes;                   // ASCII, BYTE and UNDEFINED data (used when not empty)
  uint64_t count = 0;            // 0: from the values or bytes; else written as it is
};

struct TDir {
  std::vector<TTag> tags;
  // Directories whose offset becomes the value of a tag (34665 EXIF, 34853 GPS, 330 ...).
  std::map<uint16_t, std::vector<TDir>> subDirs;
  // Strip or tile data: the offsets go to 273/324 and the sizes to 279/325.
  std::vector<Bytes> chunks;
  bool tiled = false;
  bool writeCounts = true;

  TDir& Add(uint16_t tag, uint16_t type, std::vector<uint64_t> values);
  TDir& Text(uint16_t tag, const std::string& text);           // ASCII with its zero
  TDir& Raw(uint16_t tag, uint16_t type, const Bytes& bytes);  // BYTE or UNDEFINED
  TDir& Rational(uint16_t tag, uint64_t numerator, uint64_t denominator);
  TDir& Remove(uint16_t tag);
};

struct TFile {
  bool bigEndian = false;
  bool bigTiff = false;
  // Bytes before the header; offsets then count from the start of the whole buffer.
  size_t lead = 0;
  std::vector<TDir> pages;
  // Called with the file and the offset of each page's directory after layout (to break it).
  std::function<void(Bytes&, const std::vector<uint64_t>&)> patch;
  Bytes Build() const;
};

// A page of width x height with the basic tags; chunks are its strips (rowsPerStrip rows
// each; 0 for one strip).
TDir Page(int width, int height, int samples, int bits, int photometric, int compression,
          std::vector<Bytes> chunks, int rowsPerStrip = 0);

// Stored rows: samples packed most significant bit first, each row on a byte boundary.
Bytes PackRows(const std::vector<uint32_t>& samples, int width, int height, int samplesPerPixel,
               int bits, bool bigEndian = false);

// Samples of a w x h image with spp samples each from f(x, y, sample).
std::vector<uint32_t> Samples(int w, int h, int spp, const std::function<uint32_t(int, int, int)>& f);
// An 8-bit RGB picture whose pixels tell where they are.
uint32_t Coded(int x, int y, int c);
uint32_t Argb(int a, int r, int g, int b);
// A zlib stream of data at the given level (0: stored blocks).
Bytes Deflate(const Bytes& data, int level = 6);
// Rows with horizontal differencing of 8-bit (or 16-bit little-endian) samples, as an encoder
// with predictor 2 stores them.
Bytes Differenced(Bytes rows, int width, int spp, int bits = 8);

// What a read gave.
struct TRead {
  TQVBitmap bitmap;
  TIOParams params;
  std::unique_ptr<TQVMask> alpha;
  bool aborted = false;
  std::string error;
  int32_t pages = 0;
};
struct TReadOptions {
  bool preview = false, ignoreAlpha = false, native = false, adjustOrientation = false;
  int32_t index = 0, subIndex = -1, tile = -1;
};
void ReadTiff(const Bytes& file, TRead& out, const TReadOptions& options = {});

// The pixel (x, y) of a read as 0xAARRGGBB (alpha 255 without a mask).
uint32_t Pixel(TRead& read, int32_t x, int32_t y);
// The whole picture as 8-bit RGBA rows.
Bytes RGBA(TRead& read);

}  // namespace tifftest
