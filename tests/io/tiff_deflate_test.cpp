// Deflate strips and tiles inflated whole in one call against zlib's streaming inflate: the
// same picture and the same failure on the Deflate files of the TIFF suites and on files
// written here (predictor, tiles, planes, damaged data, a wrong check value, strips holding
// more or fewer bytes than their rows need, a bomb); and the whole-buffer inflater on its
// own, which never writes past the room it is given.
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <random>

#include "io/whole_inflate.h"
#include "tests/io/tiff_test_builder.h"
#include "tests/support/test_support.h"
#include "tests/support/whole_inflate_road.h"

using namespace tifftest;

namespace {

using qvtest::TWholeRoad;

// Reads file on both roads, expects the same outcome and returns the whole road's read.
void ReadBothRoads(const Bytes& file, TRead& whole, const std::string& what,
                   const TReadOptions& options = {}) {
  TRead streamed;
  {
    TWholeRoad road(true);
    ReadTiff(file, whole, options);
  }
  {
    TWholeRoad road(false);
    ReadTiff(file, streamed, options);
  }
  EXPECT_EQ(whole.aborted, streamed.aborted) << what;
  EXPECT_EQ(whole.error, streamed.error) << what;
  EXPECT_EQ(RGBA(whole), RGBA(streamed)) << what;
}

const int kW = 37, kH = 11;

Bytes PictureRows(int w = kW, int h = kH) {
  return PackRows(Samples(w, h, 3, Coded), w, h, 3, 8);
}

// The picture's rows cut into strips of rps rows, each packed by pack.
std::vector<Bytes> Strips(const Bytes& rows, size_t rowBytes, int rps,
                          const std::function<Bytes(const Bytes&)>& pack) {
  std::vector<Bytes> out;
  for (size_t at = 0; at < rows.size(); at += rowBytes * rps) {
    const size_t end = std::min(rows.size(), at + rowBytes * rps);
    out.push_back(pack(Bytes(rows.begin() + static_cast<std::ptrdiff_t>(at),
                             rows.begin() + static_cast<std::ptrdiff_t>(end))));
  }
  return out;
}

Bytes RgbFile(std::vector<Bytes> strips, int rps, bool predictor = false) {
  TFile f;
  f.pages.push_back(Page(kW, kH, 3, 8, 2, 8, std::move(strips), rps));
  if (predictor) f.pages[0].Add(317, 3, {2});
  return f.Build();
}

Bytes Plain() {
  TFile f;
  f.pages.push_back(Page(kW, kH, 3, 8, 2, 1, {PictureRows()}));
  return f.Build();
}

// Rows y0 to y1 - 1 of two 8-bit RGBA pictures of width w.
bool SameRows(const Bytes& a, const Bytes& b, int w, int y0, int y1) {
  const size_t from = static_cast<size_t>(y0) * w * 4, to = static_cast<size_t>(y1) * w * 4;
  return a.size() >= to && b.size() >= to &&
         std::equal(a.begin() + static_cast<std::ptrdiff_t>(from),
                    a.begin() + static_cast<std::ptrdiff_t>(to),
                    b.begin() + static_cast<std::ptrdiff_t>(from));
}

// A zlib stream of count bytes of value, made without holding them all.
Bytes DeflateRun(size_t count, uint8_t value) {
  z_stream z{};
  deflateInit(&z, 1);
  const Bytes chunk(1 << 20, value);
  Bytes out;
  uint8_t buffer[1 << 14];
  for (size_t left = count;;) {
    const size_t n = std::min(left, chunk.size());
    z.next_in = const_cast<Bytef*>(chunk.data());
    z.avail_in = static_cast<uInt>(n);
    left -= n;
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    do {
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      rc = deflate(&z, flush);
      out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    } while (z.avail_out == 0);
    if (rc == Z_STREAM_END || left == 0) break;
  }
  deflateEnd(&z);
  return out;
}

}  // namespace

