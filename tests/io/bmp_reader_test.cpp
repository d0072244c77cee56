// The BMP reader on small files built byte by byte: row order, depths, palettes, bit
// fields, transparency, run-length data, parameters, and hostile headers and data.
#include <gtest/gtest.h>

#include "io/quorvex_io.h"
#include "io/bmp/read_bmp.h"
#include "raster/bitmap_rgba.h"
#include "tests/io/io_test_util.h"

namespace {

using iotest::TBmpSpec;

struct TReadResult {
  bool ok = false;
  std::string error;
  TQVBitmap bitmap;
  std::unique_ptr<TQVMask> alpha;
  TIOParams params;
};

std::unique_ptr<TReadResult> Read(const std::vector<uint8_t>& bytes, bool ignoreAlpha = false,
                                  bool native = false, bool preview = false) {
  auto r = std::make_unique<TReadResult>();
  r->params.IsNativePixelFormat = native;
  TReadOnlyMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
  TQVStandaloneProgress progress;
  BMPReadStream(stream, r->bitmap, 0, r->params, progress.rec, preview, false, r->alpha, ignoreAlpha);
  r->ok = !progress.aborting.load();
  r->error = progress.error;
  return r;
}

// The loaded image as 0xAARRGGBB per pixel, rows from the top.
std::vector<uint32_t> Pixels(TQVBitmap& bitmap, TQVMask* alpha = nullptr) {
  if (alpha != nullptr) bitmap.AlphaChannel()->CopyFromTQVMask(alpha);
  const std::vector<uint8_t> rgba = QVBitmapToRGBA(bitmap);
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < bitmap.Height(); ++y)
    for (int32_t x = 0; x < bitmap.Width(); ++x) out.push_back(iotest::PixelAt(rgba, bitmap.Width(), x, y));
  return out;
}

std::vector<uint8_t> Bytes32(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(w >> (8 * k)));
  return out;
}

TEST(BmpReader, TopDownRowsShowTheSamePicture) {
  TBmpSpec up;
  up.width = 3;
  up.height = 2;
  up.pixels = iotest::Rows24(3, {{0x102030, 0x405060, 0x708090}, {0xA0B0C0, 0xD0E0F0, 0x010203}});
  TBmpSpec down = up;
  down.height = -2;
  down.pixels = iotest::Rows24(3, {{0xA0B0C0, 0xD0E0F0, 0x010203}, {0x102030, 0x405060, 0x708090}});
  auto a = Read(up.Build());
  auto b = Read(down.Build());
  ASSERT_TRUE(a->ok && b->ok);
  EXPECT_EQ(b->params.Height, 2);
  const std::vector<uint32_t> expected = {0xFFA0B0C0, 0xFFD0E0F0, 0xFF010203, 0xFF102030, 0xFF405060, 0xFF708090};
  EXPECT_EQ(Pixels(a->bitmap), expected);
  EXPECT_EQ(Pixels(b->bitmap), expected);
}

TEST(BmpReader, ThirtyTwoBitAlpha) {
  // 2 x 2, top-down: top row half transparent, bottom row opaque.
  TBmpSpec spec;
  spec.bits = 32;
  spec.width = 2;
  spec.height = -2;
  spec.pixels = Bytes32({0x80112233, 0x00445566, 0xFF778899, 0xFFAABBCC});
  auto r = Read(spec.Build());
  ASSERT_TRUE(r->ok);
  ASSERT_NE(r->alpha, nullptr);
  EXPECT_EQ(Pixels(r->bitmap, r->alpha.get()),
            (std::vector<uint32_t>{0x80112233, 0x00445566, 0xFF778899, 0xFFAABBCC}));
  EXPECT_EQ(r->params.BitsPerSample, 8);
  EXPECT_EQ(r->params.SamplesPerPixel, 4);

  // Alpha bytes all 0 or all 255 carry no transparency; ignoring alpha never makes a mask.
  for (uint32_t a : {0x00000000u, 0xFF000000u}) {
    spec.pixels = Bytes32({a | 0x010203, a | 0x040506, a | 0x070809, a | 0x0A0B0C});
    auto plain = Read(spec.Build());
    ASSERT_TRUE(plain->ok);
    EXPECT_EQ(plain->alpha, nullptr) << std::hex << a;
    EXPECT_EQ(Pixels(plain->bitmap)[1], 0xFF040506u);
  }
  spec.pixels = Bytes32({0x80112233, 0x00445566, 0xFF778899, 0xFFAABBCC});
  EXPECT_EQ(Read(spec.Build(), /*ignoreAlpha=*/true)->alpha, nullptr);
}

