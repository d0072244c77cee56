// The GIF conformance suites as a golden table: every valid file loads and shows, frame by
// frame, the suite's reference pictures; the questionable ones load or fail cleanly.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/io/codec_test_support.h"
#include "tests/io/gif_test_support.h"
#include "tests/io/io_test_util.h"
#include "tests/support/test_support.h"

namespace {

using namespace qvtest;

const std::string kSuite = "gif/pygif-test-suite/";

// The suite's description of one file: "key = value" lines in [sections].
std::map<std::string, std::map<std::string, std::string>> ReadConf(const std::string& relative) {
  std::map<std::string, std::map<std::string, std::string>> conf;
  const std::vector<uint8_t> bytes = ReadSuiteFile(relative);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line, section;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    const size_t eq = line.find(" = ");
    if (eq != std::string::npos) conf[section][line.substr(0, eq)] = line.substr(eq + 3);
  }
  return conf;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) out.push_back(item);
  return out;
}

// A reference picture: a PNG, or raw RGBA of the conf's size.
bool LoadReference(const std::string& name, int width, int height, std::vector<uint8_t>& rgba) {
  const std::string path = ConformancePath(kSuite + name);
  if (name.size() > 4 && name.substr(name.size() - 4) == ".png") {
    int32_t w = 0, h = 0;
    return iotest::LoadPngRGBA(path, w, h, rgba) && w == width && h == height;
  }
  rgba = ReadSuiteFile(kSuite + name);
  return rgba.size() == static_cast<size_t>(width) * height * 4;
}

// The suite shows an animation frame after each image with a delay (images without one are
// drawn together with the next), unless it forces every image to be a frame; the last
// frame ends with the last image.
std::vector<int> FrameImages(const TGifFileInfo& info, size_t frames, bool forceAnimation) {
  std::vector<int> images;
  for (size_t i = 0; i < info.images.size() && images.size() + 1 < frames; ++i)
    if (forceAnimation || info.images[i].delay > 0) images.push_back(static_cast<int>(i));
  images.push_back(static_cast<int>(info.images.size()) - 1);
  return images;
}

// The part of a screen-sized reference that a frame shown on its own covers.
std::vector<uint8_t> Crop(const std::vector<uint8_t>& rgba, int width, int left, int top, int w,
                          int h) {
  std::vector<uint8_t> out;
  for (int y = top; y < top + h; ++y)
    out.insert(out.end(), rgba.begin() + (static_cast<ptrdiff_t>(y) * width + left) * 4,
               rgba.begin() + (static_cast<ptrdiff_t>(y) * width + left + w) * 4);
  return out;
}

// Files whose reference this reader does not show, and why.
const std::map<std::string, std::string> kDeviations = {
    {"max-codes.gif", "its minimum code size is 11; this reader accepts 2 to 9"},
    {"4095-codes.gif",
     "its table fills and it codes on without a clear code, which this reader rejects"},
};

