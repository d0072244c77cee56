// Feeds inputs to one fuzz target's LLVMFuzzerTestOneInput without libFuzzer, so that any
// compiler builds it and the tests replay every seed once, under the sanitizers in that build.
//   fuzz_replay_<target>                      every seed the seed table gives the target
//   fuzz_replay_<target> FILE|FOLDER ...      the given inputs (a finding, a corpus)
//   fuzz_replay_<target> --write-corpus DIR   writes the seeds into DIR, for libFuzzer
// --root DIR reads the conformance suites from DIR (else from where the tests find them);
// --max-bytes N leaves out larger seeds. A crash names the input that caused it. Without the
// suites the replay exits with 77, which the tests report as not run (1 when CI is set); a
// suite folder that is empty or half copied, or no seed at all, is a failure, so that a broken
// corpus cannot pass for a clean replay.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "fuzz/seed_corpus.h"
#include "tests/support/conformance_root.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

#if defined(__SANITIZE_ADDRESS__)
#define QV_REPLAY_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_REPLAY_SANITIZED 1
#endif
#endif
#ifdef QV_REPLAY_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace fs = std::filesystem;

namespace {

// The input being run, for the crash report (written with async-signal-safe calls only).
char gCurrent[1024] = "";

void SayCurrent() {
  const char head[] = "fuzz replay: crashed on input ";
  (void)!write(STDERR_FILENO, head, sizeof(head) - 1);
  (void)!write(STDERR_FILENO, gCurrent, std::strlen(gCurrent));
  (void)!write(STDERR_FILENO, "\n", 1);
}

#ifndef QV_REPLAY_SANITIZED
void OnSignal(int signal) {
  SayCurrent();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}
#endif

void ReportCrashes() {
#ifdef QV_REPLAY_SANITIZED
  // The sanitizers catch faults themselves and call this before they end the program.
  __sanitizer_set_death_callback(SayCurrent);
#else
  for (int s : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) std::signal(s, OnSignal);
#endif
}

void Run(const std::string& name, const TSeedBytes& bytes) {
  std::snprintf(gCurrent, sizeof(gCurrent), "%s", name.c_str());
  // A copy of exactly the input's size, so that a read past its end is caught.
  std::vector<uint8_t> copy(bytes);
  try {
    LLVMFuzzerTestOneInput(copy.empty() ? nullptr : copy.data(), copy.size());
  } catch (const std::exception& e) {
    throw std::runtime_error("input " + name + " let an exception out: " + e.what());
  }
}

TSeedBytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return TSeedBytes(std::istreambuf_iterator<char>(in), {});
}

// Writes each seed under a name made from its source path, so that a finding among them can
// be traced back to its conformance file.
class TCorpusWriter {
 public:
  explicit TCorpusWriter(const fs::path& folder) : folder_(folder) {
    fs::create_directories(folder_);
  }
  void operator()(const std::string& name, const TSeedBytes& bytes) {
    std::string file = name;
    for (char& c : file)
      if (c == '/' || c == ':' || c == ' ') c = '_';
    std::ofstream out(folder_ / file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + (folder_ / file).string());
  }

 private:
  fs::path folder_;
};

// The exit code the tests take for "not run".
constexpr int kNotRun = 77;

// Whether every folder the rules read is there: 0 when it is, else the exit code.
int CheckFolders(const std::vector<TSeedRule>& rules, const std::string& root, bool named) {
  for (const TSeedRule& rule : rules)
    for (const std::string& folder : rule.folders) {
      const qvtest::TSuiteCheck check = qvtest::CheckSuiteAt(root, folder, named);
      if (check.state == qvtest::TSuiteState::kReady) continue;
      std::fprintf(stderr, "%s: %s\n", QV_FUZZ_TARGET, check.message.c_str());
      return check.state == qvtest::TSuiteState::kMissing ? kNotRun : 1;
    }
  return 0;
}

int Main(int argc, char** argv) {
  std::string root = qvtest::ConformanceRoot(), corpus;
  bool rootNamed = qvtest::ConformanceRootIsNamed();
  size_t maxBytes = SIZE_MAX;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--root" && hasValue) {
      root = argv[++i];
      rootNamed = true;
    } else if (arg == "--write-corpus" && hasValue) {
      corpus = argv[++i];
    } else if (arg == "--max-bytes" && hasValue) {
      maxBytes = std::stoull(argv[++i]);
    } else if (arg.rfind("--", 0) == 0) {
      throw std::runtime_error("unknown option " + arg);
    } else {
      inputs.push_back(arg);
    }
  }
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  ReportCrashes();

  size_t count = 0;
  if (!inputs.empty()) {
    for (const std::string& input : inputs) {
      std::vector<fs::path> files;
      if (fs::is_directory(input)) {
        for (const auto& entry : fs::recursive_directory_iterator(input))
          if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
      } else {
        files.push_back(input);
      }
      for (const fs::path& file : files) {
        if (!fs::is_regular_file(file)) throw std::runtime_error("no such input: " + file.string());
        Run(file.string(), ReadAll(file));
        ++count;
      }
    }
    std::printf("%s: replayed %zu inputs\n", QV_FUZZ_TARGET, count);
    return 0;
  }

  const std::vector<TSeedRule> rules = QVSeedRules(QV_SEED_TABLE, QV_FUZZ_TARGET);
  if (rules.empty())
    throw std::runtime_error(std::string("the seed table has no row for ") + QV_FUZZ_TARGET);
  if (const int status = CheckFolders(rules, root, rootNamed); status != 0) {
    // A fuzz build without the suites still builds: its targets start from no seeds.
    if (status != kNotRun || corpus.empty()) return status;
    fs::create_directories(corpus);
    return 0;
  }
  // Every seed is made before the first runs, so that no setting a run leaves behind (the
  // readers' limits and checks) changes the seeds.
  std::vector<std::pair<std::string, TSeedBytes>> seeds;
  size_t skipped = 0;
  const size_t files =
      QVForEachSeed(rules, root, [&](const std::string& name, const TSeedBytes& bytes) {
        if (bytes.size() > maxBytes)
          ++skipped;
        else
          seeds.emplace_back(name, bytes);
      });
  if (!corpus.empty()) {
    TCorpusWriter writer(corpus);
    for (const auto& [name, bytes] : seeds) writer(name, bytes);
  } else {
    for (const auto& [name, bytes] : seeds) Run(name, bytes);
  }
  count = seeds.size();
  std::printf("%s: %s %zu seeds from %zu files under %s (%zu larger than the limit left out)\n",
              QV_FUZZ_TARGET, corpus.empty() ? "replayed" : "wrote", count, files, root.c_str(),
              skipped);
  if (count == 0) {
    std::fprintf(stderr, "%s: no seeds: is the conformance folder %s there?\n", QV_FUZZ_TARGET,
                 root.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", QV_FUZZ_TARGET, e.what());
    return 1;
  }
}
