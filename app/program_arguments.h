// The program's command line: `quorvex [FILE]`, `quorvex --help`.
#pragma once

#include <string>
#include <vector>

struct TProgramArguments {
  bool showHelp = false;
  // The image (or layers file) to open at start-up; empty for none.
  std::string fileName;
  // Why the command line was not understood; empty when it was.
  std::string error;
};

TProgramArguments ParseProgramArguments(const std::vector<std::string>& arguments);
std::string ProgramUsage();
