// The TIFF suites of the shared conformance corpus as a golden table, read through the I/O
// component as the window reads them. Valid files must load and equal, in this order of
// trust: the suite's reference picture or twin file; the value formula of the sequence set;
// their twin in the other planar layout; the decode that Pillow or ImageMagick give, where a
// reason is not recorded below. Optional files may fail cleanly; none may crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>

#include "io/quorvex_io.h"
#include "raster/bitmap_rgba.h"
#include "raster/color_cmyk.h"
#include "tests/io/codec_test_support.h"
#include "tests/io/io_test_util.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Where this reader gives a different picture from both second opinions, and why.
const std::map<std::string, std::string> kOwnReading = {
    {"tiff/image-tiff-seq/seq-4c-8b-cmyk-352ac1da.tiff",
     "CMYK through the global conversion (checked by formula)"},
    {"tiff/libtiffpic/depth/flower-separated-contig-08.tif", "CMYK through the global conversion"},
    {"tiff/libtiffpic/depth/flower-separated-contig-16.tif", "CMYK through the global conversion"},
    {"tiff/libtiffpic/depth/flower-palette-16.tif",
     "colour map entries by their high byte; ImageMagick rounds"},
    {"tiff/libtiffpic/ycbcr-cat.tif", "YCbCr truncated, not rounded: one level off"},
    {"tiff/libtiff-test-images/minisblack-2c-8b-alpha.tiff",
     "ImageMagick drops the second sample (alpha)"},
    {"tiff/libtiffpic/dscf0013.tif", "ImageMagick misreads subsampled YCbCr"},
    {"tiff/libtiff-test-images/testfax3_bug54_1dnoEOL.tif",
     "ImageMagick fails every strip and shows a blank page; the page is a letter"},
};

// Files of one picture in two layouts, or at two depths: the twin and the largest
// difference allowed (a level of the shallower depth).
struct TTwin {
  std::string path;
  int tolerance;
};
std::map<std::string, TTwin> Twins() {
  std::map<std::string, TTwin> twins;
  const std::string depth = "tiff/libtiffpic/depth/flower-";
  for (const char* layout : {"rgb-planar", "separated-planar"})
    for (const char* bits : {"08", "10", "12", "14", "16"})
      twins[depth + layout + "-" + bits + ".tif"] = {
          depth + (layout[0] == 'r' ? "rgb" : "separated") + "-contig-" + bits + ".tif", 0};
  for (const char* kind : {"minisblack", "rgb-contig"})
    for (int bits : {6, 10, 12, 14})
      twins[depth + kind + (bits < 10 ? "-0" : "-") + std::to_string(bits) + ".tif"] = {
          depth + kind + "-16.tif", std::max(1, (255 + (1 << bits) - 2) / ((1 << bits) - 1))};
  return twins;
}

bool Load(const std::string& relative, TQVBitmap& target, TQuorvexIO& io) {
  io.SetAttachedQVBitmap(&target);
  return io.LoadFromFile(qvtest::ConformancePath(relative), true);
}

// A binary portable map (P4, P5, P6) as 8-bit RGBA; 16-bit samples rounded to 8 bits.
bool LoadPnm(const std::string& path, int32_t& w, int32_t& h, Bytes& rgba) {
  const Bytes file = qvtest::ReadFileBytes(path);
  size_t at = 0;
  auto token = [&]() {
    std::string t;
    while (at < file.size()) {
      const char ch = static_cast<char>(file[at]);
      if (ch == '#') {
        while (at < file.size() && file[at] != '\n') ++at;
      } else if (std::isspace(static_cast<unsigned char>(ch))) {
        if (!t.empty()) break;
        ++at;
      } else {
        t += ch;
        ++at;
      }
    }
    return t;
  };
  const std::string magic = token();
  w = std::atoi(token().c_str());
  h = std::atoi(token().c_str());
  const int maxval = magic == "P4" ? 1 : std::atoi(token().c_str());
  ++at;
  const int channels = magic == "P6" ? 3 : 1;
  const int bytes = maxval > 255 ? 2 : 1;
  rgba.clear();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t c[3];
      for (int k = 0; k < channels; ++k) {
        if (magic == "P4") {
          const size_t byte = at + static_cast<size_t>(y) * ((w + 7) / 8) + x / 8;
          c[k] = byte < file.size() && (file[byte] & (0x80 >> (x % 8))) ? 0 : 255;
          continue;
        }
        const size_t i = at + (static_cast<size_t>(y) * w * channels + x * channels + k) * bytes;
        if (i + bytes > file.size()) return false;
        const int v = bytes == 2 ? file[i] << 8 | file[i + 1] : file[i];
        c[k] = static_cast<uint8_t>((v * 255 + maxval / 2) / maxval);
      }
      for (int k = 0; k < 3; ++k) rgba.push_back(c[channels == 3 ? k : 0]);
      rgba.push_back(255);
    }
  return true;
}

