#include "tests/support/test_support.h"

#include <fstream>
#include <iterator>

namespace qvtest {

std::string ConformancePath(const std::string& relative) {
  return std::string(QV_CONFORMANCE_DIR) + "/" + relative;
}

std::string FixturePath(const std::string& relative) {
  return std::string(QV_FIXTURES_DIR) + "/" + relative;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qvtest
