// The TIFF suites of the shared conformance corpus as a golden table, read through the I/O
// component as the window reads them. Valid files must load and equal, in this order of
// trust: the suite's reference picture or twin file; the value formula of the sequence set;
// the samples of the uncompressed depth set, decoded here from their strips; the decode that
// Pillow or ImageMagick give, where a reason is not recorded below. Optional files may fail
// cleanly; none may crash.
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
#include "tests/io/tiff_codec_test_support.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Where this reader gives a different picture from both second opinions, and why.
const std::map<std::string, std::string> kOwnReading = {
    {"tiff/libtiffpic/ycbcr-cat.tif", "YCbCr truncated, not rounded: one level off"},
    {"tiff/libtiff-test-images/minisblack-2c-8b-alpha.tiff",
     "ImageMagick drops the second sample (alpha)"},
    {"tiff/libtiffpic/dscf0013.tif", "ImageMagick misreads subsampled YCbCr"},
    {"tiff/libtiff-test-images/testfax3_bug54_1dnoEOL.tif",
     "ImageMagick fails every strip and shows a blank page; the page is a letter"},
};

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

// A sample of `bits` shown at 8 bits by the reader's level rules: 16 bits by the high byte,
// more than 8 stretched to 16 bits and cut, grey of 1, 2, 4 and 7 bits multiplied out, the
// rest stretched and rounded.
uint8_t Level(uint32_t v, int bits, int samples) {
  const uint32_t top = (1u << bits) - 1;
  if (bits == 16) return static_cast<uint8_t>(v >> 8);
  if (bits > 8) return static_cast<uint8_t>(((uint64_t{v} * 65535 + top / 2) / top) >> 8);
  if (bits == 8) return static_cast<uint8_t>(v);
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
}

// CMYK levels (as stored: 0 is no ink) through the global conversion, which takes them
// inverted.
void PutCmyk(Bytes& rgba, const uint8_t c[4]) {
  const TRGB rgb =
      QVCMYK2RGB(TCMYK{static_cast<uint8_t>(255 - c[0]), static_cast<uint8_t>(255 - c[1]),
                       static_cast<uint8_t>(255 - c[2]), static_cast<uint8_t>(255 - c[3])});
  rgba.insert(rgba.end(), {rgb.r, rgb.g, rgb.b, 255});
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
  rgba.clear();
  for (uint32_t i = 0; i < 256; ++i) {
    uint8_t c[4];
    for (int k = 0; k < samples; ++k) {
      const uint32_t v = (planar ? 100u * k + i : i * samples + k) & top;
      // Min-is-white: the file holds top - v; the reader shows 255 - level(top - v).
      c[k] = whiteIsZero ? static_cast<uint8_t>(255 - Level(top - v, bits, samples))
                         : Level(v, bits, samples);
    }
    if (samples == 4)
      PutCmyk(rgba, c);
    else
      rgba.insert(rgba.end(), {c[0], c[samples == 3 ? 1 : 0], c[samples == 3 ? 2 : 0], 255});
  }
  return true;
}

// The picture of an uncompressed file of libtiff's depth set, decoded here from its strips by
// the format's rules rather than by the reader: samples of up to 16 bits packed most
// significant bit first (16-bit ones in the file's byte order), contiguous or in planes,
// grey, RGB, palette (each colour map entry by its high byte) or CMYK.
bool DepthPicture(const std::string& relative, int32_t& w, int32_t& h, Bytes& rgba) {
  if (relative.rfind("tiff/libtiffpic/depth/flower-", 0) != 0) return false;
  const Bytes file = qvtest::ReadSuiteFile(relative);
  qvtest::TMiniTiff tiff;
  if (!qvtest::ParseMiniTiff(file, tiff) || tiff.compression != 1 || tiff.bits > 16) return false;
  w = tiff.width;
  h = tiff.height;
  const int planes = tiff.planar == 2 ? tiff.samples : 1, perPixel = tiff.samples / planes;
  const size_t rowBytes = (static_cast<size_t>(w) * perPixel * tiff.bits + 7) / 8;
  std::vector<Bytes> plane(static_cast<size_t>(planes));
  const size_t stripsPerPlane = tiff.stripOffsets.size() / static_cast<size_t>(planes);
  for (size_t s = 0; s < tiff.stripOffsets.size(); ++s) {
    const Bytes strip = tiff.Strip(file, s);
    Bytes& into = plane[s / stripsPerPlane];
    into.insert(into.end(), strip.begin(), strip.end());
  }
  for (const Bytes& p : plane)
    if (p.size() < rowBytes * static_cast<size_t>(h)) return false;
  // Sample k of pixel x in row y.
  auto sample = [&](int x, int y, int k) -> uint32_t {
    const Bytes& p = plane[static_cast<size_t>(planes > 1 ? k : 0)];
    const size_t index = static_cast<size_t>(x) * perPixel + (planes > 1 ? 0 : k);
    const uint8_t* row = p.data() + rowBytes * static_cast<size_t>(y);
    if (tiff.bits == 16)
      return tiff.bigEndian ? uint32_t{row[index * 2]} << 8 | row[index * 2 + 1]
                            : uint32_t{row[index * 2 + 1]} << 8 | row[index * 2];
    uint32_t v = 0;
    for (int b = 0; b < tiff.bits; ++b) {
      const size_t bit = index * tiff.bits + b;
      v = v << 1 | ((row[bit / 8] >> (7 - bit % 8)) & 1);
    }
    return v;
  };
  const size_t entries = size_t{1} << tiff.bits;
  if (tiff.photometric == 3 && tiff.colorMap.size() < 3 * entries) return false;
  rgba.clear();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t c[4] = {0, 0, 0, 0};
      for (int k = 0; k < tiff.samples && k < 4; ++k)
        c[k] = Level(sample(x, y, k), tiff.bits, tiff.samples);
      switch (tiff.photometric) {
        case 1:
          rgba.insert(rgba.end(), {c[0], c[0], c[0], 255});
          break;
        case 2:
          rgba.insert(rgba.end(), {c[0], c[1], c[2], 255});
          break;
        case 3: {
          const size_t v = sample(x, y, 0);
          rgba.insert(rgba.end(), {static_cast<uint8_t>(tiff.colorMap[v] >> 8),
                                   static_cast<uint8_t>(tiff.colorMap[entries + v] >> 8),
                                   static_cast<uint8_t>(tiff.colorMap[2 * entries + v] >> 8), 255});
          break;
        }
        case 5:
          PutCmyk(rgba, c);
          break;
        default:
          return false;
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
  QV_REQUIRE_SUITE("tiff");
  const std::vector<qvtest::TManifestRow> rows = qvtest::ManifestRows("tiff/");
  ASSERT_GE(rows.size(), 180u) << "the TIFF rows of manifest.tsv were not found";
  int compared = 0, depthFiles = 0;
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
    } else if (DepthPicture(row.path, w, h, expected)) {
      ++depthFiles;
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
  // Every valid file of the depth set up to 16 bits.
  EXPECT_EQ(depthFiles, 30);
}

}  // namespace
