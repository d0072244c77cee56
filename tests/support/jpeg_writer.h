// A smooth JPEG picture for tests, written a row at a time so that the test never holds it
// whole; optionally with an EXIF block that carries an orientation. Header-only: the test
// programs that use it link libjpeg themselves.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace qvtest {

// The APP1 payload of an EXIF block holding only an orientation (1 to 8), little-endian.
inline std::vector<uint8_t> ExifOrientationBlock(int orientation) {
  return {'E', 'x', 'i', 'f', 0, 0,                  // the EXIF signature
          'I', 'I', 42, 0, 8, 0, 0, 0,               // TIFF header, first directory at 8
          1, 0,                                      // one entry
          0x12, 0x01, 3, 0, 1, 0, 0, 0,              // Orientation, SHORT, one value
          static_cast<uint8_t>(orientation), 0, 0, 0,
          0, 0, 0, 0};                               // no next directory
}

// Returns false when the file cannot be created. orientation 0 writes no EXIF block.
inline bool WriteJpeg(const std::string& path, int width, int height, int orientation = 0) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  jpeg_compress_struct c{};
  jpeg_error_mgr error{};
  c.err = jpeg_std_error(&error);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, file);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 80, TRUE);
  jpeg_start_compress(&c, TRUE);
  if (orientation != 0) {
    const std::vector<uint8_t> exif = ExifOrientationBlock(orientation);
    jpeg_write_marker(&c, JPEG_APP0 + 1, exif.data(), static_cast<unsigned int>(exif.size()));
  }
  std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<JSAMPLE>(x * 255 / width);
      row[3 * x + 1] = static_cast<JSAMPLE>(y * 255 / height);
      row[3 * x + 2] = static_cast<JSAMPLE>((x + y) / 64);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(file) == 0;
}

}  // namespace qvtest
