// Without a display the program says so in one line and exits with 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Outcome {
  int code;
  std::string err;
};

// The program runs with the display variables removed and any given assignments added; only stderr
// is kept, in a file in the build directory.
Outcome RunViewer(const std::string& environment) {
  const std::string errFile = std::string(QV_BUILD_DIR) + "/no_display_test.err";
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + environment + " " +
                              QV_BUILD_DIR + "/quorvex </dev/null >/dev/null 2>" + errFile;
  const int status = std::system(command.c_str());
  std::ifstream in(errFile);
  std::stringstream text;
  text << in.rdbuf();
  // -1 stands for a run that was ended by a signal.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

// Only newline characters are counted, so a one-line message that ends in a newline counts 1.
int Lines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

TEST(NoDisplay, OneClearLineAndExitCodeOne) {
  // The empty environment leaves no display at all, while DISPLAY=:187 names one that cannot be
  // opened and is quoted in the message.
  struct Case { const char* environment; const char* says; } cases[] = {
      {"", "no display found"},
      {"DISPLAY=:187", "cannot open the display \":187\""},
  };
  for (const Case& k : cases) {
    const Outcome o = RunViewer(k.environment);
    EXPECT_EQ(o.code, 1) << k.environment;
    EXPECT_EQ(Lines(o.err), 1) << o.err;
    EXPECT_NE(o.err.find("quorvex: "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(k.says), std::string::npos) << o.err;
  }
}

}  // namespace
