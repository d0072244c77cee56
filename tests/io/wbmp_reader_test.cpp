// The wireless bitmap reader: whole multi-byte sizes, bit polarity, and the files it must
// refuse.
#include <gtest/gtest.h>

#include "io/wbmp/read_wbmp.h"
#include "tests/io/simple_formats_support.h"

namespace {

using qvtest::TReadResult;
using simpletest::ExpectCleanFailure;
using simpletest::ReadWbmp;

// Type 0, fixed header 0, width and height as multi-byte integers, then rows of fill.
std::vector<uint8_t> Wbmp(std::vector<uint8_t> size, int32_t rowBytes, int32_t rows, uint8_t fill) {
  std::vector<uint8_t> out = {0, 0};
  out.insert(out.end(), size.begin(), size.end());
  out.insert(out.end(), static_cast<size_t>(rowBytes) * rows, fill);
  return out;
}

TEST(WbmpReader, SizesAboveOneByteAreReadWhole) {
  // 300 = 0x82 0x2C and 2 = 0x02: a width that kept only its low 8 bits would read as 44.
  TReadResult r;
  std::vector<uint8_t> file = Wbmp({0x82, 0x2C, 0x02}, 38, 2, 0x00);
  file[5] = 0x80;  // the first pixel of row 0 white
  ReadWbmp(file, r);
  ASSERT_FALSE(r.aborted) << r.error;
  EXPECT_EQ(r.bitmap.Width(), 300);
  EXPECT_EQ(r.bitmap.Height(), 2);
  EXPECT_EQ(r.params.Width, 300);
  ASSERT_EQ(r.bitmap.PixelFormat(), qv1g);
  // 1 is white, as in the file.
  EXPECT_TRUE(r.bitmap.Pixels_qv1g(0, 0));
  EXPECT_FALSE(r.bitmap.Pixels_qv1g(1, 0));
  EXPECT_FALSE(r.bitmap.Pixels_qv1g(299, 1));
  EXPECT_EQ(r.params.BitsPerSample, 1);
  EXPECT_EQ(r.params.ImageCount(), 1);
}

TEST(WbmpReader, MultiByteIntegers) {
  struct TCase {
    std::vector<uint8_t> bytes;
    uint32_t value;
    bool complete;
  };
  const std::vector<TCase> cases = {
      {{0x00}, 0, true},
      {{0x7F}, 127, true},
      {{0x81, 0x00}, 128, true},
      {{0xFF, 0xFF, 0xFF, 0x7F}, (1u << 28) - 1, true},
      {{0x81, 0x80, 0x80, 0x80, 0x00}, 0, false},  // still asking for more after 4 bytes
      {{0x81}, 1, false},                          // the stream ends inside
  };
  for (const TCase& c : cases) {
    TMemoryStream s(c.bytes);
    bool complete = !c.complete;
    const uint32_t value = ParseUINTVar(s, &complete);
    EXPECT_EQ(complete, c.complete);
    if (c.complete) {
      EXPECT_EQ(value, c.value);
    }
    EXPECT_LE(s.Position(), 4);
  }
}

TEST(WbmpReader, RefusesWhatIsNotAType0Bitmap) {
  struct TCase {
    const char* name;
    std::vector<uint8_t> file;
  };
  std::vector<uint8_t> typeOne = Wbmp({8, 1}, 1, 1, 0xFF);
  typeOne[0] = 1;
  std::vector<uint8_t> extHeader = Wbmp({8, 1}, 1, 1, 0xFF);
  extHeader[1] = 0x20;
  const std::vector<TCase> cases = {
      {"type 1", typeOne},
      {"fixed header not 0", extHeader},
      {"width 0", Wbmp({0, 4}, 1, 4, 0)},
      {"height 0", Wbmp({8, 0}, 1, 1, 0)},
      {"rows cut short", Wbmp({16, 4}, 2, 3, 0)},
      {"endless width", {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
      {"65535 x 65535 in a few bytes", Wbmp({0x83, 0xFF, 0x7F, 0x83, 0xFF, 0x7F}, 4, 1, 0)},
      {"empty", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TReadResult r;
    ReadWbmp(c.file, r);
    ExpectCleanFailure(r);
  }
  TReadResult preview;
  ReadWbmp(Wbmp({0x81, 0x00, 3}, 0, 0, 0), preview, true);
  EXPECT_FALSE(preview.aborted);
  EXPECT_EQ(preview.params.Width, 128);
  EXPECT_EQ(preview.params.Height, 3);
  EXPECT_TRUE(preview.bitmap.IsEmpty());
}

}  // namespace