TEST(BmpReader, ComponentGivesAlphaOnlyWithTransparencyHandling) {
  iotest::TTempDir dir;
  TBmpSpec spec;
  spec.bits = 32;
  spec.width = 1;
  spec.height = 1;
  spec.pixels = Bytes32({0x40102030});
  const std::string file = dir.Write("a.bmp", spec.Build());
  for (bool handle : {false, true}) {
    TQVBitmap target;
    TQuorvexIO io;
    io.SetAttachedQVBitmap(&target);
    io.Params().BMP_HandleTransparency = handle;
    ASSERT_TRUE(io.LoadFromFile(file, true));
    EXPECT_EQ(target.HasAlphaChannel(), handle);
    if (handle) {
      EXPECT_EQ(target.Alpha(0, 0), 0x40);
    }
  }
}

TEST(BmpReader, OneBitPalettes) {
  // 3 x 1: bits 1 0 1 with palette (white, black) equal bits 0 1 0 with (black, white).
  TBmpSpec wb;
  wb.bits = 1;
  wb.width = 3;
  wb.height = 1;
  wb.palette = {0xFFFFFF, 0x000000};
  wb.pixels = {0xA0, 0, 0, 0};
  TBmpSpec bw = wb;
  bw.palette = {0x000000, 0xFFFFFF};
  bw.pixels = {0x40, 0, 0, 0};
  auto a = Read(wb.Build());
  auto b = Read(bw.Build());
  ASSERT_TRUE(a->ok && b->ok);
  EXPECT_EQ(a->bitmap.PixelFormat(), qv1g);
  EXPECT_EQ(Pixels(a->bitmap), (std::vector<uint32_t>{0xFF000000, 0xFFFFFFFF, 0xFF000000}));
  EXPECT_EQ(Pixels(b->bitmap), Pixels(a->bitmap));

  // Two colours that are not black and white show as themselves.
  TBmpSpec colour = wb;
  colour.palette = {0x0000FF, 0xFF8000};
  auto c = Read(colour.Build());
  ASSERT_TRUE(c->ok);
  EXPECT_EQ(Pixels(c->bitmap), (std::vector<uint32_t>{0xFFFF8000, 0xFF0000FF, 0xFFFF8000}));
}

TEST(BmpReader, PalettesAndHeaders) {
  // 8 bits, colours used 0: the palette has 256 entries.
  TBmpSpec pal8;
  pal8.bits = 8;
  pal8.width = 2;
  pal8.height = 1;
  pal8.palette.resize(256);
  for (uint32_t i = 0; i < 256; ++i) pal8.palette[i] = i * 0x010101;
  pal8.colorsUsed = 0;
  pal8.pixels = {7, 200, 0, 0};
  auto r = Read(pal8.Build());
  ASSERT_TRUE(r->ok);
  EXPECT_EQ(r->params.ColorMapCount(), 256);
  EXPECT_EQ(Pixels(r->bitmap), (std::vector<uint32_t>{0xFF070707, 0xFFC8C8C8}));
  EXPECT_EQ(r->params.BMP_Version, ioBMP_BM3);

  // A version 5 header (124 bytes): the palette follows the header.
  TBmpSpec v5 = pal8;
  v5.headerSize = 124;
  auto r5 = Read(v5.Build());
  ASSERT_TRUE(r5->ok);
  EXPECT_EQ(r5->params.BMP_Version, ioBMP_BM);
  EXPECT_EQ(Pixels(r5->bitmap), Pixels(r->bitmap));

  // Native pixel format keeps the indices and the palette.
  auto native = Read(pal8.Build(), false, /*native=*/true);
  ASSERT_TRUE(native->ok);
  EXPECT_EQ(native->bitmap.PixelFormat(), qv8p);
  EXPECT_EQ(native->bitmap.Pixels_qv8(1, 0), 200);
  EXPECT_EQ(native->bitmap.Palette(200), (TRGB{200, 200, 200}));

  // The OS/2 core header: 3-byte palette entries, default resolution.
  TBmpSpec os2;
  os2.headerSize = 12;
  os2.bits = 4;
  os2.width = 3;
  os2.height = 1;
  os2.palette.assign(16, 0);
  os2.palette[1] = 0x112233;
  os2.palette[15] = 0xFFEEDD;
  os2.pixels = {0x1F, 0x10, 0, 0};
  auto o = Read(os2.Build());
  ASSERT_TRUE(o->ok) << o->error;
  EXPECT_EQ(o->params.BMP_Version, ioBMP_BMOS2V1);
  EXPECT_EQ(o->params.DpiX(), 300);
  EXPECT_EQ(Pixels(o->bitmap), (std::vector<uint32_t>{0xFF112233, 0xFFFFEEDD, 0xFF112233}));

  // Colours used above 256 count as 0 (2^depth entries).
  TBmpSpec many = pal8;
  many.colorsUsed = 100000;
  auto m = Read(many.Build());
  ASSERT_TRUE(m->ok);
  EXPECT_EQ(m->params.ColorMapCount(), 256);
}

