// A writer of small TIFF files for the tests: pages of tags with their strip or tile data,
// nested directories (EXIF, GPS, sub-images), either byte order, classic or BigTIFF. It
// writes what it is told, so that broken files are as easy to make as good ones.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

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

}  // namespace tifftest
