// qvdump as a user runs it: the PAM it writes, its one line on stderr, its exit codes, and
// the timing mode.
#include <gtest/gtest.h>

#include "tests/support/gif_writer.h"
#include "tests/support/test_support.h"
#include "tests/support/tiff_writer.h"
#include "tests/tools/tool_run.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

using qvtest::TRun;

// Each test runs the built qvdump binary on files in a folder named after the process id, so
// concurrent test processes use different folders.
class QvDump : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("qvdump-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // Stops each test at once when the binary is absent, instead of every case reporting a wrong
    // exit code.
    ASSERT_TRUE(std::filesystem::exists(Tool())) << Tool() << " is not built";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The tool is taken from QV_BUILD_DIR, not searched on PATH.
  static std::string Tool() { return std::string(QV_BUILD_DIR) + "/qvdump"; }

  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // args is one string, handed to RunTool together with dir_.
  TRun Run(const std::string& args) { return qvtest::RunTool(Tool(), args, dir_); }


  std::filesystem::path dir_;
};

// A 2 x 2 top-down 32-bit BMP: red (opaque), green (alpha 0x40); blue, white (opaque).
std::vector<uint8_t> TransparentBmp() {
  std::vector<uint8_t> b = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
                            40, 0, 0, 0, 2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 32, 0,
                            0, 0, 0, 0, 16, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0,
                            0, 0, 0, 0, 0, 0, 0, 0,
                            // pixels: blue, green, red, alpha
                            0, 0, 255, 255, 0, 255, 0, 0x40, 255, 0, 0, 255, 255, 255, 255, 255};
  return b;
}

TEST_F(QvDump, WritesThePictureAsPAM) {
  const std::string file = Write("pic.bmp", TransparentBmp());
  const TRun r = Run(file);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The PAM header declares four 8-bit channels, so 2 x 2 pixels give exactly 16 bytes after it.
  const std::string header = "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  ASSERT_EQ(r.out.size(), header.size() + 16);
  EXPECT_EQ(r.out.substr(0, header.size()), header);
  // The stored blue, green, red, alpha order comes out as red, green, blue, alpha, rows from the
  // top, alpha kept as stored.
  const std::string expected("\xFF\x00\x00\xFF\x00\xFF\x00\x40\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF", 16);
  EXPECT_EQ(r.out.substr(header.size()), expected);
  // stderr holds exactly one summary line.
  EXPECT_EQ(r.err, "width=2 height=2 frames=1 format=BMP\n");

  // A wrong extension is no obstacle: the content decides, as in the window.
  const TRun wrong = Run(Write("pic.png", TransparentBmp()) + " --frame 0");
  // An explicit --frame 0 must give the same bytes as no --frame at all.
  EXPECT_EQ(wrong.exitCode, 0) << wrong.err;
  EXPECT_EQ(wrong.out, r.out);
}

TEST_F(QvDump, PrintsAGifFrameAsTheViewerComposesIt) {
  // Two frames on a 2 x 1 screen: red everywhere, then green over the right pixel.
  qvtest::TGifFile gif;
  gif.width = 2;
  gif.globalTable = {0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 255, 255};
  qvtest::TGifFrame red;
  red.width = 2;
  red.indices = {1, 1};
  red.control = true;
  // Disposal 1 leaves the red frame in place, so frame 1 draws green over red rather than over a
  // cleared screen.
  red.disposal = 1;
  qvtest::TGifFrame green;
  green.left = 1;
  green.indices = {2};
  gif.frames = {red, green};
  const std::string file = Write("anim.gif", gif.Build());
  const std::string header = "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  const std::string redRed("\xFF\x00\x00\xFF\xFF\x00\x00\xFF", 8);
  const std::string redGreen("\xFF\x00\x00\xFF\x00\xFF\x00\xFF", 8);
  // Frame 7 is past the last of two frames, yet the expected picture is the last frame's; a TIFF
  // frame past the end fails instead.
  const std::pair<const char*, std::string> cases[] = {{"0", redRed}, {"1", redGreen}, {"7", redGreen}};
  for (const auto& [frame, pixels] : cases) {
    const TRun r = Run(std::string("--frame ") + frame + " " + file);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, header + pixels) << "frame " << frame;
    EXPECT_EQ(r.err, "width=2 height=1 frames=2 format=GIF\n");
  }
}

