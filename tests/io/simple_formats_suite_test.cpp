// The PCX, Targa, portable-map and wireless-bitmap suites of the shared conformance corpus,
// read through the I/O component as the window reads them. A valid file must load and equal
// its suite's reference picture exactly (or, for a text map, its binary twin); without a
// picture it must equal one of the two second opinions of the manifest. An invalid file must
// fail cleanly; the others may do either, but never crash.
#include <gtest/gtest.h>

#include <sstream>

#include "io/quorvex_io.h"
#include "raster/bitmap_rgba.h"
#include "tests/io/codec_test_support.h"
#include "tests/io/io_test_util.h"
#include "tests/support/test_support.h"

namespace {

using qvtest::TManifestRow;

struct TLoaded {
  bool loaded = false;
  std::string error;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

TLoaded LoadLikeTheWindow(const std::string& relative) {
  TLoaded out;
  TQVBitmap target;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);
  out.loaded = io.LoadFromFile(qvtest::ConformancePath(relative), true);
  out.error = io.LastError();
  if (!out.loaded) {
    // A clean failure: the abort flag, a reason, and nothing in the bitmap.
    EXPECT_TRUE(io.Aborting());
    EXPECT_FALSE(out.error.empty());
    EXPECT_TRUE(target.IsEmpty());
    return out;
  }
  out.width = target.Width();
  out.height = target.Height();
  out.rgba = QVBitmapToRGBA(target);
  return out;
}

std::vector<std::string> References(const TManifestRow& row) {
  std::vector<std::string> out;
  std::stringstream in(row.reference);
  std::string item;
  const std::string root = "shared/conformance/";
  while (std::getline(in, item, '|'))
    if (!item.empty()) out.push_back(item.rfind(root, 0) == 0 ? item.substr(root.size()) : item);
  return out;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Checks every test file of the manifest rows whose path starts with prefix (and, when
// given, ends with one of the extensions); returns how many valid files were compared.
int CheckSuite(const std::string& prefix, const std::vector<std::string>& extensions = {}) {
  int compared = 0;
  for (const TManifestRow& row : qvtest::ManifestRows(prefix)) {
    bool wanted = extensions.empty();
    for (const std::string& e : extensions) wanted |= EndsWith(row.path, e);
    if (!wanted) continue;
    SCOPED_TRACE(row.path + " (" + row.outcome + ")");
    const TLoaded got = LoadLikeTheWindow(row.path);
    if (!got.loaded) {
      EXPECT_NE(row.outcome, "valid") << "a good file failed: " << got.error;
      continue;
    }
    EXPECT_NE(row.outcome, "invalid") << "a bad file was accepted";
    if (row.outcome != "valid") continue;
    ++compared;
    if (row.width > 0) {
      EXPECT_EQ(got.width, row.width);
      EXPECT_EQ(got.height, row.height);
    }
    const std::vector<std::string> refs = References(row);
    if (!refs.empty() && EndsWith(refs.front(), ".png")) {
      std::string why;
      EXPECT_TRUE(iotest::MatchesAReference(got.rgba, got.width, got.height, refs, 0, why)) << why;
    } else if (!refs.empty() && (EndsWith(refs.front(), ".pbm") || EndsWith(refs.front(), ".pgm") ||
                                 EndsWith(refs.front(), ".ppm"))) {
      // A text map equals its binary twin.
      const TLoaded twin = LoadLikeTheWindow(refs.front());
      EXPECT_TRUE(twin.loaded) << twin.error;
      EXPECT_EQ(got.rgba, twin.rgba);
    } else {
      const std::string ours = qvtest::Sha256Hex(got.rgba);
      EXPECT_TRUE(ours == row.pillowSha || ours == row.magickSha)
          << "pixels differ from both second opinions";
    }
  }
  return compared;
}

TEST(PcxSuite, EveryFileAsTheManifestSays) {
  QV_REQUIRE_SUITE("pcx");
  EXPECT_EQ(CheckSuite("pcx/"), 18);
}

TEST(TgaSuite, EveryFileAsTheManifestSays) {
  QV_REQUIRE_SUITE("tga");
  EXPECT_EQ(CheckSuite("tga/"), 61);
}

TEST(PnmSuite, EveryFileAsTheManifestSays) {
  QV_REQUIRE_SUITE("pnm");
  QV_REQUIRE_SUITE("tiff/libtiff-test-images");
  EXPECT_EQ(CheckSuite("pnm/"), 14);
  // The portable-map twins of libtiff's test images.
  EXPECT_EQ(CheckSuite("tiff/libtiff-test-images/", {".pbm", ".pgm", ".ppm"}), 4);
}

TEST(WbmpSuite, EveryFileAsTheManifestSays) {
  QV_REQUIRE_SUITE("wbmp");
  EXPECT_EQ(CheckSuite("wbmp/"), 3);
}

}  // namespace