TEST(TiffDeflate, BothRoadsGiveTheSamePictureAndFailure) {
  const Bytes rows = PictureRows();
  const size_t rowBytes = kW * 3;
  TRead plain;
  ReadTiff(Plain(), plain);
  const Bytes expected = RGBA(plain);
  auto deflate = [](const Bytes& b) { return Deflate(b); };

  // Tiles of 16 x 16 over 40 x 23: the bottom row of tiles holds rows past the picture.
  const int tw = 16, tl = 16, tiledW = 40, tiledH = 23;
  std::vector<Bytes> tiles;
  for (int ty = 0; ty < tiledH; ty += tl)
    for (int tx = 0; tx < tiledW; tx += tw)
      tiles.push_back(Deflate(PackRows(
          Samples(tw, tl, 3, [&](int x, int y, int c) { return Coded(tx + x, ty + y, c); }), tw, tl,
          3, 8)));
  TFile tiled;
  tiled.pages.push_back(Page(tiledW, tiledH, 3, 8, 2, 8, tiles));
  tiled.pages[0].tiled = true;
  tiled.pages[0].Remove(278).Add(322, 3, {tw}).Add(323, 3, {tl});

  std::vector<Bytes> planes;
  for (int c = 0; c < 3; ++c)
    planes.push_back(Deflate(PackRows(
        Samples(kW, kH, 1, [&](int x, int y, int) { return Coded(x, y, c); }), kW, kH, 1, 8)));
  TFile planar;
  planar.pages.push_back(Page(kW, kH, 3, 8, 2, 8, planes));
  planar.pages[0].Add(284, 3, {2});

  // 16-bit grey with predictor against the same samples stored plain.
  const std::vector<uint32_t> grey16 =
      Samples(kW, kH, 1, [](int x, int y, int) { return 1789u * x + 4099u * y + 3; });
  TFile grey16Plain, grey16Deflate;
  grey16Plain.pages.push_back(Page(kW, kH, 1, 16, 1, 1, {PackRows(grey16, kW, kH, 1, 16)}));
  grey16Deflate.pages.push_back(Page(
      kW, kH, 1, 16, 1, 8, {Deflate(Differenced(PackRows(grey16, kW, kH, 1, 16), kW, 1, 16))}));
  grey16Deflate.pages[0].Add(317, 3, {2});
  TRead greyPlain, tiledPlain;
  ReadTiff(grey16Plain.Build(), greyPlain);
  TFile tiledTwin;
  tiledTwin.pages.push_back(Page(tiledW, tiledH, 3, 8, 2, 1, {PictureRows(tiledW, tiledH)}));
  ReadTiff(tiledTwin.Build(), tiledPlain);

  std::vector<Bytes> damaged = Strips(rows, rowBytes, 4, deflate);
  for (size_t i = 6; i < 14; ++i) damaged[1][i] = 0xFF;
  std::vector<Bytes> badCheck = Strips(rows, rowBytes, 4, deflate);
  badCheck[2].back() ^= 1;
  // The last strip written with the rows of a full strip (padding past the picture).
  std::vector<Bytes> padded = Strips(rows, rowBytes, 4, deflate);
  Bytes lastRows(rows.begin() + 8 * rowBytes, rows.end());
  lastRows.resize(4 * rowBytes, 0x5A);
  padded.back() = Deflate(lastRows);
  Bytes extra = rows;
  extra.insert(extra.end(), 500, 7);
  // Strips of 6 rows, the second a whole stream that ends after two and a half rows (the
  // rows the first strip left in the decoder's buffers must not show through).
  std::vector<Bytes> fewer = Strips(rows, rowBytes, 6, deflate);
  fewer[1] =
      Deflate(Bytes(rows.begin() + 6 * rowBytes, rows.begin() + 8 * rowBytes + rowBytes / 2));
  // A fixed block with the literal 'A', the reserved length code 286 (which zlib refuses and
  // a whole-buffer inflater may take as length 258), a distance of 1 and the end of the
  // block, then a check value that fits neither reading.
  Bytes reserved = {0x78, 0x9C};
  {
    uint32_t acc = 0;
    int bits = 0;
    auto put = [&](uint32_t value, int n, bool huffman) {
      for (int i = 0; i < n; ++i) {
        const uint32_t bit = huffman ? value >> (n - 1 - i) & 1 : value >> i & 1;
        acc |= bit << bits;
        if (++bits == 8) {
          reserved.push_back(static_cast<uint8_t>(acc));
          acc = 0;
          bits = 0;
        }
      }
    };
    put(1, 1, false);    // the final block
    put(1, 2, false);    // fixed codes
    put(0x71, 8, true);  // 'A'
    put(0xC6, 8, true);  // 286
    put(0, 5, true);     // distance 1
    put(0, 7, true);     // end of block
    if (bits > 0) reserved.push_back(static_cast<uint8_t>(acc));
    reserved.insert(reserved.end(), {0, 0, 0, 0});
  }
  const Bytes whole = Deflate(rows);
  const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));

  struct TCase {
    const char* name;
    Bytes file;
    Bytes picture;                // what the whole picture must be, or empty
    int goodRows;                 // else: rows from the top that must equal the plain picture
    const char* error = nullptr;  // the failure it must report, or none
  } cases[] = {
      {"predictor, strips of 4 rows",
       RgbFile(Strips(rows, rowBytes, 4,
                      [&](const Bytes& b) { return Deflate(Differenced(b, kW, 3)); }),
               4, true),
       expected, 0},
      {"16-bit grey with predictor", grey16Deflate.Build(), RGBA(greyPlain), 0},
      {"tiles with rows past the picture", tiled.Build(), RGBA(tiledPlain), 0},
      {"separate planes", planar.Build(), expected, 0},
      {"one strip", RgbFile({whole}, kH), expected, 0},
      {"last strip padded to a full strip", RgbFile(padded, 4), expected, 0},
      {"more bytes than the rows need", RgbFile({Deflate(extra)}, kH), expected, 0},
      {"a whole stream of fewer bytes", RgbFile(fewer, 6), {}, 8},
      {"a stream cut short", RgbFile({cut}, kH), {}, 1},
      {"damaged data in the second strip", RgbFile(damaged, 4), {}, 4, "damaged"},
      {"a reserved length code", RgbFile({reserved}, kH), {}, 0, "invalid literal/length code"},
      {"wrong check value in the third strip", RgbFile(badCheck, 4), {}, 8, "incorrect data check"},
  };
  for (TCase& c : cases) {
    TRead r;
    ReadBothRoads(c.file, r, c.name);
    EXPECT_EQ(r.aborted, c.error != nullptr) << c.name << ": " << r.error;
    if (c.error != nullptr) {
      EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
    const Bytes got = RGBA(r);
    if (!c.picture.empty()) {
      EXPECT_EQ(got, c.picture) << c.name;
    }
    if (c.goodRows > 0) {
      EXPECT_TRUE(SameRows(got, expected, kW, 0, c.goodRows)) << c.name;
      // Rows the data never reached stay black.
      EXPECT_EQ(Pixel(r, 0, kH - 1), Argb(255, 0, 0, 0)) << c.name;
    }
  }
}