TEST_F(QvDump, UnreadableFilesGiveOneLineAndExitCodeOne) {
  std::vector<uint8_t> bad = TransparentBmp();
  bad[28] = 0x30;  // 48 bits per pixel
  // A missing file with a known and an unknown extension, content no reader takes, an empty file,
  // a refused BMP header, and a folder.
  const std::string cases[] = {
      (dir_ / "missing.bmp").string(),
      (dir_ / "missing.xyz").string(),
      Write("junk.bin", std::vector<uint8_t>(100, 0x55)),
      Write("empty.bmp", {}),
      Write("bad.bmp", bad),
      dir_.string(),  // a folder
  };
  for (const std::string& file : cases) {
    const TRun r = Run(file);
    EXPECT_EQ(r.exitCode, 1) << file;
    EXPECT_TRUE(r.out.empty()) << file;
    ASSERT_FALSE(r.err.empty()) << file;
    // The only newline is the last character, so the message is exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << file << ": " << r.err;
  }
  // For a missing file the message contains the open failure followed by a quoted name.
  EXPECT_NE(Run((dir_ / "missing.bmp").string()).err.find("Cannot open file \""), std::string::npos);
}

TEST_F(QvDump, UsageErrorsExitWithTwo) {
  const std::string file = Write("pic.bmp", TransparentBmp());
  // No file, two files, --frame without a number, a negative or oversized frame, a zero or missing
  // bench count, and an unknown option.
  const std::string cases[] = {
      "",
      file + " " + file,
      "--frame " + file,
      "--frame -1 " + file,
      "--frame 99999999999 " + file,
      "--bench 0 " + file,
      "--bench " + file,
      "--colour " + file,
  };
  for (const std::string& args : cases) {
    const TRun r = Run(args);
    EXPECT_EQ(r.exitCode, 2) << args;
    // Only stdout is checked here; nothing is required of stderr.
    EXPECT_TRUE(r.out.empty()) << args;
  }
}

// Pages of a TIFF file: each --frame is its own picture; past the last the load fails.
TEST_F(QvDump, FramesOfAMultiPageTiff) {
  tifftest::TFile tiff;
  for (int page = 0; page < 3; ++page) {
    tifftest::Bytes rows;
    // Each page scales i by its page number, wrapping at 256, so the three pages differ.
    for (int i = 0; i < 256; ++i) rows.push_back(static_cast<uint8_t>(i * (page + 1)));
    // One 8-bit sample, BlackIsZero (1), no compression (1), a single strip.
    tiff.pages.push_back(tifftest::Page(16, 16, 1, 8, 1, 1, {rows}));
  }
  const std::string file = Write("pages.tif", tiff.Build());
  std::vector<std::string> pictures;
  for (int frame = 0; frame < 3; ++frame) {
    const TRun r = Run("--frame " + std::to_string(frame) + " " + file);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "width=16 height=16 frames=3 format=TIFF\n");
    // Each frame is compared with every earlier one, so returning the same page for each frame
    // fails.
    for (const std::string& earlier : pictures) EXPECT_NE(r.out, earlier) << "frame " << frame;
    pictures.push_back(r.out);
  }
  const TRun past = Run("--frame 3 " + file);
  EXPECT_EQ(past.exitCode, 1);
  EXPECT_TRUE(past.out.empty());
  // Asking for a page past the last fails the load with exit code 1.
  EXPECT_NE(past.err.find("image 3 does not exist"), std::string::npos) << past.err;
}

TEST_F(QvDump, BenchModePrintsOnlyTheTimes) {
  const std::string file = Write("pic.bmp", TransparentBmp());
  const TRun r = Run("--bench 3 " + file);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.empty());
  // Bench mode writes nothing to stdout and one line of three decimal timings to stderr.
  EXPECT_TRUE(std::regex_match(r.err, std::regex("median_ms=[0-9]+\\.[0-9]+ min_ms=[0-9]+\\.[0-9]+ min_cpu_ms=[0-9]+\\.[0-9]+\n"))) << r.err;
  // A missing file in bench mode still exits with 1.
  const TRun bad = Run("--bench 3 " + (dir_ / "missing.bmp").string());
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_TRUE(bad.out.empty());
}

}  // namespace
