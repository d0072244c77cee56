// Helpers of the PCX, Targa, portable-map and wireless-bitmap reader tests: files built
// field by field, and the readers run on bytes in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io/progress.h"
#include "raster/bitmap.h"
#include "raster/stream.h"
#include "tests/io/codec_test_support.h"

namespace simpletest {

std::vector<uint8_t> Bytes(const std::string& text);

// The pixels as 0xRRGGBB row by row, with the mask's value as alpha (0xAARRGGBB) when given.
std::vector<uint32_t> Pixels(TQVBitmap& bitmap, TQVMask* alpha = nullptr);

// A reader's clean failure: the abort flag, a reason, and nothing in the bitmap.
void ExpectCleanFailure(const qvtest::TReadResult& r);

// Runs read on a memory stream over data with a fresh progress context that records every
// percentage reported.
void ReadBytes(const std::vector<uint8_t>& data, qvtest::TReadResult& out,
               const std::function<void(TStream&, TProgressRec&)>& read);

void ReadPcx(const std::vector<uint8_t>& data, qvtest::TReadResult& out, bool preview = false);
void ReadPxm(const std::vector<uint8_t>& data, qvtest::TReadResult& out, bool native = false,
             bool preview = false);
void ReadWbmp(const std::vector<uint8_t>& data, qvtest::TReadResult& out, bool preview = false);
// alpha receives the reader's mask.
void ReadTga(const std::vector<uint8_t>& data, qvtest::TReadResult& out,
             std::unique_ptr<TQVMask>& alpha, bool ignoreAlpha = false, bool preview = false);

// A PCX file: the header's fields, the decoded plane lines of every row one after the other
// (height x planes x bytesPerLine bytes), coded as the encoding says.
struct TPcxSpec {
  uint8_t version = 5, encoding = 1, bits = 8, planes = 1;
  int32_t width = 4, height = 2;
  uint16_t xmin = 0, ymin = 0;
  uint16_t dpiX = 72, dpiY = 72;
  int32_t bytesPerLine = -1;             // -1: the bytes one plane line of the width needs
  std::vector<uint8_t> headerPalette;    // up to 48 bytes: red, green, blue of 16 entries
  std::vector<uint8_t> lines;            // decoded plane lines
  std::vector<uint8_t> trailingPalette;  // 768 bytes (red, green, blue) after a marker byte
  uint8_t marker = 12;
  bool runsCrossLines = false;  // run-length coding of all lines as one stream
  int32_t BytesPerLine() const;
  std::vector<uint8_t> Build() const;
};

// Run-length coding of PCX line bytes: runs of up to 63, bytes of 192 and more as runs of 1.
std::vector<uint8_t> PcxRle(const uint8_t* data, size_t n);

// A Targa file: header fields, identification, colour map and pixel data as stored, and,
// when footer is set, the version 2 footer with the extension area (495 bytes) if given.
struct TTgaSpec {
  uint8_t imageType = 2, depth = 24, descriptor = 32, colorMapType = 0;
  uint16_t firstEntry = 0, mapLength = 0;
  uint8_t entrySize = 0;
  std::vector<uint8_t> colorMap;
  std::string id;
  uint16_t xOrigin = 0, yOrigin = 0, width = 2, height = 2;
  std::vector<uint8_t> pixels;
  bool footer = false;
  std::vector<uint8_t> extension;
  std::vector<uint8_t> Build() const;
};

// An extension area of 495 bytes with the fields the reader takes.
struct TTgaExtension {
  std::string author, jobName;
  uint16_t date[6] = {0, 0, 0, 0, 0, 0};  // month, day, year, hour, minute, second
  uint8_t key[3] = {0, 0, 0};             // red, green, blue (bytes 471 to 473)
  uint16_t aspect[2] = {0, 0}, gamma[2] = {0, 0};
  std::vector<uint8_t> Build() const;
};

}  // namespace simpletest
