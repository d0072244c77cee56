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
// `workDir`. The tools run as from cron or CI: no desktop session (XDG_RUNTIME_DIR unset),
// no display and no toolkit platform chosen for them. A tool killed by a signal reports
// 128 + the signal, as shells do.
inline TRun RunTool(const std::string& tool, const std::string& args,
                    const std::filesystem::path& workDir) {
  const std::string out = (workDir / "stdout").string(), err = (workDir / "stderr").string();
  const std::string bare = "env -u XDG_RUNTIME_DIR -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
  const int status = std::system((bare + tool + " " + args + " >" + out + " 2>" + err).c_str());
  TRun r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

}  // namespace qvtest