// The reference picture of a row: a PNG, a portable map or a TIFF twin.
bool LoadReference(const std::string& relative, int32_t& w, int32_t& h, Bytes& rgba) {
  const std::string path = qvtest::ConformancePath(relative);
  if (relative.size() > 4 && relative.substr(relative.size() - 4) == ".png")
    return iotest::LoadPngRGBA(path, w, h, rgba);
  if (std::regex_search(relative, std::regex("\\.p[bgp]m$"))) return LoadPnm(path, w, h, rgba);
  TQVBitmap twin;
  TQuorvexIO io;
  if (!Load(relative, twin, io)) return false;
  w = twin.Width();
  h = twin.Height();
  rgba = QVBitmapToRGBA(twin);
  return true;
}

// The picture of a file of the sequence set (16 x 16): sample i of the file counts up, so a
// pixel's sample c is (16 y + x) x samples + c (separate planes: 100 c + 16 y + x), modulo
// 2^bits (min-is-white files store it inverted), shown at 8 bits by the reader's level rules.
bool SequencePicture(const std::string& path, Bytes& rgba) {
  std::smatch m;
  if (!std::regex_search(path, m,
                         std::regex("seq-(\\d)c-(\\d+)b(-[a-z0-9-]+)?-[0-9a-f]{8}\\.tiff$")))
    return false;
  const int samples = std::stoi(m[1]), bits = std::stoi(m[2]);
  const std::string variant = m[3];
  if (variant.find("palette") != std::string::npos || variant.find("fax") != std::string::npos ||
      variant.find("multipage") != std::string::npos || variant.find("rgba") != std::string::npos)
    return false;
  const bool planar = variant.find("planar") != std::string::npos;
  const bool whiteIsZero = variant.find("miniswhite") != std::string::npos;
  const uint32_t top = (1u << bits) - 1;
  auto level = [&](uint32_t v) -> uint8_t {
    if (bits == 16) return static_cast<uint8_t>(v >> 8);
    if (bits > 8) return static_cast<uint8_t>(((uint64_t{v} * 65535 + top / 2) / top) >> 8);
    if (bits == 8) return static_cast<uint8_t>(v);
    // Grey levels of 1, 2, 4 and 7 bits are multiplied out; others stretched and rounded.
    if (samples == 1) {
      switch (bits) {
        case 1:
          return static_cast<uint8_t>(v * 255);
        case 2:
          return static_cast<uint8_t>(v * 85);
        case 4:
          return static_cast<uint8_t>(v * 17);
        case 7:
          return static_cast<uint8_t>(v * 2);
        default:
          break;
      }
    }
    return static_cast<uint8_t>((v * 255 + top / 2) / top);
  };
  rgba.clear();
  for (uint32_t i = 0; i < 256; ++i) {
    uint8_t c[4];
    for (int k = 0; k < samples; ++k) {
      const uint32_t v = (planar ? 100u * k + i : i * samples + k) & top;
      // Min-is-white: the file holds top - v; the reader shows 255 - level(top - v).
      c[k] = whiteIsZero ? static_cast<uint8_t>(255 - level(top - v)) : level(v);
    }
    if (samples == 4) {
      const TRGB rgb =
          QVCMYK2RGB(TCMYK{static_cast<uint8_t>(255 - c[0]), static_cast<uint8_t>(255 - c[1]),
                           static_cast<uint8_t>(255 - c[2]), static_cast<uint8_t>(255 - c[3])});
      rgba.insert(rgba.end(), {rgb.r, rgb.g, rgb.b, 255});
    } else {
      rgba.insert(rgba.end(), {c[0], c[samples == 3 ? 1 : 0], c[samples == 3 ? 2 : 0], 255});
    }
  }
  return true;
}

