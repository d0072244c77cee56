// JPEG inside TIFF, checked by its pixels: new-style strips and tiles (each a JPEG stream of
// its own, the tables shared in tag 347) and the three forms of old-style JPEG (the whole
// stream the directory points at, its header with the scan in the strips, and a stream put
// together from the tables the directory lists). Each must show exactly what the JPEG reader
// shows for the same coded data, in the right place, and stay close to the coded picture.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/io/codec_test_support.h"
#include "tests/io/tiff_test_builder.h"

using namespace tifftest;

namespace {

constexpr uint16_t kPhotometricRGB = 2, kPhotometricYCbCr = 6;
constexpr uint16_t kCompressionOldJpeg = 6, kCompressionJpeg = 7;

// The coded picture itself, as 8-bit RGBA.
Bytes PatternRGBA(int w, int h) {
  Bytes out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out.insert(out.end(), {qvtest::PatternSample(x, y, 0), qvtest::PatternSample(x, y, 1),
                             qvtest::PatternSample(x, y, 2), 255});
  return out;
}

// The rows and columns of `part` (pw x ph RGBA) copied into `whole` (w wide) at (left, top),
// as far as they fit.
void Place(Bytes& whole, int w, int h, const Bytes& part, int pw, int ph, int left, int top) {
  for (int y = 0; y < ph && top + y < h; ++y)
    for (int x = 0; x < pw && left + x < w; ++x)
      std::copy_n(part.begin() + (static_cast<ptrdiff_t>(y) * pw + x) * 4, 4,
                  whole.begin() + (static_cast<ptrdiff_t>(top + y) * w + left + x) * 4);
}

Bytes DecodedRGBA(const Bytes& jpeg, const Bytes* tables = nullptr) {
  qvtest::TReadResult r;
  if (tables != nullptr)
    qvtest::ReadJpegWithTables(*tables, jpeg, r);
  else
    qvtest::ReadJpeg(jpeg, r);
  EXPECT_FALSE(r.aborted) << r.error;
  return qvtest::ToRGBA(r.bitmap);
}

void ExpectShows(TRead& read, const Bytes& expected, int w, int h) {
  ASSERT_FALSE(read.aborted) << read.error;
  ASSERT_EQ(read.bitmap.Width(), w);
  ASSERT_EQ(read.bitmap.Height(), h);
  const Bytes shown = RGBA(read);
  EXPECT_EQ(qvtest::MaxDifference(shown, expected), 0);
  EXPECT_LT(qvtest::MeanDifference(shown, PatternRGBA(w, h)), 3.0);
}

TEST(TiffJpeg, NewStyleStripsShareTheTablesOfTag347) {
  const int w = 40, h = 36, rowsPerStrip = 16;
  Bytes tables, expected(static_cast<size_t>(w) * h * 4, 0);
  std::vector<Bytes> strips;
  for (int top = 0; top < h; top += rowsPerStrip) {
    qvtest::TJpegSpec spec;
    spec.width = w;
    spec.height = std::min(rowsPerStrip, h - top);
    spec.top = top;
    strips.push_back(qvtest::EncodeJpeg(spec, &tables));
    Place(expected, w, h, DecodedRGBA(strips.back(), &tables), w, spec.height, 0, top);
  }
  TFile f;
  f.pages.push_back(Page(w, h, 3, 8, kPhotometricYCbCr, kCompressionJpeg, strips, rowsPerStrip));
  f.pages[0].Raw(347, 7, tables).Add(530, 3, {2, 2});
  TRead r;
  ReadTiff(f.Build(), r);
  ExpectShows(r, expected, w, h);
  EXPECT_EQ(r.params.TIFF_Compression, kCompressionJpeg);
}

TEST(TiffJpeg, NewStyleTilesArePlacedAndCutAtTheEdges) {
  const int w = 40, h = 28, tile = 16;
  Bytes expected(static_cast<size_t>(w) * h * 4, 0);
  std::vector<Bytes> tiles;
  for (int top = 0; top < h; top += tile)
    for (int left = 0; left < w; left += tile) {
      // Whole tiles: the pattern goes on past the image's edges.
      qvtest::TJpegSpec spec;
      spec.width = spec.height = tile;
      spec.left = left;
      spec.top = top;
      tiles.push_back(qvtest::EncodeJpeg(spec));
      Place(expected, w, h, DecodedRGBA(tiles.back()), tile, tile, left, top);
    }
  TFile f;
  f.pages.push_back(Page(w, h, 3, 8, kPhotometricYCbCr, kCompressionJpeg, tiles));
  f.pages[0].tiled = true;
  f.pages[0].Remove(278).Add(322, 3, {tile}).Add(323, 3, {tile}).Add(530, 3, {2, 2});
  TRead r;
  ReadTiff(f.Build(), r);
  ExpectShows(r, expected, w, h);
}

TEST(TiffJpeg, NewStyleGreyStripsWithoutTables) {
  const int w = 24, h = 20;
  qvtest::TJpegSpec spec;
  spec.width = w;
  spec.height = h;
  spec.space = qvtest::TJpegSpace::Grey;
  const Bytes jpeg = qvtest::EncodeJpeg(spec);
  TFile f;
  f.pages.push_back(Page(w, h, 1, 8, 1, kCompressionJpeg, {jpeg}));
  TRead r;
  ReadTiff(f.Build(), r);
  ASSERT_FALSE(r.aborted) << r.error;
  EXPECT_EQ(qvtest::MaxDifference(RGBA(r), DecodedRGBA(jpeg)), 0);
}

// Strips coded as RGB (no colour transform): the directory says so, whatever the stream's
// markers and component names would make a JPEG reader guess on its own.
TEST(TiffJpeg, NewStyleRgbStripsShowTheirColoursWithoutAMarkerToSaySo) {
  const int w = 32, h = 24;
  struct TCase {
    const char* name;
    bool adobeMarker, numberedComponents;
  } cases[] = {
      {"Adobe marker, components R G B", true, false},
      {"no marker, components R G B", false, false},
      {"no marker, components 1 2 3", false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::TJpegSpec spec;
    spec.width = w;
    spec.height = h;
    spec.space = qvtest::TJpegSpace::RGB;
    spec.adobeMarker = c.adobeMarker;
    spec.numberedComponents = c.numberedComponents;
    spec.jfif = false;
    Bytes tables;
    const Bytes jpeg = qvtest::EncodeJpeg(spec, &tables);
    TFile f;
    f.pages.push_back(Page(w, h, 3, 8, kPhotometricRGB, kCompressionJpeg, {jpeg}));
    f.pages[0].Raw(347, 7, tables);
    TRead r;
    ReadTiff(f.Build(), r);
    ASSERT_FALSE(r.aborted) << r.error;
    ASSERT_EQ(r.bitmap.Width(), w);
    ASSERT_EQ(r.bitmap.Height(), h);
    const Bytes shown = RGBA(r);
    EXPECT_LT(qvtest::MeanDifference(shown, PatternRGBA(w, h)), 3.0);
    EXPECT_LT(qvtest::MaxDifference(shown, PatternRGBA(w, h)), 24);
  }
}

// --- old-style JPEG

// The segments of a baseline JPEG stream that the old-style forms take apart.
struct TJpegParts {
  Bytes header;                   // from the start of image to the end of the start of scan
  Bytes scan;                     // entropy-coded data up to the end of image
  std::vector<Bytes> quantisers;  // 64 bytes each, by table number
  std::vector<Bytes> dc, ac;      // counts and symbols, by table number
};

TJpegParts Split(const Bytes& jpeg) {
  TJpegParts parts;
  size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const uint8_t marker = jpeg[at + 1];
    const size_t length = size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
    const size_t body = at + 4, end = at + 2 + length;
    if (marker == 0xDB) {
      for (size_t p = body; p + 65 <= end; p += 65) {
        parts.quantisers.resize(std::max<size_t>(parts.quantisers.size(), (jpeg[p] & 15) + 1u));
        parts.quantisers[jpeg[p] & 15].assign(jpeg.begin() + static_cast<ptrdiff_t>(p + 1),
                                              jpeg.begin() + static_cast<ptrdiff_t>(p + 65));
      }
    } else if (marker == 0xC4) {
      for (size_t p = body; p + 17 <= end;) {
        size_t symbols = 0;
        for (size_t k = 1; k <= 16; ++k) symbols += jpeg[p + k];
        std::vector<Bytes>& tables = (jpeg[p] >> 4) != 0 ? parts.ac : parts.dc;
        tables.resize(std::max<size_t>(tables.size(), (jpeg[p] & 15) + 1u));
        tables[jpeg[p] & 15].assign(jpeg.begin() + static_cast<ptrdiff_t>(p + 1),
                                    jpeg.begin() + static_cast<ptrdiff_t>(p + 17 + symbols));
        p += 17 + symbols;
      }
    } else if (marker == 0xDA) {
      parts.header.assign(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(end));
      parts.scan.assign(jpeg.begin() + static_cast<ptrdiff_t>(end), jpeg.end() - 2);
      break;
    }
    at = end;
  }
  return parts;
}

// Sets the values of a LONG tag in the little-endian directory at `dir` (in place or at the
// offset the entry holds).
void SetLongs(Bytes& file, uint64_t dir, uint16_t tag, const std::vector<uint32_t>& values) {
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(file[at] | file[at + 1] << 8); };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  for (uint32_t i = 0; i < u16(dir); ++i) {
    const size_t entry = dir + 2 + 12 * i;
    if (u16(entry) != tag) continue;
    const size_t at = values.size() == 1 ? entry + 8 : u16(entry + 8) | u16(entry + 10) << 16;
    for (size_t k = 0; k < values.size(); ++k) put32(at + 4 * k, values[k]);
    return;
  }
  ADD_FAILURE() << "no tag " << tag;
}