TEST(BmpReader, SixteenBitLayouts) {
  struct Case {
    const char* what;
    uint32_t compression;
    std::vector<uint32_t> masks;
    uint16_t word;
    uint32_t expected;
  };
  const Case cases[] = {
      {"5-5-5 white", 0, {}, 0x7FFF, 0xFFFFFFFF},
      {"5-5-5 pure red", 0, {}, 0x7C00, 0xFFFF0000},
      {"5-5-5 one step of blue", 0, {}, 0x0001, 0xFF000008},
      {"5-6-5 green keeps 6 bits", 3, {0xF800, 0x07E0, 0x001F}, 0x07E0, 0xFF00FF00},
      {"5-6-5 one step of green", 3, {0xF800, 0x07E0, 0x001F}, 0x0020, 0xFF000400},
      {"a mask of all 32 bits: grey levels", 3, {0xFFFFFFFF, 0, 0}, 0xAB12, 0xFFABABAB},
  };
  for (const Case& c : cases) {
    TBmpSpec spec;
    spec.bits = 16;
    spec.width = 1;
    spec.height = 1;
    spec.compression = c.compression;
    spec.masks = c.masks;
    spec.pixels = {static_cast<uint8_t>(c.word), static_cast<uint8_t>(c.word >> 8), 0, 0};
    auto r = Read(spec.Build());
    ASSERT_TRUE(r->ok) << c.what;
    EXPECT_EQ(Pixels(r->bitmap)[0], c.expected) << c.what;
    EXPECT_EQ(r->params.BitsPerSample, 5);
    EXPECT_EQ(r->params.SamplesPerPixel, 3);
  }
  // Native pixel format keeps grey words whole.
  TBmpSpec grey;
  grey.bits = 16;
  grey.width = 1;
  grey.height = 1;
  grey.compression = 3;
  grey.masks = {0xFFFFFFFF, 0, 0};
  grey.pixels = {0x12, 0xAB, 0, 0};
  auto g = Read(grey.Build(), false, /*native=*/true);
  ASSERT_TRUE(g->ok);
  ASSERT_EQ(g->bitmap.PixelFormat(), qv16g);
  EXPECT_EQ(g->bitmap.Pixels_qv16g(0, 0), 0xAB12);
}

TBmpSpec Rle8(int32_t width, int32_t height, std::vector<uint8_t> data) {
  TBmpSpec spec;
  spec.bits = 8;
  spec.compression = 1;
  spec.width = width;
  spec.height = height;
  spec.palette.resize(256);
  for (uint32_t i = 0; i < 256; ++i) spec.palette[i] = i;  // index i is blue i
  spec.pixels = std::move(data);
  return spec;
}

std::vector<uint32_t> Blues(std::initializer_list<uint32_t> values) {
  std::vector<uint32_t> out;
  for (uint32_t v : values) out.push_back(0xFF000000 | v);
  return out;
}

