// The BMP Suite from the shared conformance corpus, read through the I/O component as the
// window reads it (transparency on). Good files must equal one of the suite's reference
// images; questionable files either fail cleanly or equal a reference; bad files must fail
// cleanly, apart from those the suite's own notes say a viewer may show.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "io/quorvex_io.h"
#include "raster/bitmap_rgba.h"
#include "tests/io/io_test_util.h"
#include "tests/support/test_support.h"

namespace {

struct TSuiteRow {
  std::string path;       // relative to the conformance folder
  std::string outcome;    // valid, questionable, invalid, related-format
  std::vector<std::string> references;
};

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, sep)) out.push_back(item);
  return out;
}

std::string Relative(const std::string& manifestPath) {
  const std::string prefix = "shared/conformance/";
  return manifestPath.rfind(prefix, 0) == 0 ? manifestPath.substr(prefix.size()) : manifestPath;
}

std::vector<TSuiteRow> SuiteRows() {
  std::vector<TSuiteRow> rows;
  std::ifstream in(qvtest::ConformancePath("manifest.tsv"));
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> header = Split(line, '\t');
  std::map<std::string, size_t> column;
  for (size_t i = 0; i < header.size(); ++i) column[header[i]] = i;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = Split(line, '\t');
    auto get = [&](const char* name) { return column.count(name) && column[name] < f.size() ? f[column[name]] : ""; };
    if (get("path").find("bmp/bmpsuite/") == std::string::npos || get("role") != "test") continue;
    TSuiteRow row;
    row.path = Relative(get("path"));
    row.outcome = get("expected_outcome");
    for (const std::string& r : Split(get("reference"), '|'))
      if (!r.empty()) row.references.push_back(Relative(r));
    rows.push_back(row);
  }
  return rows;
}

// Bad files that are still a picture: the suite asks only that a viewer not crash, and
// its notes describe the picture these show (a wrong density, a lying file or image
// size, an index past the palette, 8-8-0 bit fields, runs that overrun the image, an
// info header of an unknown size, which is read as the Windows header it starts with).
const std::set<std::string> kBadButShowable = {
    "bmp/bmpsuite/b/badheadersize.bmp",
    "bmp/bmpsuite/b/baddens1.bmp",   "bmp/bmpsuite/b/baddens2.bmp",  "bmp/bmpsuite/b/badfilesize.bmp",
    "bmp/bmpsuite/b/badbitssize.bmp", "bmp/bmpsuite/b/pal8badindex.bmp", "bmp/bmpsuite/b/rgb16-880.bmp",
    "bmp/bmpsuite/b/badpalettesize.bmp", "bmp/bmpsuite/b/badplanes.bmp", "bmp/bmpsuite/b/shortfile.bmp",
    "bmp/bmpsuite/b/badrle.bmp", "bmp/bmpsuite/b/badrlebis.bmp", "bmp/bmpsuite/b/badrleter.bmp",
    "bmp/bmpsuite/b/badrle4.bmp", "bmp/bmpsuite/b/badrle4bis.bmp", "bmp/bmpsuite/b/badrle4ter.bmp",
};

// Questionable files whose picture needs the embedded colour profile applied; without
// colour management they show their stored (channel-swapped) colours.
const std::set<std::string> kNeedsColourProfile = {"bmp/bmpsuite/q/rgb24prof2.bmp"};

TEST(BmpSuite, EveryFileAsTheSuiteSays) {
  QV_REQUIRE_SUITE("bmp/bmpsuite");
  const std::vector<TSuiteRow> rows = SuiteRows();
  ASSERT_GE(rows.size(), 90u) << "the BMP Suite rows of manifest.tsv were not found";
  for (const TSuiteRow& row : rows) {
    SCOPED_TRACE(row.path + " (" + row.outcome + ")");
    TQVBitmap target;
    TQuorvexIO io;
    io.SetAttachedQVBitmap(&target);
    io.Params().BMP_HandleTransparency = true;
    bool loaded = false;
    ASSERT_NO_THROW(loaded = io.LoadFromFile(qvtest::ConformancePath(row.path), true));
    if (!loaded) {
      // A clean failure: the abort flag, a reason, and nothing in the bitmap.
      EXPECT_TRUE(io.Aborting());
      EXPECT_FALSE(io.LastError().empty());
      EXPECT_TRUE(target.IsEmpty());
      EXPECT_TRUE(row.outcome != "valid") << "a good file failed: " << io.LastError();
      continue;
    }
    if (row.outcome == "invalid") {
      EXPECT_TRUE(kBadButShowable.count(row.path) > 0) << "a bad file was accepted";
      continue;
    }
    if (row.references.empty() || kNeedsColourProfile.count(row.path) > 0) continue;
    const std::vector<uint8_t> rgba = QVBitmapToRGBA(target);
    // The questionable files with odd channel widths were written from 8-bit colours by
    // an encoder whose rounding differs from exact scaling by at most one level.
    const int tolerance = row.outcome == "valid" ? 0 : 1;
    std::string why;
    EXPECT_TRUE(iotest::MatchesAReference(rgba, target.Width(), target.Height(), row.references, tolerance, why))
        << why;
  }
}

}  // namespace
