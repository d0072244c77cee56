// The program's command line, parsed and as the program answers it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_arguments.h"

namespace {

// Each case lists the arguments and the help flag, file name and error the parser must give back;
// an empty error means the parse succeeded. "-h" still keeps the file after it, "--" makes a
// leading-dash name a file, a lone "-" is a file, and a second file is an error that keeps the
// first.
TEST(CommandLine, ArgumentsAreParsed) {
  struct Case {
    std::vector<std::string> arguments;
    bool help;
    std::string file;
    std::string error;
  } cases[] = {
      {{}, false, "", ""},
      {{"photo.jpg"}, false, "photo.jpg", ""},
      {{"a picture with spaces.png"}, false, "a picture with spaces.png", ""},
      {{"--help"}, true, "", ""},
      {{"-h", "photo.jpg"}, true, "photo.jpg", ""},
      {{"--", "-dash.jpg"}, false, "-dash.jpg", ""},
      {{"-"}, false, "-", ""},
      {{"--zoom=2"}, false, "", "unknown option \"--zoom=2\""},
      {{"a.jpg", "b.jpg"}, false, "a.jpg", "only one file can be opened at a time"},
  };
  for (const Case& c : cases) {
    const TProgramArguments parsed = ParseProgramArguments(c.arguments);
    // A failing case is labelled by its first argument, or "(none)" for the empty list.
    const std::string label = c.arguments.empty() ? "(none)" : c.arguments.front();
    EXPECT_EQ(parsed.showHelp, c.help) << label;
    EXPECT_EQ(parsed.fileName, c.file) << label;
    EXPECT_EQ(parsed.error, c.error) << label;
  }
}

struct Outcome {
  int code;
  std::string out, err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The program itself, without a display: help and usage errors must not need one.
Outcome RunProgram(const std::string& arguments) {
  // The process id in the names keeps test runs that overlap from writing to the same output
  // files.
  const std::string base =
      std::string(QV_BUILD_DIR) + "/command_line_test." + std::to_string(getpid());
  // env -u drops the display variables, so the program starts as on a machine without a display;
  // stdin is /dev/null and both outputs go to files that are read back and then removed.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                              std::string(QV_BUILD_DIR) + "/quorvex " + arguments +
                              " </dev/null >" + base + ".out 2>" + base + ".err";
  const int status = std::system(command.c_str());
  // A run ended by a signal has no exit code and yields -1.
  Outcome o{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(base + ".out"),
            Slurp(base + ".err")};
  std::remove((base + ".out").c_str());
  std::remove((base + ".err").c_str());
  return o;
}

TEST(CommandLine, HelpIsPrintedWithoutADisplay) {
  const Outcome o = RunProgram("--help");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, ProgramUsage());
  // rfind at position 0 checks that the usage text begins with this line.
  EXPECT_EQ(o.out.rfind("usage: quorvex [FILE]\n", 0), 0u);
  EXPECT_EQ(o.err, "");
}

TEST(CommandLine, AnUnknownOptionIsAUsageError) {
  const Outcome o = RunProgram("--frobnicate");
  // Exit code 2 marks a usage error; stderr holds the program name, the message and then the whole
  // usage text.
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "quorvex: unknown option \"--frobnicate\"\n" + ProgramUsage());
}

}  // namespace
