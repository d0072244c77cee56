// Helpers of the JPEG and PNG reader tests: small images encoded in memory with the same
// libraries (so every case states exactly what it holds), the conformance manifest, and a
// SHA-256 of decoded pixels to compare with the manifest's hashes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"

namespace qvtest {

struct TReadResult;

enum class TJpegSpace { Grey, YCbCr, RGB, CMYK, YCCK };

struct TJpegSpec {
  int width = 48, height = 32;
  TJpegSpace space = TJpegSpace::YCbCr;
  int hSamp = 2, vSamp = 2;  // luma sampling factors (chroma 1 x 1)
  int quality = 95;
  bool progressive = false;
  int restartRows = 0;       // restart interval in MCU rows, 0 for none
  bool adobeMarker = true;   // CMYK and YCCK: written with the Adobe marker (inverted samples)
  bool jfif = true;
  int densityUnit = 0, xDensity = 1, yDensity = 1;
  std::vector<std::pair<int, std::vector<uint8_t>>> markers;  // written after the header
  std::vector<uint8_t> icc;                                    // embedded profile
};

// The test picture: smooth ramps that survive compression within a few levels. For CMYK
// the four values are the stored (inverted) samples.
uint8_t PatternSample(int x, int y, int channel);

// Encodes the pattern (for Grey channel 0; RGB/YCbCr channels 0..2 as R, G, B; CMYK 0..3).
// With tables given, the tables go there alone and the image is abbreviated (no tables),
// as JPEG data inside TIFF files is stored.
std::vector<uint8_t> EncodeJpeg(const TJpegSpec& spec, std::vector<uint8_t>* tables = nullptr);

// Reads an abbreviated JPEG with its separate table stream.
void ReadJpegWithTables(const std::vector<uint8_t>& tables, const std::vector<uint8_t>& data, TReadResult& out);

// An EXIF APP1 payload ("Exif\0\0" + little-endian TIFF) with orientation and resolution.
std::vector<uint8_t> ExifPayload(int orientation, double xRes, double yRes, int unit);

struct TPngSpec {
  int width = 16, height = 12;
  int colorType = 2;  // PNG_COLOR_TYPE_*
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<std::pair<std::string, std::string>> texts;
  int ppm = -1;  // pixels per metre in pHYs, -1 for none
  // Sample (x, y, channel) in the file's depth.
  std::function<int(int, int, int)> sample;
  std::vector<uint8_t> palette;  // RGB triples for colour type 3
  std::vector<uint8_t> trns;
};
std::vector<uint8_t> EncodePng(const TPngSpec& spec);

// Reads a whole stream through one of the readers with a fresh progress context.
struct TReadResult {
  TQVBitmap bitmap;
  TIOParams params;
  bool aborted = false;
  std::string error;
  int32_t rows = 0;
  std::vector<int32_t> progress;
};
void ReadJpeg(const std::vector<uint8_t>& data, TReadResult& out, bool native = false,
              bool preview = false, bool invertCMYK = false, int32_t maxRows = -1);
void ReadPng(const std::vector<uint8_t>& data, TReadResult& out, bool preview = false);

// 8-bit RGBA rows without padding: grey and 1-bit as levels, alpha 255 without a channel.
std::vector<uint8_t> ToRGBA(TQVBitmap& bitmap);
std::string Sha256Hex(const std::vector<uint8_t>& data);

// One image row of the conformance manifest.
struct TManifestRow {
  std::string path;  // relative to the conformance folder
  std::string outcome, pillowSha, magickSha, orientedSha, reference;
  int width = 0, height = 0;
  int frames = 0;  // pages or frames as Pillow counts them, 0 when not given
};
std::vector<TManifestRow> ManifestRows(const std::string& folderPrefix);

// Largest absolute difference of two equally sized RGB(A) buffers; -1 when sizes differ.
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace qvtest
