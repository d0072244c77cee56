// Helpers shared by the test programs: where fixtures live, and small image builders.
#pragma once

#include <string>
#include <vector>

#include "raster/bitmap.h"

namespace qvtest {

// ../shared/conformance beside the checkout.
std::string ConformancePath(const std::string& relative);
// tests/fixtures in the source tree.
std::string FixturePath(const std::string& relative);
// Whole file as bytes (empty when it cannot be read).
std::vector<uint8_t> ReadFileBytes(const std::string& path);

}  // namespace qvtest
