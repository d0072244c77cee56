#include "tests/io/io_test_util.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/test_support.h"

namespace iotest {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::vector<uint8_t> TBmpSpec::Build() const {
  std::vector<uint8_t> info;
  const bool core = headerSize == 12;
  if (core) {
    Put32(info, 12);
    Put16(info, static_cast<uint32_t>(width));
    Put16(info, static_cast<uint32_t>(height));
    Put16(info, planes);
    Put16(info, bits);
  } else {
    Put32(info, headerSize);
    Put32(info, static_cast<uint32_t>(width));
    Put32(info, static_cast<uint32_t>(height));
    Put16(info, planes);
    Put16(info, bits);
    Put32(info, compression);
    Put32(info, static_cast<uint32_t>(pixels.size()));
    Put32(info, static_cast<uint32_t>(ppmX));
    Put32(info, static_cast<uint32_t>(ppmY));
    Put32(info, static_cast<uint32_t>(colorsUsed >= 0 ? colorsUsed : static_cast<int32_t>(palette.size())));
    Put32(info, 0);
    info.resize(headerSize, 0);
    for (uint32_t m : masks) Put32(info, m);
  }
  for (uint32_t c : palette) {
    info.push_back(static_cast<uint8_t>(c));
    info.push_back(static_cast<uint8_t>(c >> 8));
    info.push_back(static_cast<uint8_t>(c >> 16));
    if (!core) info.push_back(0);
  }
  std::vector<uint8_t> out;
  const uint32_t offset = pixelOffset >= 0 ? static_cast<uint32_t>(pixelOffset) : static_cast<uint32_t>(14 + info.size());
  const uint32_t size = fileSize >= 0 ? static_cast<uint32_t>(fileSize)
                                      : static_cast<uint32_t>(14 + info.size() + pixels.size());
  out.push_back('B');
  out.push_back('M');
  Put32(out, size);
  Put32(out, 0);
  Put32(out, offset);
  out.insert(out.end(), info.begin(), info.end());
  if (pixelOffset >= 0 && padToOffset) out.resize(static_cast<size_t>(pixelOffset), 0);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

std::vector<uint8_t> Rows24(int32_t width, const std::vector<std::vector<uint32_t>>& rows) {
  std::vector<uint8_t> out;
  const size_t rowSize = (static_cast<size_t>(width) * 24 + 31) / 32 * 4;
  for (const auto& row : rows) {
    const size_t start = out.size();
    for (uint32_t c : row) {
      out.push_back(static_cast<uint8_t>(c));
      out.push_back(static_cast<uint8_t>(c >> 8));
      out.push_back(static_cast<uint8_t>(c >> 16));
    }
    out.resize(start + rowSize, 0);
  }
  return out;
}

// The plain sequential interface: the simplified one would treat 16-bit references as
// linear light and re-encode them.
bool LoadPngRGBA(const std::string& path, int32_t& width, int32_t& height, std::vector<uint8_t>& rgba) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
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
  if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  png_set_scale_16(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  width = static_cast<int32_t>(png_get_image_width(png, info));
  height = static_cast<int32_t>(png_get_image_height(png, info));
  rgba.assign(static_cast<size_t>(width) * height * 4, 0);
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = rgba.data() + static_cast<size_t>(y) * width * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}

uint32_t PixelAt(const std::vector<uint8_t>& rgba, int32_t width, int32_t x, int32_t y) {
  const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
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
      const bool clear = expected[i + 3] == 0 && rgba[i + 3] == 0;
      bool same = true;
      for (size_t k = 0; k < 4; ++k) same &= std::abs(int{rgba[i + k]} - int{expected[i + k]}) <= tolerance;
      if (!clear && !same && diffs++ == 0) first = i / 4;
    }
    if (diffs == 0) return true;
    char text[200];
    std::snprintf(text, sizeof text, "%s: %zu pixels differ, first at (%zu, %zu) %08X vs %08X; ", ref.c_str(),
                  diffs, first % width, first / width, PixelAt(rgba, width, first % width, first / width),
                  PixelAt(expected, width, first % width, first / width));
    why += text;
  }
  return false;
}

TTempDir::TTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qvio-XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TTempDir::~TTempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string TTempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  const std::string full = path_ + "/" + name;
  std::ofstream out(full, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return full;
}

}  // namespace iotest
