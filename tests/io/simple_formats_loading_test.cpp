// The PCX, Targa, portable-map and wireless-bitmap readers through the I/O component: a failed
// load leaves the shown image as it was, parameters alone for the open dialog, PCX stream
// headers, the Targa alpha channel, and the wireless bitmap found by its extension only.
#include <gtest/gtest.h>

#include "io/quorvex_io.h"
#include "raster/bitmap_rgba.h"
#include "tests/io/io_test_util.h"
#include "tests/io/simple_formats_support.h"

namespace {

using simpletest::Bytes;
using simpletest::TPcxSpec;
using simpletest::TTgaSpec;

// 4 x 2 at 24 bits, a different colour in every pixel.
std::vector<uint8_t> GoodPcx() {
  // Three planes over 24 line bytes, which is 4 pixels × 2 rows × 3 planes, each byte a different
  // multiple of 10.
  TPcxSpec s;
  s.planes = 3;
  for (int i = 0; i < 24; ++i) s.lines.push_back(static_cast<uint8_t>(10 * i));
  return s.Build();
}

TEST(SimpleFormatsLoading, AFailedLoadLeavesTheShownImageAsItWas) {
  iotest::TTempDir dir;
  TQVBitmap target;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);
  // A good image is loaded first so that there is a shown picture for the failures to preserve.
  ASSERT_TRUE(io.LoadFromFile(dir.Write("good.pcx", GoodPcx()), true)) << io.LastError();
  const std::vector<uint8_t> shown = QVBitmapToRGBA(target);
  ASSERT_EQ(target.Width(), 4);

  TTgaSpec tga;
  tga.depth = 4;
  TPcxSpec pcx;
  pcx.width = 88;
  pcx.bytesPerLine = 12;
  pcx.lines.assign(100, 1);
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> bad = {
      {"bad.pcx", pcx.Build()},
      {"bad.tga", tga.Build()},
      {"bad.ppm", Bytes("P6 2 2 0\n123456789012")},
      {"bad.wbmp", {0, 0, 16, 4, 1, 2}},
  };
  for (const auto& [name, bytes] : bad) {
    SCOPED_TRACE(name);
    // Each failure sets the abort flag and a reason while leaving the attached bitmap's pixels as
    // they were.
    EXPECT_FALSE(io.LoadFromFile(dir.Write(name, bytes), true));
    EXPECT_TRUE(io.Aborting());
    EXPECT_FALSE(io.LastError().empty());
    EXPECT_EQ(QVBitmapToRGBA(target), shown);
  }
}

TEST(SimpleFormatsLoading, ParametersAloneForTheOpenDialog) {
  iotest::TTempDir dir;
  TTgaSpec tga;
  tga.width = 300;
  tga.height = 200;
  tga.imageType = 10;
  struct TCase {
    std::string name;
    std::vector<uint8_t> bytes;
    TIOFileType type;
    int32_t width, height;
  };
  const std::vector<TCase> cases = {
      {"a.pcx", GoodPcx(), ioPCX, 4, 2},
      {"a.tga", tga.Build(), ioTGA, 300, 200},
      {"a.pgm", Bytes("P5 7 5 255\n"), ioPXM, 7, 5},
      {"a.wbmp", {0, 0, 0x82, 0x2C, 9}, ioWBMP, 300, 9},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TQVBitmap target;
    TQuorvexIO io;
    io.SetAttachedQVBitmap(&target);
    ASSERT_TRUE(io.ParamsFromFile(dir.Write(c.name, c.bytes), true)) << io.LastError();
    EXPECT_EQ(io.Params().FileType, c.type);
    EXPECT_EQ(io.Params().Width, c.width);
    EXPECT_EQ(io.Params().Height, c.height);
    // Reading only the parameters leaves the attached bitmap empty.
    EXPECT_TRUE(target.IsEmpty());
  }
}

TEST(SimpleFormatsLoading, PcxStreamHeaders) {
  const std::vector<uint8_t> pcx = GoodPcx();
  for (bool older : {false, true}) {
    SCOPED_TRACE(older ? "PCX" : "PCX2");
    // A header, the PCX data, then bytes of something else.
    std::vector<uint8_t> bytes =
        older ? std::vector<uint8_t>{'P', 'C', 'X', 0}
              : std::vector<uint8_t>{'P', 'C', 'X', '2', 0, 0, 0, 0, 0, 0, 0, 0};
    if (!older) bytes[8] = static_cast<uint8_t>(pcx.size());
    bytes.insert(bytes.end(), pcx.begin(), pcx.end());
    // Seven trailing bytes of another kind follow the newer form; the load must stop at the given
    // length rather than read them.
    if (!older) bytes.insert(bytes.end(), 7, 0xEE);
    TMemoryStream stream(bytes);
    TQVBitmap target;
    TQuorvexIO io;
    io.SetAttachedQVBitmap(&target);
    io.StreamHeaders = true;
    ASSERT_TRUE(io.LoadFromStream(stream, ioPCX)) << io.LastError();
    EXPECT_EQ(target.Width(), 4);
    if (!older) {
      EXPECT_EQ(stream.Position(), static_cast<int64_t>(12 + pcx.size()));
    }
  }
  TMemoryStream wrong(Bytes("JFIF\0\0\0\0\0\0\0\0"));
  TQuorvexIO io;
  TQVBitmap target;
  io.SetAttachedQVBitmap(&target);
  io.StreamHeaders = true;
  // A stream header that is neither form makes the load fail.
  EXPECT_FALSE(io.LoadFromStream(wrong, ioPCX));
}

TEST(SimpleFormatsLoading, TargaAlphaBecomesTheAlphaChannel) {
  TTgaSpec s;
  s.depth = 32;
  s.width = 2;
  s.height = 1;
  // Two 32-bit pixels whose alpha bytes are 0 and 128, so the alpha channel is present and not
  // fully opaque.
  s.pixels = {1, 2, 3, 0, 4, 5, 6, 128};
  TMemoryStream stream(s.Build());
  TQVBitmap target;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);
  ASSERT_TRUE(io.LoadFromStream(stream, ioTGA)) << io.LastError();
  ASSERT_TRUE(target.HasAlphaChannel());
  EXPECT_EQ(target.Alpha(0, 0), 0);
  EXPECT_EQ(target.Alpha(1, 0), 128);
  EXPECT_FALSE(target.AlphaChannel()->Full());

  s.pixels[7] = 0;  // all alpha bytes 0: no alpha channel
  TMemoryStream clear(s.Build());
  // The same component and bitmap are reused; the second load replaces the alpha state of the
  // first.
  ASSERT_TRUE(io.LoadFromStream(clear, ioTGA));
  EXPECT_FALSE(target.HasAlphaChannel());
}

TEST(SimpleFormatsLoading, WirelessBitmapsAreFoundByTheirExtensionOnly) {
  iotest::TTempDir dir;
  const std::vector<uint8_t> wbmp = {0, 0, 8, 2, 0xF0, 0x0F};
  TQVBitmap target;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);
  ASSERT_TRUE(io.LoadFromFile(dir.Write("pic.wbmp", wbmp), true)) << io.LastError();
  EXPECT_EQ(io.Params().FileType, ioWBMP);
  EXPECT_EQ(target.Width(), 8);
  // The same bytes under a name with no known extension are not recognised by their content, so
  // the load fails.
  EXPECT_FALSE(io.LoadFromFile(dir.Write("pic.bin", wbmp), true));
}

}  // namespace
