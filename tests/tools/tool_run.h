// Runs one of the command-line tools the way a user's shell does and captures what it says.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qvtest {

struct TRun {
  int exitCode = -1;
  std::string out, err;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `tool` with `args` (already quoted for the shell); stdout and stderr pass through files in
// `workDir`. A tool killed by a signal reports 128 + the signal, as shells do.
inline TRun RunTool(const std::string& tool, const std::string& args,
                    const std::filesystem::path& workDir) {
  const std::string out = (workDir / "stdout").string(), err = (workDir / "stderr").string();
  const int status = std::system((tool + " " + args + " >" + out + " 2>" + err).c_str());
  TRun r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

}  // namespace qvtest