uint32_t Append(Bytes& file, const Bytes& data) {
  const uint32_t at = static_cast<uint32_t>(file.size());
  file.insert(file.end(), data.begin(), data.end());
  return at;
}

// A YCbCr page of old-style JPEG with the given strips and tags (offsets filled in later).
TFile OldStylePage(int w, int h, std::vector<Bytes> strips) {
  TFile f;
  f.pages.push_back(Page(w, h, 3, 8, kPhotometricYCbCr, kCompressionOldJpeg, std::move(strips)));
  f.pages[0].Add(512, 3, {1}).Add(530, 3, {2, 2});
  return f;
}

constexpr int kOldWidth = 40, kOldHeight = 24;

Bytes OldStyleSource() {
  qvtest::TJpegSpec spec;
  spec.width = kOldWidth;
  spec.height = kOldHeight;
  return qvtest::EncodeJpeg(spec);
}

// The page shows exactly what the JPEG reader shows for the stream it was made from.
void ExpectShowsTheStream(const TFile& f, const Bytes& jpeg) {
  TRead r;
  ReadTiff(f.Build(), r);
  ExpectShows(r, DecodedRGBA(jpeg), kOldWidth, kOldHeight);
}

TEST(TiffJpeg, OldStyleWholeStreamAtTheInterchangeFormatOffset) {
  const Bytes jpeg = OldStyleSource();
  // The stream is the page's one strip, so it lies at the first offset after the header.
  TFile f = OldStylePage(kOldWidth, kOldHeight, {jpeg});
  f.pages[0].Add(513, 4, {8}).Add(514, 4, {jpeg.size()});
  ExpectShowsTheStream(f, jpeg);
}