TEST(GifSuite, EveryValidFileShowsTheReferenceFrames) {
  QV_REQUIRE_SUITE("gif/pygif-test-suite");
  const auto rows = ManifestRows(kSuite);
  ASSERT_GT(rows.size(), 80u);
  int compared = 0;
  for (const TManifestRow& row : rows) {
    const std::string name = row.path.substr(kSuite.size());
    const std::string stem = name.substr(0, name.size() - 4);
    const auto conf = ReadConf(kSuite + stem + ".conf");
    const auto config =
        conf.count("config") ? conf.at("config") : std::map<std::string, std::string>{};
    const std::vector<uint8_t> bytes = ReadSuiteFile(row.path);
    const TGifLoad first = LoadGifBytes(bytes);
    if (row.outcome != "valid") continue;  // questionable files: loading them is enough
    if (kDeviations.count(name)) {
      EXPECT_FALSE(first.loaded) << name << ": " << kDeviations.at(name);
      continue;
    }
    EXPECT_TRUE(first.loaded) << name << ": " << first.error;
    if (!first.loaded) continue;
    EXPECT_EQ(first.io->Params().GIF_Version, config.count("version") ? config.at("version") : "")
        << name;
    const std::vector<std::string> frames =
        config.count("frames") ? Split(config.at("frames")) : std::vector<std::string>{};
    if (frames.empty()) continue;  // no pixel reference (plain-text.gif)
    const int width = std::stoi(config.at("width")), height = std::stoi(config.at("height"));
    EXPECT_EQ(first.io->Params().GIF_WinWidth, width) << name;
    EXPECT_EQ(first.io->Params().GIF_WinHeight, height) << name;
    const TGifFileInfo info = ScanGif(bytes);
    const std::vector<int> images =
        FrameImages(info, frames.size(), config.at("force-animation") == "yes");
    ASSERT_EQ(images.size(), frames.size()) << name;
    for (size_t k = 0; k < frames.size(); ++k) {
      const auto& section = conf.at(frames[k]);
      const std::string refName =
          section.count("image") ? section.at("image") : section.at("pixels");
      std::vector<uint8_t> expected;
      ASSERT_TRUE(LoadReference(refName, width, height, expected)) << refName;
      const int image = std::max(images[k], 0);
      const TGifLoad load = LoadGifBytes(bytes, {image});
      EXPECT_TRUE(load.loaded) << name << " frame " << k << ": " << load.error;
      TQVBitmap& shown = *load.bitmap;
      if (info.images.size() == 1 && shown.Width() * shown.Height() > 0 &&
          !(shown.Width() == width && shown.Height() == height && info.images[0].left == 0 &&
            info.images[0].top == 0)) {
        // A single frame is shown as it is stored: compare it where it lies on the screen.
        const TGifImageInfo& f = info.images[0];
        EXPECT_EQ(shown.Width(), f.width) << name;
        EXPECT_EQ(shown.Height(), f.height) << name;
        const int w = std::max(0, std::min(f.width, width - f.left)),
                  h = std::max(0, std::min(f.height, height - f.top));
        const std::vector<uint8_t> mine = Crop(GifRGBA(shown), shown.Width(), 0, 0, w, h);
        EXPECT_EQ(FirstDifference(mine, Crop(expected, width, f.left, f.top, w, h), w), "") << name;
      } else {
        EXPECT_EQ(shown.Width(), width) << name << " frame " << k;
        EXPECT_EQ(shown.Height(), height) << name << " frame " << k;
        EXPECT_EQ(FirstDifference(GifRGBA(shown), expected, width), "")
            << name << " frame " << k << " (image " << image << ")";
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 70);
}

TEST(GifSuite, HeaderFieldsAndComments) {
  QV_REQUIRE_SUITE("gif/pygif-test-suite");
  const TGifLoad comment = LoadGifBytes(ReadSuiteFile(kSuite + "comment.gif"));
  ASSERT_TRUE(comment.loaded);
  EXPECT_EQ(comment.io->Params().GIF_Comments, (std::vector<std::string>{"Hello World!"}));
  // A comment of one zero byte has no text.
  const TGifLoad nul = LoadGifBytes(ReadSuiteFile(kSuite + "nul-comment.gif"));
  ASSERT_TRUE(nul.loaded);
  EXPECT_TRUE(nul.io->Params().GIF_Comments.empty());
  // Every sub-block of a long comment is one entry.
  const TGifLoad large = LoadGifBytes(ReadSuiteFile(kSuite + "large-comment.gif"));
  ASSERT_TRUE(large.loaded);
  std::string joined;
  for (const std::string& part : large.io->Params().GIF_Comments) {
    EXPECT_LE(part.size(), 255u);
    joined += part;
  }
  EXPECT_EQ(joined.rfind("Hello World! Hello World!", 0), 0u);
  EXPECT_EQ(joined.size() % 13, 12u);
  const TGifLoad v87 = LoadGifBytes(ReadSuiteFile(kSuite + "gif87a.gif"));
  EXPECT_EQ(v87.io->Params().GIF_Version, "GIF87a");
}

// Go's three golden pictures are compared within Go's own tolerances (GIF's palette
// quantises the picture); every file, golden or not, must also give exactly the decode both
// second opinions agree on, so that a colour a level off shows.
TEST(GifSuite, GoImagesMatchTheirGoldenAndTheAgreedDecodes) {
  QV_REQUIRE_SUITE("gif/go-image-testdata");
  const std::string folder = "gif/go-image-testdata/";
  int32_t w = 0, h = 0;
  std::vector<uint8_t> golden;
  ASSERT_TRUE(iotest::LoadPngRGBA(ConformancePath(folder + "video-001.png"), w, h, golden));
  const std::map<std::string, int> tolerances = {
      {"video-001.gif", 64}, {"video-001.interlaced.gif", 64}, {"video-001.5bpp.gif", 128}};
  int goldens = 0, exact = 0;
  for (const TManifestRow& row : ManifestRows(folder)) {
    const std::string file = row.path.substr(folder.size());
    const TGifLoad load = LoadGifBytes(ReadSuiteFile(row.path));
    ASSERT_TRUE(load.loaded) << file;
    const std::vector<uint8_t> rgba = GifRGBA(*load.bitmap);
    if (tolerances.count(file) != 0) {
      ASSERT_EQ(load.bitmap->Width(), w) << file;
      ASSERT_EQ(load.bitmap->Height(), h) << file;
      EXPECT_LE(MaxDifference(rgba, golden), tolerances.at(file)) << file;
      ++goldens;
    }
    if (row.pillowSha.empty() && row.magickSha.empty()) continue;
    const std::string ours = Sha256Hex(rgba);
    EXPECT_TRUE(ours == row.pillowSha || ours == row.magickSha) << file;
    ++exact;
  }
  EXPECT_EQ(goldens, 3);
  EXPECT_EQ(exact, 5);
}

}  // namespace
