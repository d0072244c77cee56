// Helpers of the GIF tests: loading through the I/O component the way the window does, the
// images of a file as an independent walk sees them, and comparing RGBA pictures where
// fully transparent pixels have no colour.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/quorvex_io.h"
#include "raster/bitmap.h"

namespace qvtest {

struct TGifLoad {
  bool loaded = false;
  int32_t result = 0;  // the loader's return value
  std::string error;
  std::unique_ptr<TQVBitmap> bitmap = std::make_unique<TQVBitmap>();
  std::unique_ptr<TQuorvexIO> io;
};

struct TGifOptions {
  int32_t index = 0;
  bool raw = false;
  bool native = false;
};

// Loads bytes as a GIF stream into a fresh component attached to a bare bitmap.
TGifLoad LoadGifBytes(const std::vector<uint8_t>& bytes, const TGifOptions& options = {});
// Loads through the given component; returns what LoadFromStreamGIF returns.
int32_t LoadGifInto(TQuorvexIO& io, TStream& stream, const TGifOptions& options);

// One image descriptor as the file holds it.
struct TGifImageInfo {
  int left = 0, top = 0, width = 0, height = 0;
  bool hasControl = false;  // a graphic control extension came before it
  int delay = 0;            // its delay
};
struct TGifFileInfo {
  int screenWidth = 0, screenHeight = 0;
  std::vector<TGifImageInfo> images;
};
TGifFileInfo ScanGif(const std::vector<uint8_t>& bytes);

// RGBA rows of a bitmap (alpha 255 without a channel).
std::vector<uint8_t> GifRGBA(TQVBitmap& bitmap);
// The first pixel where two equally sized RGBA pictures differ, ignoring the colour of
// pixels both have fully transparent; "" when they agree.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                            int width);

}  // namespace qvtest
