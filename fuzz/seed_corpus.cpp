/*
 * Collects fuzz seeds from a tab-separated table. QVSeedRules keeps one target's rows as rules.
 * QVForEachSeed walks each rule's folders for files whose names match its patterns, runs each file
 * through the named form and hands every prefix-plus-seed to the caller. Forms live in a shared
 * registry that starts with "file" (the bytes unchanged) and grows through QVRegisterSeedForm, so
 * every form a rule names must be registered before QVForEachSeed runs.
 */
#include "fuzz/seed_corpus.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Empty pieces are dropped, so runs of separators collapse: "a  b" split on ' ' gives {"a","b"},
// and an empty text gives nothing.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// Each pair of hex digits becomes one byte, so "ff0A" gives {0xFF, 0x0A}. An odd length or a
// non-hex character throws, naming the table line.
TSeedBytes Hex(const std::string& text, const std::string& where) {
  if (text.size() % 2 != 0 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    throw std::runtime_error(where + ": \"" + text + "\" is not a hex prefix");
  TSeedBytes bytes;
  for (size_t i = 0; i < text.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The function-local static is built on first call, so registrations from other files' static
// initializers find it constructed whatever their order.
std::map<std::string, TSeedForm>& Forms() {
  static std::map<std::string, TSeedForm> forms = {
      {"file", [](const TSeedBytes& file) { return std::vector<TSeedBytes>{file}; }}};
  return forms;
}

TSeedBytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return TSeedBytes(std::istreambuf_iterator<char>(in), {});
}

// The files under `root`/`folder` whose names match a pattern, sorted by path.
std::vector<fs::path> Matching(const fs::path& root, const std::string& folder,
                               const std::vector<std::string>& patterns) {
  std::vector<fs::path> found;
  // A folder of "." means the root itself.
  const fs::path base = folder == "." ? root : root / folder;
  std::error_code ec;
  if (!fs::is_directory(base, ec)) return found;
  // The error_code overloads end the walk quietly on a filesystem error instead of throwing.
  for (fs::recursive_directory_iterator it(base, ec), end; it != end && !ec; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    if (std::any_of(patterns.begin(), patterns.end(),
                    [&](const std::string& p) { return QVSeedNameMatches(p, name); }))
      found.push_back(it->path());
  }
  // Sorting makes the order, and so the seed names, independent of how the directory is listed.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

bool QVRegisterSeedForm(const std::string& name, TSeedForm form) {
  // A second registration under the same name replaces the first.
  Forms()[name] = std::move(form);
  return true;
}

bool QVSeedNameMatches(const std::string& pattern, const std::string& name) {
  // Classic backtracking over the last star.
  size_t p = 0, n = 0, star = std::string::npos, mark = 0;
  auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  };
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || (pattern[p] != '*' && same(pattern[p], name[n])))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<TSeedRule> QVSeedRules(const std::string& tablePath, const std::string& target) {
  std::ifstream in(tablePath);
  if (!in) throw std::runtime_error("cannot read the seed table " + tablePath);
  std::vector<TSeedRule> rules;
  std::string line;
  // Blank and '#' lines are counted too, so the number in error messages is the real file line.
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    const std::string where = tablePath + ":" + std::to_string(number);
    const std::vector<std::string> cells = Split(line, '\t');
    // Because Split drops empty pieces, an empty cell lowers the count and fails here.
    if (cells.size() != 5) throw std::runtime_error(where + ": a row has five tab-separated cells");
    // Rows for other targets are still checked for five cells before being skipped.
    if (cells[0] != target) continue;
    TSeedRule rule;
    rule.target = cells[0];
    rule.form = cells[1];
    // "-" stores one empty prefix, so each seed is passed once unchanged.
    if (cells[2] == "-")
      rule.prefixes.emplace_back();
    else
      for (const std::string& hex : Split(cells[2], ',')) rule.prefixes.push_back(Hex(hex, where));
    rule.folders = Split(cells[3], ' ');
    rule.patterns = Split(cells[4], ' ');
    if (rule.prefixes.empty() || rule.folders.empty() || rule.patterns.empty())
      throw std::runtime_error(where + ": prefix, folders and patterns cannot be empty");
    rules.push_back(std::move(rule));
  }
  return rules;
}

size_t QVForEachSeed(const std::vector<TSeedRule>& rules, const std::string& root,
                     const TSeedTaker& take) {
  size_t files = 0;
  for (const TSeedRule& rule : rules) {
    const auto form = Forms().find(rule.form);
    if (form == Forms().end())
      throw std::runtime_error("the seed form \"" + rule.form + "\" of target " + rule.target +
                               " is not built in");
    for (const std::string& folder : rule.folders) {
      const std::vector<fs::path> found = Matching(root, folder, rule.patterns);
      // A folder renamed or mistyped would otherwise leave its seeds out unnoticed.
      if (found.empty())
        throw std::runtime_error("no file under " + (fs::path(root) / folder).string() +
                                 " matches the patterns of target " + rule.target);
      for (const fs::path& path : found) {
        // Counts matched files, even those whose form yields no seeds.
        ++files;
        const std::string name = fs::relative(path, root).generic_string() + ":" + rule.form;
        const std::vector<TSeedBytes> seeds = form->second(ReadAll(path));
        for (size_t s = 0; s < seeds.size(); ++s)
          for (size_t k = 0; k < rule.prefixes.size(); ++k) {
            TSeedBytes bytes = rule.prefixes[k];
            bytes.insert(bytes.end(), seeds[s].begin(), seeds[s].end());
            // Each name has the form path:form:seed:prefix, so "a/b.tif:file:0:1" is the first
            // seed with the second prefix.
            take(name + ":" + std::to_string(s) + ":" + std::to_string(k), bytes);
          }
      }
    }
  }
  return files;
}
