// A raw record written whole into room the bitmap lays out: the rows land in the bitmap's
// own storage (nothing copied), the result equals the record read from a stream, and what
// cannot be laid out or is damaged leaves the bitmap as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "raster/bitmap.h"
#include "raster/raw_head.h"
#include "raster/storage.h"
#include "raster/stream.h"
#include "tests/raster/raster_test_util.h"

using namespace rastertest;

namespace {

using Bytes = std::vector<uint8_t>;
using TRawInPlace = TQVBitmap::TRawInPlace;

// A record of the format, its rows coded by position, with a palette and an alpha channel
// when asked.
Bytes Record(TQVPixelFormat format, bool alpha, int32_t width = 37, int32_t height = 11) {
  TQVBitmap b(width, height, format);
  PaintCoordinates(b);
  if (format == qv8p)
    for (int32_t i = 0; i < 256; ++i) b.SetPalette(i, TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
  if (alpha)
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) b.AlphaChannel()->SetPixels_qv8(x, y, uint8_t(x * 5 + y));
  TMemoryStream stream;
  b.SaveRAWToBufferOrStream(nullptr, &stream, true);
  return stream.Data();
}

TQVRawHead HeadOf(const Bytes& record) {
  TQVRawHead head;
  TReadOnlyMemoryStream stream(record.data(), static_cast<int64_t>(record.size()));
  EXPECT_TRUE(QVReadRawHead(stream, head));
  return head;
}

// Writes `bytes` into the room as a whole-buffer inflater would, remembering where.
struct TWriter {
  Bytes bytes;
  uint8_t* room = nullptr;
  int calls = 0;
  int64_t operator()(uint8_t* to, size_t size) {
    ++calls;
    room = to;
    if (bytes.size() > size) return -1;  // more than the room: an overlong stream
    std::memcpy(to, bytes.data(), bytes.size());
    return static_cast<int64_t>(bytes.size());
  }
};

// Every byte of the rows, the palette and the alpha channel, and the adjustments.
void ExpectSameImage(TQVBitmap& a, TQVBitmap& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  ASSERT_EQ(a.PixelFormat(), b.PixelFormat());
  EXPECT_EQ(a.Location(), b.Location());
  const int64_t bytes = QVBitmapRowLen(a.Width(), a.BitCount(), 8);
  for (int32_t y = 0; y < a.Height(); ++y)
    ASSERT_EQ(std::memcmp(a.Scanline(y), b.Scanline(y), static_cast<size_t>(bytes)), 0) << "row " << y;
  ASSERT_EQ(a.PaletteLength(), b.PaletteLength());
  for (int32_t i = 0; i < a.PaletteLength(); ++i) EXPECT_TRUE(a.Palette(i) == b.Palette(i)) << i;
  ASSERT_EQ(a.HasAlphaChannel(), b.HasAlphaChannel());
  if (a.HasAlphaChannel())
    for (int32_t y = 0; y < a.Height(); ++y)
      ASSERT_EQ(std::memcmp(a.AlphaChannel()->Scanline(y), b.AlphaChannel()->Scanline(y),
                            static_cast<size_t>(a.Width())), 0) << "alpha row " << y;
  EXPECT_EQ(a.Full(), b.Full());
  EXPECT_EQ(a.Contrast, b.Contrast);
}

struct TCase {
  TQVPixelFormat format;
  bool platform;
  bool alpha;
  TRawInPlace expected;
};

TEST(RawInPlace, RowsLandInTheStorageAndTheImageEqualsTheStreamedOne) {
  const TCase cases[] = {
      {qv1g, false, false, TRawInPlace::Loaded},     {qv8p, false, true, TRawInPlace::Loaded},
      {qv8g, false, false, TRawInPlace::Loaded},     {qv16g, false, true, TRawInPlace::Loaded},
      {qv24RGB, false, true, TRawInPlace::Loaded},   {qv48RGB, false, false, TRawInPlace::Loaded},
      {qv32f, false, false, TRawInPlace::Loaded},    {qv32RGB, false, true, TRawInPlace::Loaded},
      {qv1g, true, false, TRawInPlace::Loaded},      {qv8p, true, false, TRawInPlace::Loaded},
      {qv8g, true, true, TRawInPlace::Loaded},       {qv24RGB, true, false, TRawInPlace::Loaded},
      {qv24RGB, true, true, TRawInPlace::Loaded},    {qv32RGB, true, false, TRawInPlace::Loaded},
      // The platform bitmap would convert these: the streaming road converts them.
      {qv16g, true, false, TRawInPlace::Unsuitable}, {qv48RGB, true, true, TRawInPlace::Unsuitable},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + (c.platform ? " platform" : " memory") +
                 (c.alpha ? " alpha" : ""));
    TWriter writer{Record(c.format, c.alpha)};
    const TQVRawHead head = HeadOf(writer.bytes);
    TQVBitmap inPlace, streamed;
    if (c.platform) {
      inPlace.SetLocation(qvTBitmap);
      streamed.SetLocation(qvTBitmap);
    }
    ASSERT_EQ(inPlace.LoadRAWInPlace(head, std::ref(writer)), c.expected);
    if (c.expected != TRawInPlace::Loaded) {
      EXPECT_EQ(writer.calls, 0);
      EXPECT_TRUE(inPlace.IsEmpty());
      continue;
    }
    // The rows are where the writer put them: top first, at the stored row length.
    EXPECT_EQ(inPlace.Scanline(0), writer.room + head.headBytes);
    EXPECT_EQ(inPlace.Scanline(inPlace.Height() - 1),
              writer.room + head.headBytes + (inPlace.Height() - 1) * head.rowLen);
    ASSERT_TRUE(streamed.LoadRAWFromBuffer(writer.bytes.data(), static_cast<int64_t>(writer.bytes.size())));
    ExpectSameImage(inPlace, streamed);
    // The storage lives on as any other: written, copied and freed.
    static_cast<uint8_t*>(inPlace.Scanline(3))[0] ^= 0xFF;
    TQVBitmap copy;
    copy.Assign(&inPlace);
    EXPECT_EQ(static_cast<uint8_t*>(copy.Scanline(3))[0], static_cast<uint8_t*>(streamed.Scanline(3))[0] ^ 0xFF);
  }
}

