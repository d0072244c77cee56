// Helpers shared by the test programs: where fixtures live, and small image builders.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/bitmap.h"
#include "tests/support/conformance_root.h"

// The first line of every test that reads a conformance suite (`folder` relative to the
// suites' root, e.g. "png/pngsuite"; one line per suite it reads). Without the suites the test
// is skipped, or fails when CI is set; a suite folder that is empty or half copied fails it
// with a message that names the folder.
#define QV_REQUIRE_SUITE(folder)                                                              \
  do {                                                                                        \
    const ::qvtest::TSuiteCheck qvSuiteCheck = ::qvtest::CheckSuite(folder);                  \
    if (qvSuiteCheck.state == ::qvtest::TSuiteState::kMissing)                                \
      GTEST_SKIP() << qvSuiteCheck.message;                                                   \
    if (qvSuiteCheck.state == ::qvtest::TSuiteState::kBroken) FAIL() << qvSuiteCheck.message; \
  } while (false)

namespace qvtest {

// A file of the suites as bytes; throws std::runtime_error naming it when it cannot be read,
// so that a missing file never passes for an empty one.
std::vector<uint8_t> ReadSuiteFile(const std::string& relative);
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
