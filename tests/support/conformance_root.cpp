/*
 * Finds the conformance corpus (the folder named by the environment variable, else the one fixed
 * at configuration) and checks a suite folder against the root's manifest.tsv, returning a state
 * and a message that says what to do. CheckSuiteAt tests in a fixed order: root not a folder
 * (broken when named or on CI, else missing), no manifest, nothing listed, listed folder absent,
 * listed files absent. CheckSuite keeps each folder's result in a map under a mutex, so the file
 * system is checked once per folder per process.
 */
#include "tests/support/conformance_root.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace qvtest {

namespace {

// Manifest paths are written from the folder that holds the corpus.
constexpr char kManifestPrefix[] = "shared/conformance/";

std::string Variable() {
  const char* value = std::getenv(kConformanceVariable);
  return value != nullptr ? value : "";
}

std::string WhereTheSuitesGo() {
  return "put the suites in " + std::string(QV_CONFORMANCE_DIR) + " or name their folder in " +
         kConformanceVariable;
}

// The files the manifest lists under `folder`; false when there is no readable manifest.
bool ListedFiles(const std::string& root, const std::string& folder,
                 std::vector<std::string>& files) {
  std::ifstream in(fs::path(root) / "manifest.tsv");
  if (!in) return false;
  // Folder "jpeg" gives "shared/conformance/jpeg/"; an empty folder keeps just
  // "shared/conformance/", so every manifest entry matches.
  const std::string prefix = kManifestPrefix + (folder.empty() ? "" : folder + "/");
  std::string line;
  while (std::getline(in, line)) {
    // The path is the text before the first tab; a line with no tab is taken whole, since find
    // returns npos.
    const std::string path = line.substr(0, line.find('\t'));
    // rfind at position 0 is a starts-with test; the kept path drops the manifest prefix (sizeof
    // counts the terminator), so "shared/conformance/jpeg/a.jpg" becomes "jpeg/a.jpg", relative to
    // the root.
    if (path.rfind(prefix, 0) == 0) files.push_back(path.substr(sizeof kManifestPrefix - 1));
  }
  return true;
}

}  // namespace

std::string ConformanceRoot() {
  const std::string named = Variable();
  return named.empty() ? QV_CONFORMANCE_DIR : named;
}

std::string ConformancePath(const std::string& relative) {
  return ConformanceRoot() + "/" + relative;
}

bool ConformanceRootIsNamed() {
  return !Variable().empty();
}

bool IsCIRun() {
  const char* value = std::getenv("CI");
  if (value == nullptr) return false;
  const std::string ci = value;
  return !ci.empty() && ci != "0" && ci != "false";
}

TSuiteCheck CheckSuiteAt(const std::string& root, const std::string& folderName, bool named) {
  // Trailing slashes and dots are stripped, so "." becomes "" (the whole corpus) and "jpeg/"
  // becomes "jpeg".
  std::string folder = folderName;
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '.')) folder.pop_back();
  // Passing ec keeps the queries from throwing; a failed query counts as "not there".
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    if (named)
      return {TSuiteState::kBroken,
              root + " was named as the conformance folder but is not a folder"};
    if (IsCIRun())
      return {TSuiteState::kBroken, "no conformance suites in " + root +
                                        ", and CI is set: a CI run must read every suite (" +
                                        WhereTheSuitesGo() + ")"};
    // The message begins with kSuitesNotFound so that counted "not run" lines can be found.
    return {TSuiteState::kMissing, std::string(kSuitesNotFound) + " in " + root +
                                       ": this test did not run (" + WhereTheSuitesGo() + ")"};
  }
  std::vector<std::string> files;
  if (!ListedFiles(root, folder, files))
    return {TSuiteState::kBroken,
            "the conformance folder " + root + " has no manifest.tsv: it is empty or half copied"};
  const std::string where = folder.empty() ? root : root + "/" + folder;
  if (files.empty())
    return {TSuiteState::kBroken, "the manifest of " + root + " lists nothing under " + where};
  if (!fs::is_directory(where, ec))
    return {TSuiteState::kBroken,
            where + " is missing: the conformance folder " + root + " is half copied"};
  size_t missing = 0;
  std::string first;
  for (const std::string& file : files)
    if (!fs::is_regular_file(fs::path(root) / file, ec) && missing++ == 0) first = file;
  if (missing > 0)
    return {TSuiteState::kBroken,
            "the conformance folder " + where + " is half copied: " + std::to_string(missing) +
                " of the " + std::to_string(files.size()) +
                " files its manifest lists are missing, " + first + " the first"};
  return {};
}

TSuiteCheck CheckSuite(const std::string& folder) {
  static std::mutex lock;
  static std::map<std::string, TSuiteCheck> known;
  const std::lock_guard<std::mutex> hold(lock);
  const auto found = known.find(folder);
  if (found != known.end()) return found->second;
  // The root and whether it is named are read from the environment only on a folder's first check;
  // later calls return the stored copy.
  return known[folder] = CheckSuiteAt(ConformanceRoot(), folder, ConformanceRootIsNamed());
}

}  // namespace qvtest
