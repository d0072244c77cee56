// The TIFF reader's tests: files from the shared TIFF writer, read straight through the
// reader, and what the read gave.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"
#include "tests/support/tiff_writer.h"

namespace tifftest {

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

// A YCbCr page (photometric 6, 8 bits) of w x h with its chroma subsampled sh x sv, stored as
// the format groups it: each block's luma samples row by row, then the block's Cb and Cr.
// luma takes pixel coordinates, cb and cr block coordinates.
TFile YCbCrFile(int w, int h, int sh, int sv, const std::function<int(int, int)>& luma,
                const std::function<int(int, int)>& cb, const std::function<int(int, int)>& cr);

// The pixel (x, y) of a read as 0xAARRGGBB (alpha 255 without a mask).
uint32_t Pixel(TRead& read, int32_t x, int32_t y);
// The whole picture as 8-bit RGBA rows.
Bytes RGBA(TRead& read);

}  // namespace tifftest