TEST(RawInPlace, StorageThatCannotBeLaidOutIsLeftToTheStreamingRoad) {
  TWriter writer{Record(qv24RGB, false)};
  const TQVRawHead head = HeadOf(writer.bytes);
  TQVBitmap toFile;
  toFile.SetMinFileSize(head.rowsBytes - 1);  // a bitmap this large goes to a temporary file
  EXPECT_EQ(toFile.LoadRAWInPlace(head, std::ref(writer)), TRawInPlace::Unsuitable);
  QVSetOneBlockLimit(head.rowsBytes - 1);  // memory refused
  TQVBitmap refused;
  EXPECT_EQ(refused.LoadRAWInPlace(head, std::ref(writer)), TRawInPlace::Unsuitable);
  QVSetOneBlockLimit(-1);
  EXPECT_EQ(writer.calls, 0);
}

TEST(RawInPlace, DamagedRecordsFailAndLeaveTheBitmapAsItWas) {
  const Bytes plain = Record(qv24RGB, false);
  const Bytes withAlpha = Record(qv24RGB, true);
  const TQVRawHead head = HeadOf(plain);
  const size_t flagAt = static_cast<size_t>(head.headBytes + head.rowsBytes);
  Bytes noFlag(plain.begin(), plain.begin() + static_cast<ptrdiff_t>(flagAt));
  Bytes extra = plain;
  extra.push_back(0);
  Bytes alphaCut(withAlpha.begin(), withAlpha.end() - 3);
  Bytes alphaFlagOnly = plain;
  alphaFlagOnly[flagAt] = 1;
  Bytes tooLong = withAlpha;
  tooLong.insert(tooLong.end(), 64, 7);
  const std::pair<const char*, Bytes> cases[] = {
      {"cut before the alpha flag", noFlag}, {"a byte past the record", extra},
      {"alpha rows cut short", alphaCut},    {"alpha flag without rows", alphaFlagOnly},
      {"longer than the room", tooLong},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    TQVBitmap b(5, 4, qv8g);
    PaintCoordinates(b);
    TWriter writer{bytes};
    EXPECT_EQ(b.LoadRAWInPlace(head, std::ref(writer)), TRawInPlace::Failed);
    EXPECT_EQ(writer.calls, 1);
    EXPECT_EQ(b.Width(), 5);
    EXPECT_EQ(b.PixelFormat(), qv8g);
    EXPECT_TRUE(HasCoordinates(b));
  }
}

}  // namespace