// A strip larger than a batch is inflated whole into memory of its own and handed out a
// batch at a time: the same picture as zlib's batches and as the samples stored plain; the
// same failure when its check value is wrong; the rows that arrived when it is cut short; only
// its own rows when the stream holds more.
TEST(TiffDeflate, StripLargerThanABatch) {
  const int w = 2000, h = 1500;
  const Bytes rows = PackRows(Samples(w, h, 3, Coded), w, h, 3, 8);
  TFile plain;
  plain.pages.push_back(Page(w, h, 3, 8, 2, 1, {rows}));
  TRead expected;
  ReadTiff(plain.Build(), expected);
  const Bytes picture = RGBA(expected);
  auto file = [&](Bytes z) {
    TFile f;
    f.pages.push_back(Page(w, h, 3, 8, 2, 8, {std::move(z)}));
    f.pages[0].Add(317, 3, {2});
    return f.Build();
  };
  const Bytes differenced = Differenced(rows, w, 3);
  const Bytes z = Deflate(differenced, 1);
  Bytes badCheck = z;
  badCheck.back() ^= 1;
  const Bytes cut(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(z.size() / 2));
  Bytes longer = differenced;
  longer.resize(longer.size() + size_t{3} * w * 200, 9);

  TRead whole, failed, shortened, overlong;
  ReadBothRoads(file(z), whole, "large strip");
  ASSERT_FALSE(whole.aborted) << whole.error;
  EXPECT_EQ(RGBA(whole), picture);
  ReadBothRoads(file(badCheck), failed, "large strip, wrong check value");
  EXPECT_TRUE(failed.aborted);
  ReadBothRoads(file(cut), shortened, "large strip cut short");
  EXPECT_FALSE(shortened.aborted) << shortened.error;
  EXPECT_TRUE(SameRows(RGBA(shortened), picture, w, 0, h / 4));
  EXPECT_EQ(Pixel(shortened, w - 1, h - 1), Argb(255, 0, 0, 0));
  ReadBothRoads(file(Deflate(longer, 1)), overlong, "large strip holding more than its rows");
  ASSERT_FALSE(overlong.aborted) << overlong.error;
  EXPECT_EQ(RGBA(overlong), picture);
}

// A 4 x 4 grey strip whose stream inflates to 64 MB: the rows it needs come from its start,
// and the rest is never inflated anywhere.
TEST(TiffDeflate, BombGivesItsFirstRows) {
  TFile f;
  f.pages.push_back(Page(4, 4, 1, 8, 1, 8, {DeflateRun(size_t{64} << 20, 77)}));
  TRead r;
  ReadBothRoads(f.Build(), r, "bomb");
  ASSERT_FALSE(r.aborted) << r.error;
  EXPECT_EQ(Pixel(r, 3, 3), Argb(255, 77, 77, 77));
}

