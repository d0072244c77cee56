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

// A fresh folder of its own under the system's temporary folder (so that checkouts testing
// at the same time never share one), removed with the object.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return path_; }
  // Writes bytes to a file of the folder and returns its full name.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

 private:
  std::string path_;
};

}  // namespace qvtest
