/*
 * Reads suite and fixture files as bytes and gives each TTempDir object a private temporary
 * folder. ReadSuiteFile throws when its file is absent or unreadable, while ReadFileBytes returns
 * an empty vector, so a caller chooses between failing loudly and carrying on. TTempDir names its
 * folder with mkdtemp and removes the whole tree when destroyed.
 */
#include "tests/support/test_support.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qvtest {

std::vector<uint8_t> ReadSuiteFile(const std::string& relative) {
  const std::string path = ConformancePath(relative);
  std::error_code ec;
  // The error-code overload returns false instead of throwing, so a folder, or a path that cannot
  // be examined, gets the same missing message.
  if (!std::filesystem::is_regular_file(path, ec))
    throw std::runtime_error("the conformance file " + path + " is missing");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the conformance file " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string FixturePath(const std::string& relative) {
  return std::string(QV_FIXTURES_DIR) + "/" + relative;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TTempDir::TTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qvtest-XXXXXX").string();
  // mkdtemp rewrites the six X characters in place, so pattern is passed as writable data and then
  // kept as the path.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a folder like " + pattern);
  path_ = pattern;
}

TTempDir::~TTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TTempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  const std::string full = path_ + "/" + name;
  std::ofstream out(full, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return full;
}

}  // namespace qvtest