TEST(WholeInflate, ResultsAgainstZlib) {
  std::mt19937 rng(11);
  // Smooth samples with noise, so that every level uses literals, matches and stored blocks.
  Bytes data(70000);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(i / 97 + (rng() % 5 == 0 ? rng() : 0));
  Bytes canary(64, 0xC3);
  for (int level : {0, 1, 6, 9}) {
    const Bytes z = Deflate(data, level);
    Bytes room(data.size() + canary.size());
    auto inflate = [&](const Bytes& in, size_t roomSize, bool verify = true) {
      std::fill(room.begin(), room.end(), 0xC3);
      return QVInflateZlibWhole(in.data(), in.size(), room.data(), roomSize, verify);
    };
    auto canaryAfter = [&](size_t at) {
      return std::equal(canary.begin(), canary.end(),
                        room.begin() + static_cast<std::ptrdiff_t>(at));
    };
    TQVInflated r = inflate(z, data.size());
    EXPECT_EQ(r.Result, TQVWholeInflate::Whole) << level;
    EXPECT_EQ(r.Bytes, data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), room.begin())) << level;
    // Bytes after the stream's end are not its business.
    Bytes trailing = z;
    trailing.insert(trailing.end(), {1, 2, 3});
    EXPECT_EQ(inflate(trailing, data.size()).Result, TQVWholeInflate::Whole);
    // A room larger than the stream: Short, with the count.
    r = inflate(z, data.size() + 10);
    EXPECT_EQ(r.Result, TQVWholeInflate::Short);
    EXPECT_EQ(r.Bytes, data.size());
    // A room smaller than the stream: nothing written past it.
    const size_t small = data.size() - 1000;
    EXPECT_EQ(inflate(z, small).Result, TQVWholeInflate::Overlong) << level;
    EXPECT_TRUE(canaryAfter(small)) << level;
    // The check value: wrong, skipped, missing.
    Bytes wrong = z;
    wrong.back() ^= 0x40;
    EXPECT_EQ(inflate(wrong, data.size()).Result, TQVWholeInflate::BadCheck);
    EXPECT_EQ(inflate(wrong, data.size(), false).Result, TQVWholeInflate::Whole);
    const Bytes noCheck(z.begin(), z.end() - 2);
    EXPECT_EQ(inflate(noCheck, data.size()).Result, TQVWholeInflate::Damaged);
    const Bytes cut(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(z.size() / 2));
    EXPECT_EQ(inflate(cut, data.size()).Result, TQVWholeInflate::Damaged) << level;
  }
  // Headers zlib refuses: another method, a window above 32 KB, a preset dictionary, bad
  // check bits.
  const Bytes z = Deflate(data);
  Bytes room(data.size());
  for (auto [cmf, flg] : {std::pair{0x79, 0x9C}, {0x88, 0x98}, {0x78, 0xBB}, {0x78, 0x9D}}) {
    Bytes bad = z;
    bad[0] = static_cast<uint8_t>(cmf);
    bad[1] = static_cast<uint8_t>(flg);
    EXPECT_EQ(QVInflateZlibWhole(bad.data(), bad.size(), room.data(), room.size(), true).Result,
              TQVWholeInflate::Damaged)
        << cmf << " " << flg;
    uLongf size = room.size();
    EXPECT_NE(uncompress(room.data(), &size, bad.data(), bad.size()), Z_OK) << "zlib agrees";
  }
}

TEST(WholeInflate, BombStopsAtTheRoom) {
  const Bytes bomb = DeflateRun(size_t{64} << 20, 0);
  Bytes room(4096 + 16, 0xC3);
  const TQVInflated r = QVInflateZlibWhole(bomb.data(), bomb.size(), room.data(), 4096, true);
  EXPECT_EQ(r.Result, TQVWholeInflate::Overlong);
  EXPECT_EQ(room[4096], 0xC3);
  EXPECT_EQ(room.back(), 0xC3);
}

// Every page of the suites' TIFF files stored with Deflate: the same on both roads.
TEST(TiffDeflate, SuiteFilesEqualOnBothRoads) {
  const std::filesystem::path root = qvtest::ConformancePath("tiff");
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no conformance suites at " << root;
  int deflatePages = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".tif" && ext != ".tiff")) continue;
    const Bytes file = qvtest::ReadFileBytes(entry.path().string());
    TRead first;
    ReadTiff(file, first, {.preview = true});
    for (int32_t page = 0; page < std::max(first.pages, 1); ++page) {
      TRead head;
      ReadTiff(file, head, {.preview = true, .index = page});
      const TIOTIFFCompression compression = head.params.TIFF_Compression;
      if (compression != ioTIFF_DEFLATE && compression != ioTIFF_ZIP) continue;
      ++deflatePages;
      TRead r;
      ReadBothRoads(file, r, entry.path().string() + " page " + std::to_string(page),
                    {.index = page});
    }
  }
  EXPECT_GE(deflatePages, 10) << "the suites' Deflate files were not found";
}
