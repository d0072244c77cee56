// Helpers of the I/O tests: a builder of BMP files byte by byte, a reference PNG loader,
// the RGBA form of a loaded bitmap, and a temporary folder for files under test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster/bitmap.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/test_support.h"

namespace iotest {

// The BMP builder of every test program.
using qvtest::Put16;
using qvtest::Put32;
using qvtest::Rows24;
using qvtest::TBmpSpec;

// Loads a PNG as 8-bit RGBA; false when it cannot.
bool LoadPngRGBA(const std::string& path, int32_t& width, int32_t& height, std::vector<uint8_t>& rgba);

// Whether rgba (width x height) equals one of the reference PNGs (conformance paths) within
// tolerance per channel; otherwise why receives a description of each miss.
bool MatchesAReference(const std::vector<uint8_t>& rgba, int32_t width, int32_t height,
                       const std::vector<std::string>& references, int tolerance, std::string& why);

// The pixel at (x, y) of an RGBA buffer as 0xAARRGGBB.
uint32_t PixelAt(const std::vector<uint8_t>& rgba, int32_t width, int32_t x, int32_t y);

// A fresh folder of its own under the system's temporary folder.
using qvtest::TTempDir;

}  // namespace iotest