TEST(BmpReader, RunLengthData) {
  struct Case {
    const char* what;
    TBmpSpec spec;
    std::vector<uint32_t> expected;  // rows from the top
  };
  const Case cases[] = {
      // Bottom row first: run of 2 x 5, absolute 7 8 9 (padded; 9 falls past the row and is
      // dropped), end of line, run 4 x 3.
      {"runs and absolute blocks", Rle8(4, 2, {2, 5, 0, 3, 7, 8, 9, 0, 0, 0, 4, 3, 0, 1}),
       Blues({3, 3, 3, 3, 5, 5, 7, 8})},
      // Delta mid-row: one pixel, then 2 right and 1 up, then one more pixel.
      {"delta", Rle8(4, 2, {1, 9, 0, 2, 2, 1, 1, 6, 0, 1}), Blues({0, 0, 0, 6, 9, 0, 0, 0})},
      // A run longer than the row, then an absolute block: nothing past the row is written.
      {"run past the row", Rle8(3, 1, {200, 4, 0, 3, 1, 2, 3, 0}), Blues({4, 4, 4})},
      // Rows past the image and deltas past it end the data.
      {"end of line past the image", Rle8(2, 1, {2, 1, 0, 0, 2, 2, 0, 0, 2, 3}), Blues({1, 1})},
      {"delta past the image", Rle8(2, 2, {1, 1, 0, 2, 0, 9, 2, 2}), Blues({0, 0, 1, 0})},
      // Data that ends inside an absolute block keeps what it holds.
      {"absolute block cut short", Rle8(4, 1, {0, 4, 1, 2}), Blues({1, 2, 0, 0})},
  };
  for (const Case& c : cases) {
    auto r = Read(c.spec.Build());
    ASSERT_TRUE(r->ok) << c.what << ": " << r->error;
    EXPECT_EQ(r->params.BMP_Compression, ioBMP_RLE) << c.what;
    EXPECT_EQ(Pixels(r->bitmap), c.expected) << c.what;
  }

  // RLE4: nibbles alternate, pixels past the row are dropped.
  TBmpSpec rle4;
  rle4.bits = 4;
  rle4.compression = 2;
  rle4.width = 3;
  rle4.height = 1;
  rle4.palette.resize(16);
  for (uint32_t i = 0; i < 16; ++i) rle4.palette[i] = i;
  rle4.pixels = {5, 0x12, 0, 1};
  auto r4 = Read(rle4.Build());
  ASSERT_TRUE(r4->ok) << r4->error;
  EXPECT_EQ(Pixels(r4->bitmap), Blues({1, 2, 1}));
  rle4.pixels = {0, 3, 0x34, 0x50, 0, 1};
  auto a4 = Read(rle4.Build());
  ASSERT_TRUE(a4->ok);
  EXPECT_EQ(Pixels(a4->bitmap), Blues({3, 4, 5}));
}

// Encoders that write every RLE8 row padded to a multiple of 4 pixels: a 61-pixel-wide
// picture stored as rows of 64, the 3 extra pixels black. Nothing past the width may land
// in the picture; it must equal the same picture stored uncompressed, pixel for pixel.
TEST(BmpReader, Rle8RowsPaddedPastTheWidthEqualTheUncompressedPicture) {
  const int32_t width = 61, stored = 64, height = 4;
  auto index = [](int32_t x, int32_t y) { return static_cast<uint8_t>(1 + (x / 5 + 3 * y) % 200); };
  TBmpSpec plain;
  plain.bits = 8;
  plain.width = width;
  plain.height = height;
  plain.palette.resize(256);
  for (uint32_t i = 1; i < 256; ++i) plain.palette[i] = (i * 0x3F1D2Bu) & 0xFFFFFF;  // index 0 black
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) plain.pixels.push_back(index(x, y));
    plain.pixels.resize(plain.pixels.size() + 3, 0);  // rows padded to 4 bytes
  }
  TBmpSpec rle = plain;
  rle.compression = 1;
  rle.pixels.clear();
  for (int32_t y = 0; y < height; ++y) {
    std::vector<uint8_t> row;
    for (int32_t x = 0; x < stored; ++x) row.push_back(x < width ? index(x, y) : 0);
    // Rows 0 and 2 as runs only; rows 1 and 3 end in an absolute block across the width.
    const int32_t runsEnd = y % 2 == 0 ? stored : 50;
    for (int32_t x = 0; x < runsEnd;) {
      int32_t n = 1;
      while (x + n < runsEnd && row[x + n] == row[x]) ++n;
      rle.pixels.insert(rle.pixels.end(), {static_cast<uint8_t>(n), row[x]});
      x += n;
    }
    if (runsEnd < stored) {
      rle.pixels.insert(rle.pixels.end(), {0, static_cast<uint8_t>(stored - runsEnd)});
      rle.pixels.insert(rle.pixels.end(), row.begin() + runsEnd, row.end());  // 14 bytes: even
    }
    rle.pixels.insert(rle.pixels.end(), {0, 0});
  }
  rle.pixels.insert(rle.pixels.end(), {0, 1});
  for (bool native : {false, true}) {
    SCOPED_TRACE(native ? "native" : "24-bit");
    auto a = Read(plain.Build(), false, native);
    auto b = Read(rle.Build(), false, native);
    ASSERT_TRUE(a->ok && b->ok) << a->error << b->error;
    const std::vector<uint32_t> expected = Pixels(a->bitmap), decoded = Pixels(b->bitmap);
    ASSERT_EQ(decoded.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
      ASSERT_EQ(decoded[i], expected[i]) << "first difference at x " << i % width << ", y " << i / width;
  }
}

