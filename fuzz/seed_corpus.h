// Seed corpora of the fuzz targets: the table (fuzz/seed_corpora.tsv) that maps a target to
// folders of the conformance suites and file name patterns, and the seeds its rows give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using TSeedBytes = std::vector<uint8_t>;

// One row of the table.
struct TSeedRule {
  std::string target, form;
  std::vector<TSeedBytes> prefixes;  // one seed per prefix; a single empty one for none
  std::vector<std::string> folders, patterns;
};

// The rows for `target`; throws std::runtime_error when the table cannot be read or a row is
// malformed.
std::vector<TSeedRule> QVSeedRules(const std::string& tablePath, const std::string& target);

// A form turns the bytes of one conformance file into seeds (none when the file does not suit
// it). "file" (the bytes as they are) and "raw" (the image as a raw bitmap record) are always
// there; others register themselves from the file that builds them.
using TSeedForm = std::function<std::vector<TSeedBytes>(const TSeedBytes& file)>;
bool QVRegisterSeedForm(const std::string& name, TSeedForm form);

// Calls `take` with a name and the bytes of every seed the rules give from the files under
// `root`, in a fixed order. Returns how many files matched; throws std::runtime_error when a
// rule names a form that is not linked in or a folder of a rule has no matching file.
using TSeedTaker = std::function<void(const std::string& name, const TSeedBytes& bytes)>;
size_t QVForEachSeed(const std::vector<TSeedRule>& rules, const std::string& root,
                     const TSeedTaker& take);

// Whether a file name matches a pattern of * and ?, ignoring case.
bool QVSeedNameMatches(const std::string& pattern, const std::string& name);
