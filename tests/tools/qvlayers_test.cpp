// qvlayers and qvdump --layers as a user runs them: a stack built from ordinary images reads
// back with every field asked for, each layer's bitmap is the image it came from, and bad
// arguments or files give one message and the documented exit code.
#include <gtest/gtest.h>

#include "tests/tools/tool_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/bmp_writer.h"
#include "tests/support/test_support.h"

namespace {

using qvtest::TRun;

class QvLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("qvlayers-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    for (const char* tool : {"qvlayers", "qvdump"})
      ASSERT_TRUE(std::filesystem::exists(Tool(tool))) << Tool(tool) << " is not built";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static std::string Tool(const std::string& name) { return std::string(QV_BUILD_DIR) + "/" + name; }
  // A picture of our own, 127 x 64, in the folder: "rgb24.bmp", "rgba32.bmp" (with alpha) or
  // "pal8.bmp".
  std::string Bmp(const std::string& name) {
    const qvtest::TPictureKind kind = name == "pal8.bmp"     ? qvtest::TPictureKind::kPalette8
                                      : name == "rgba32.bmp" ? qvtest::TPictureKind::kRgba32
                                                             : qvtest::TPictureKind::kRgb24;
    return qvtest::WritePictureBmp(Path(name), kind);
  }
  std::string Path(const std::string& name) { return (dir_ / name).string(); }

  TRun Run(const std::string& tool, const std::string& args) {
    return qvtest::RunTool(Tool(tool), args, dir_);
  }

  std::filesystem::path dir_;
};

TEST_F(QvLayers, StackReadsBackAsBuilt) {
  const std::string lyr = Path("stack.lyr");
  const TRun made = Run("qvlayers", "'" + lyr + "' '" + Bmp("rgb24.bmp") + "' '" + Bmp("rgba32.bmp") +
                                        "@10,-20,rot=12.5,selected,opacity=0.25' '" + Bmp("pal8.bmp") +
                                        "@-5,7,locked'");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_TRUE(made.out.empty());

  const TRun listed = Run("qvdump", "--layers '" + lyr + "'");
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(listed.out,
            "layer=0 width=127 height=64 bitmap=127x64 posx=0 posy=0 rotate=0 centerx=0.5 centery=0.5 visible=1 "
            "locked=1 selected=0 selectable=1 transparency=255 opacity=1 operation=0 format=qv24RGB alpha=0\n"
            "layer=1 width=127 height=64 bitmap=127x64 posx=10 posy=-20 rotate=12.5 centerx=0.5 centery=0.5 "
            "visible=1 locked=0 selected=1 selectable=1 transparency=255 opacity=0.25 operation=0 format=qv24RGB "
            "alpha=1\n"
            "layer=2 width=127 height=64 bitmap=127x64 posx=-5 posy=7 rotate=0 centerx=0.5 centery=0.5 visible=1 "
            "locked=1 selected=0 selectable=1 transparency=255 opacity=1 operation=0 format=qv24RGB alpha=0\n");

  // Each layer's bitmap is the image it was made from, alpha included.
  const struct {
    int layer;
    std::string image;
  } sources[] = {{0, Bmp("rgb24.bmp")}, {1, Bmp("rgba32.bmp")}, {2, Bmp("pal8.bmp")}};
  for (const auto& s : sources) {
    const TRun direct = Run("qvdump", "'" + s.image + "'");
    const TRun stored = Run("qvdump", "--layers --layer " + std::to_string(s.layer) + " '" + lyr + "'");
    ASSERT_EQ(stored.exitCode, 0) << stored.err;
    EXPECT_EQ(stored.out.substr(0, 2), "P7");
    EXPECT_TRUE(stored.out == direct.out) << "layer " << s.layer;
  }
}

TEST_F(QvLayers, BadInputGivesOneMessage) {
  const std::string base = "'" + Bmp("rgb24.bmp") + "'";
  const struct {
    std::string tool, args;
    int exitCode;
    std::string message;  // part of the last line on stderr
  } cases[] = {
      {"qvlayers", Path("a.lyr"), 2, "usage: qvlayers"},
      {"qvlayers", Path("a.lyr") + " " + base + " nolayer.bmp", 2, "cannot read the layer"},
      {"qvlayers", Path("a.lyr") + " " + base + " x.bmp@1,2,spin", 2, "cannot read the layer"},
      {"qvlayers", Path("a.lyr") + " " + base + " x.bmp@1,2,rot=nan", 2, "cannot read the layer"},
      {"qvlayers", Path("a.lyr") + " " + Path("missing.bmp"), 1, "Cannot open file"},
      {"qvlayers", Path("a.lyr") + " " + base + " '" + Path("missing.bmp") + "@0,0'", 1, "Cannot open file"},
      {"qvdump", "--layers " + base, 1, "not a layers file"},
      {"qvdump", "--layers " + Path("missing.lyr"), 1, "Cannot open file"},
      {"qvdump", "--layer 0 " + base, 2, "usage: qvdump"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.args);
    const TRun r = Run(c.tool, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
    // A failure is one line of the tool's own, a usage error the tool's usage text.
    if (c.exitCode == 1) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_EQ(r.err.rfind(c.tool + ": ", 0), 0u) << r.err;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Path("a.lyr"))) << "nothing is written on failure";

  const std::string lyr = Path("one.lyr");
  ASSERT_EQ(Run("qvlayers", lyr + " " + base).exitCode, 0);
  const TRun beyond = Run("qvdump", "--layers --layer 1 " + lyr);
  EXPECT_EQ(beyond.exitCode, 1);
  EXPECT_NE(beyond.err.find("there is no layer 1"), std::string::npos) << beyond.err;
  EXPECT_TRUE(beyond.out.empty());
}

// Run as from cron, in CI or as root (no desktop session, no display), the tools print
// nothing but their own output: no toolkit starts and no toolkit warning reaches stderr.
TEST_F(QvLayers, WithoutADesktopSessionStderrHoldsOnlyTheToolsOwnLine) {
  const std::string lyr = Path("plain.lyr");
  const TRun made = Run("qvlayers", "'" + lyr + "' '" + Bmp("rgb24.bmp") + "' '" + Bmp("pal8.bmp") + "@3,4'");
  EXPECT_EQ(made.exitCode, 0);
  EXPECT_EQ(made.err, "");

  const TRun listed = Run("qvdump", "--layers '" + lyr + "'");
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_EQ(listed.err, "");
  const TRun pixels = Run("qvdump", "--layers --layer 1 '" + lyr + "'");
  EXPECT_EQ(pixels.exitCode, 0);
  EXPECT_EQ(pixels.err, "");

  const TRun notLayers = Run("qvdump", "--layers '" + Bmp("rgb24.bmp") + "'");
  EXPECT_EQ(notLayers.exitCode, 1);
  EXPECT_EQ(notLayers.err, "qvdump: " + Bmp("rgb24.bmp") + ": not a layers file\n");

  const TRun missing = Run("qvlayers", "'" + Path("b.lyr") + "' '" + Path("missing.bmp") + "'");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "qvlayers: Cannot open file \"" + Path("missing.bmp") + "\". No such file or directory\n");
}

}  // namespace