std::string FirstDifference(const Bytes& a, const Bytes& b, int32_t width, int tolerance) {
  if (a.size() != b.size()) return "sizes differ";
  for (size_t i = 0; i < a.size(); ++i)
    if (std::abs(int{a[i]} - int{b[i]}) > tolerance) {
      char text[120];
      const size_t pixel = i / 4;
      std::snprintf(text, sizeof text, "first difference at (%zu, %zu) %08X vs %08X", pixel % width,
                    pixel / width, iotest::PixelAt(a, width, pixel % width, pixel / width),
                    iotest::PixelAt(b, width, pixel % width, pixel / width));
      return text;
    }
  return "";
}

TEST(TiffSuite, EveryFileAsTheManifestSays) {
  const std::vector<qvtest::TManifestRow> rows = qvtest::ManifestRows("tiff/");
  ASSERT_GE(rows.size(), 180u) << "the TIFF rows of manifest.tsv were not found";
  const std::map<std::string, TTwin> twins = Twins();
  int compared = 0;
  for (const qvtest::TManifestRow& row : rows) {
    if (row.outcome == "aux" || row.path.find(".tif") == std::string::npos) continue;
    SCOPED_TRACE(row.path + " (" + row.outcome + ")");
    TQVBitmap target;
    TQuorvexIO io;
    bool loaded = false;
    ASSERT_NO_THROW(loaded = Load(row.path, target, io));
    if (!loaded) {
      EXPECT_TRUE(io.Aborting());
      EXPECT_FALSE(io.LastError().empty());
      EXPECT_TRUE(target.IsEmpty());
      EXPECT_NE(row.outcome, "valid") << "a good file failed: " << io.LastError();
      continue;
    }
    if (row.frames > 0) {
      EXPECT_EQ(io.Params().ImageCount(), row.frames);
    }
    if (row.outcome != "valid") continue;
    // Sizes are those of the reference where there is one (the manifest takes some from a
    // readme that gives the tile size).
    if (row.width > 0 && row.reference.empty()) {
      EXPECT_EQ(target.Width(), row.width);
    }
    if (row.height > 0 && row.reference.empty()) {
      EXPECT_EQ(target.Height(), row.height);
    }
    const Bytes rgba = QVBitmapToRGBA(target);
    Bytes expected;
    int32_t w = 0, h = 0;
    int tolerance = 0;
    if (!row.reference.empty()) {
      // The manifest names references from the corpus' parent folder.
      const std::string reference = row.reference.substr(row.reference.find("tiff/"));
      ASSERT_TRUE(LoadReference(reference, w, h, expected)) << reference;
      // 16-bit maps are rounded to 8 bits; the reader shows the high byte.
      tolerance = reference.find("16b.ppm") != std::string::npos ? 1 : 0;
    } else if (SequencePicture(row.path, expected)) {
      w = h = 16;
    } else if (twins.count(row.path) != 0) {
      ASSERT_TRUE(LoadReference(twins.at(row.path).path, w, h, expected));
      tolerance = twins.at(row.path).tolerance;
    } else {
      if (kOwnReading.count(row.path) != 0) {
        // At least not a blank or single-coloured page.
        bool varied = false;
        for (size_t i = 4; i < rgba.size() && !varied; ++i) varied = rgba[i] != rgba[i % 4];
        EXPECT_TRUE(varied) << "one colour throughout";
        continue;
      }
      if (row.pillowSha.empty() && row.magickSha.empty()) continue;
      const std::string hash = qvtest::Sha256Hex(rgba);
      EXPECT_TRUE(hash == row.pillowSha || hash == row.magickSha)
          << "matches neither second opinion";
      ++compared;
      continue;
    }
    ++compared;
    ASSERT_EQ(w, target.Width());
    ASSERT_EQ(h, target.Height());
    EXPECT_EQ(FirstDifference(rgba, expected, w, tolerance), "");
  }
  EXPECT_GE(compared, 120);
}

}  // namespace
