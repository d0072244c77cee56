// Helpers of the JPEG and PNG reader tests: reads through the readers, the conformance
// manifest, and a SHA-256 of decoded pixels to compare with the manifest's hashes. The small
// images they read are encoded by tests/support/codec_writer.h.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"
#include "tests/support/codec_writer.h"

namespace qvtest {

struct TReadResult;

// Reads an abbreviated JPEG with its separate table stream.
void ReadJpegWithTables(const std::vector<uint8_t>& tables, const std::vector<uint8_t>& data, TReadResult& out);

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

// Largest absolute difference of two equally sized buffers; kNothingCompared when the sizes
// differ or both are empty, so that a wrongly sized or empty decode fails any `<= limit`.
inline constexpr int kNothingCompared = 1 << 30;
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace qvtest
