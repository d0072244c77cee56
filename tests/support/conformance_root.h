// Where the public conformance suites are, and whether a suite folder can be trusted. The
// suites live outside the repository: in the folder named by the environment variable
// QV_CONFORMANCE_DIR, else in ../shared/conformance beside the checkout. Shared by the test
// programs and the fuzz seed replays, so it knows nothing of the test framework.
#pragma once

#include <string>

namespace qvtest {

inline constexpr char kConformanceVariable[] = "QV_CONFORMANCE_DIR";
// Every "not run" message starts with this; ./test counts them for its last line.
inline constexpr char kSuitesNotFound[] = "conformance suites not found";

enum class TSuiteState {
  kReady,    // the folder and every file the manifest lists under it are there
  kMissing,  // no suites at all: the test is not run (it fails when CI is set)
  kBroken,   // a folder that is there but empty or half copied, or one named but absent
};

struct TSuiteCheck {
  TSuiteState state = TSuiteState::kReady;
  std::string message;  // empty when ready
};

// The suites' folder: $QV_CONFORMANCE_DIR when set, else the one chosen at configuration.
std::string ConformanceRoot();
std::string ConformancePath(const std::string& relative);
// Whether QV_CONFORMANCE_DIR names the folder (then its absence is a mistake, not a checkout
// without suites).
bool ConformanceRootIsNamed();

// Whether the environment says this is a CI run (CI set to anything but "", "0", "false").
bool IsCIRun();

// Checks `folder` (relative to the root, "" or "." for the whole corpus) against the root's
// manifest.tsv. `named` says the root was asked for by name, so that its absence is a
// mistake rather than a checkout without suites.
TSuiteCheck CheckSuiteAt(const std::string& root, const std::string& folder, bool named);
// The same under ConformanceRoot(), remembered per folder.
TSuiteCheck CheckSuite(const std::string& folder);

}  // namespace qvtest