TEST(BmpReader, ParametersAndPreview) {
  TBmpSpec spec;
  spec.width = 5;
  spec.height = -3;
  spec.ppmX = 2835;
  spec.ppmY = 3937;
  spec.pixels = std::vector<uint8_t>(16 * 3, 0);
  auto r = Read(spec.Build(), false, false, /*preview=*/true);
  ASSERT_TRUE(r->ok);
  EXPECT_TRUE(r->bitmap.IsEmpty());
  EXPECT_EQ(r->params.Width, 5);
  EXPECT_EQ(r->params.Height, 3);
  EXPECT_EQ(r->params.OriginalHeight, 3);
  EXPECT_EQ(r->params.DpiX(), 72);
  EXPECT_EQ(r->params.DpiY(), 100);
  EXPECT_EQ(r->params.ImageCount(), 1);
  EXPECT_EQ(r->params.BMP_Compression, ioBMP_UNCOMPRESSED);
}

TEST(BmpReaderBadInput, HostileHeadersFailCleanly) {
  struct Case {
    const char* what;
    TBmpSpec spec;
  };
  auto with = [](auto change) {
    TBmpSpec s;
    s.width = 2;
    s.height = 2;
    s.pixels = std::vector<uint8_t>(16, 0x7F);
    change(s);
    return s;
  };
  const Case cases[] = {
      {"width 2^31-1", with([](TBmpSpec& s) { s.width = INT32_MAX; })},
      {"height 2^31-1", with([](TBmpSpec& s) { s.height = INT32_MAX; })},
      {"height -2^31", with([](TBmpSpec& s) { s.height = INT32_MIN; })},
      {"negative width", with([](TBmpSpec& s) { s.width = -2; })},
      {"60000 x 60000 from a few bytes", with([](TBmpSpec& s) { s.width = s.height = 60000; })},
      {"RLE8 claiming 30000 x 30000", with([](TBmpSpec& s) {
         s.bits = 8;
         s.compression = 1;
         s.width = s.height = 30000;
         s.pixels = {0, 1};
       })},
      {"pixel offset past the end", with([](TBmpSpec& s) {
         s.pixelOffset = 100000;
         s.padToOffset = false;
       })},
      {"bit depth 30000", with([](TBmpSpec& s) { s.bits = 30000; })},
      {"bit depth 0", with([](TBmpSpec& s) { s.bits = 0; })},
      {"RLE8 with 24 bits", with([](TBmpSpec& s) { s.compression = 1; })},
      {"RLE stored top-down", with([](TBmpSpec& s) {
         s.bits = 8;
         s.compression = 1;
         s.height = -2;
       })},
      {"unknown compression", with([](TBmpSpec& s) { s.compression = 77; })},
      {"info header of 7 bytes", with([](TBmpSpec& s) { s.headerSize = 7; })},
  };
  for (const Case& c : cases) {
    auto r = Read(c.spec.Build());
    EXPECT_FALSE(r->ok) << c.what;
    EXPECT_FALSE(r->error.empty()) << c.what;
    EXPECT_TRUE(r->bitmap.IsEmpty()) << c.what;
  }
  std::vector<uint8_t> notBmp = with([](TBmpSpec&) {}).Build();
  notBmp[1] = 'A';
  EXPECT_FALSE(Read(notBmp)->ok);
}

