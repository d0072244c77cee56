/*
 * Reads PNG references with libpng's sequential interface into 8-bit RGBA, and compares decoded
 * pictures against them. LoadPngRGBA expands every colour type and depth to four bytes per pixel.
 * MatchesAReference tries each reference path in turn and accepts the first one whose size matches
 * and whose pixels fall within the tolerance. For every rejected reference it appends a reason to
 * why, so a failure reports all of them.
 */
#include "tests/io/io_test_util.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/test_support.h"

namespace iotest {

// The plain sequential interface: the simplified one would treat 16-bit references as
// linear light and re-encode them.
bool LoadPngRGBA(const std::string& path, int32_t& width, int32_t& height, std::vector<uint8_t>& rgba) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by long-jumping back to this setjmp, which frees the structures, closes
  // the file and returns false.
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const int colorType = png_get_color_type(png, info);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Packing stores depths below 8 one pixel per byte.
  if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  // 16-bit samples are scaled down to 8 bits.
  png_set_scale_16(png);
  // Images without alpha get an opaque 0xFF fourth byte after RGB, so every row is 4 bytes per
  // pixel.
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  // With interlace handling on, png_read_image returns the image deinterlaced.
  png_set_interlace_handling(png);
  // This update makes the width and height reads below reflect the transforms set above.
  png_read_update_info(png, info);
  width = static_cast<int32_t>(png_get_image_width(png, info));
  height = static_cast<int32_t>(png_get_image_height(png, info));
  rgba.assign(static_cast<size_t>(width) * height * 4, 0);
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  // Each row pointer aims into the single RGBA buffer, so libpng writes rows in place, top to
  // bottom.
  for (int32_t y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = rgba.data() + static_cast<size_t>(y) * width * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}

uint32_t PixelAt(const std::vector<uint8_t>& rgba, int32_t width, int32_t x, int32_t y) {
  const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
  // Packs the pixel as 0xAARRGGBB for the %08X report.
  return uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

// Colours under a pixel that is fully transparent in both are not part of the picture.
bool MatchesAReference(const std::vector<uint8_t>& rgba, int32_t width, int32_t height,
                       const std::vector<std::string>& references, int tolerance, std::string& why) {
  for (const std::string& ref : references) {
    int32_t w = 0, h = 0;
    std::vector<uint8_t> expected;
    if (!LoadPngRGBA(qvtest::ConformancePath(ref), w, h, expected)) {
      why += ref + ": cannot read the reference; ";
      continue;
    }
    if (w != width || h != height) {
      why += ref + ": size " + std::to_string(w) + "x" + std::to_string(h) + "; ";
      continue;
    }
    size_t diffs = 0, first = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
      // A pixel fully transparent in both pictures never counts as different, whatever its colour.
      const bool clear = expected[i + 3] == 0 && rgba[i + 3] == 0;
      bool same = true;
      for (size_t k = 0; k < 4; ++k) same &= std::abs(int{rgba[i + k]} - int{expected[i + k]}) <= tolerance;
      // Every differing pixel is counted, but only the first is recorded, as its pixel index.
      if (!clear && !same && diffs++ == 0) first = i / 4;
    }
    // An exact or within-tolerance match ends the search at once, and no later reference is tried.
    if (diffs == 0) return true;
    char text[200];
    std::snprintf(text, sizeof text, "%s: %zu pixels differ, first at (%zu, %zu) %08X vs %08X; ", ref.c_str(),
                  diffs, first % width, first / width, PixelAt(rgba, width, first % width, first / width),
                  PixelAt(expected, width, first % width, first / width));
    why += text;
  }
  return false;
}

}  // namespace iotest