TEST(TiffJpeg, OldStyleHeaderWithTheScanInTheStrips) {
  const Bytes jpeg = OldStyleSource();
  const TJpegParts parts = Split(jpeg);
  ASSERT_FALSE(parts.scan.empty());
  TFile f = OldStylePage(kOldWidth, kOldHeight, {parts.scan});
  f.pages[0].Add(513, 4, {0}).Add(514, 4, {parts.header.size()});
  f.patch = [&](Bytes& file, const std::vector<uint64_t>& dirs) {
    SetLongs(file, dirs[0], 513, {Append(file, parts.header)});
  };
  ExpectShowsTheStream(f, jpeg);
}

TEST(TiffJpeg, OldStyleStreamPutTogetherFromTheListedTables) {
  const Bytes jpeg = OldStyleSource();
  const TJpegParts parts = Split(jpeg);
  // Luma uses tables 0, both chroma components tables 1.
  ASSERT_EQ(parts.quantisers.size(), 2u);
  ASSERT_EQ(parts.dc.size(), 2u);
  ASSERT_EQ(parts.ac.size(), 2u);
  TFile f = OldStylePage(kOldWidth, kOldHeight, {parts.scan});
  for (uint16_t tag : {519, 520, 521}) f.pages[0].Add(tag, 4, {0, 0, 0});
  f.patch = [&](Bytes& file, const std::vector<uint64_t>& dirs) {
    const std::pair<uint16_t, const std::vector<Bytes>*> lists[] = {
        {519, &parts.quantisers}, {520, &parts.dc}, {521, &parts.ac}};
    for (const auto& [tag, tables] : lists) {
      const uint32_t luma = Append(file, (*tables)[0]), chroma = Append(file, (*tables)[1]);
      SetLongs(file, dirs[0], tag, {luma, chroma, chroma});
    }
  };
  ExpectShowsTheStream(f, jpeg);
}

}  // namespace