TEST(BmpReaderBadInput, TruncationAtEveryLength) {
  // Files of every kind, cut at every length: each read either fails cleanly or yields a
  // bitmap of the header's size (the missing rows defined, not garbage).
  std::vector<TBmpSpec> specs;
  TBmpSpec s24;
  s24.width = 3;
  s24.height = 3;
  s24.pixels = iotest::Rows24(3, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  specs.push_back(s24);
  specs.push_back(Rle8(4, 3, {2, 5, 0, 3, 7, 8, 9, 0, 0, 2, 1, 1, 3, 3, 0, 0, 4, 4, 0, 1}));
  TBmpSpec s32;
  s32.bits = 32;
  s32.compression = 3;
  s32.headerSize = 56;
  s32.width = 2;
  s32.height = 2;
  s32.pixels = Bytes32({0x80FF0000, 0x8000FF00, 0x800000FF, 0x80FFFFFF});
  specs.push_back(s32);
  TBmpSpec os2;
  os2.headerSize = 12;
  os2.bits = 8;
  os2.width = 2;
  os2.height = 2;
  os2.palette.assign(256, 0x123456);
  os2.pixels = {1, 2, 0, 0, 3, 4, 0, 0};
  specs.push_back(os2);
  for (size_t k = 0; k < specs.size(); ++k) {
    const std::vector<uint8_t> full = specs[k].Build();
    for (size_t len = 0; len < full.size(); ++len) {
      const std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(len));
      auto r = Read(cut);
      if (r->ok && !r->bitmap.IsEmpty()) {
        EXPECT_EQ(r->bitmap.Width(), r->params.Width) << "spec " << k << " cut at " << len;
        EXPECT_EQ(r->bitmap.Height(), r->params.Height) << "spec " << k << " cut at " << len;
      } else if (!r->ok) {
        EXPECT_FALSE(r->error.empty()) << "spec " << k << " cut at " << len;
      }
    }
  }
}

}  // namespace

namespace {

TEST(BmpReader, DataWithoutFileHeader) {
  // Resource data and icon images start with the info header.
  TBmpSpec spec;
  spec.bits = 8;
  spec.width = 2;
  spec.height = 1;
  spec.palette = {0x000000, 0x336699};
  spec.pixels = {1, 0, 0, 0};
  const std::vector<uint8_t> file = spec.Build();
  const std::vector<uint8_t> dib(file.begin() + 14, file.end());
  for (bool asResource : {false, true}) {
    TReadOnlyMemoryStream stream(dib.data(), static_cast<int64_t>(dib.size()));
    TQVBitmap bitmap;
    TIOParams params;
    params.IsResource = asResource;
    TQVStandaloneProgress progress;
    std::unique_ptr<TQVMask> alpha;
    BMPReadStream(stream, bitmap, 0, params, progress.rec, false, /*missingFileHead=*/!asResource, alpha, false);
    ASSERT_FALSE(progress.aborting) << progress.error;
    EXPECT_EQ(Pixels(bitmap), (std::vector<uint32_t>{0xFF336699, 0xFF000000}));
  }
}

TEST(BmpReader, AbortFromTheProgressHandlerLeavesTheShownImage) {
  iotest::TTempDir dir;
  TBmpSpec small;
  small.width = 1;
  small.height = 1;
  small.pixels = iotest::Rows24(1, {{0x123456}});
  TBmpSpec tall;
  tall.width = 2;
  tall.height = 50;
  tall.pixels.assign(8 * 50, 0xFF);
  TQVBitmap target;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);
  ASSERT_TRUE(io.LoadFromFile(dir.Write("small.bmp", small.Build()), true));
  std::vector<int32_t> reported;
  io.OnProgress = [&](TObject*, int32_t percentage) {
    reported.push_back(percentage);
    if (percentage >= 10 && percentage < 100) io.SetAborting(true);
  };
  EXPECT_FALSE(io.LoadFromFile(dir.Write("tall.bmp", tall.Build()), ioBMP));
  ASSERT_GE(reported.size(), 2u);
  EXPECT_LT(reported[reported.size() - 2], 20);  // stopped at the row after the abort
  EXPECT_EQ(reported.back(), 100);              // finish work still reports the end
  ASSERT_EQ(target.Width(), 1);
  EXPECT_EQ(target.Pixels(0, 0), (TRGB{0x56, 0x34, 0x12}));
}

}  // namespace
