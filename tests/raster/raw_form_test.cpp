// The raw stream form: byte layout, round trips of every format, and refusal of wrong,
// truncated or lying data without reading past its end or changing the bitmap.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "raster/bitmap.h"
#include "raster/stream.h"
#include "tests/raster/raster_test_util.h"

using namespace rastertest;

namespace {

// All ten formats go through the round-trip test, each with and without alpha and at both
// alignments.
constexpr TQVPixelFormat kAllFormats[] = {qv1g, qv8p, qv8g, qv16g, qv24RGB, qv32f,
                                          qvCMYK, qv48RGB, qvCIELab, qv32RGB};

std::vector<uint8_t> Save(TQVBitmap& b) {
  TMemoryStream stream;
  // This saves to a growable memory stream and returns its bytes. The same true flag is the one
  // the sizing test shows growing the stream in steps.
  b.SaveRAWToBufferOrStream(nullptr, &stream, true);
  return stream.Data();
}

// Every stored byte of two bitmaps, padding included.
bool SameRows(TQVBitmap& a, TQVBitmap& b) {
  // RowLen is compared too, so two bitmaps with the same pixels but different alignment count as
  // different.
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.RowLen() != b.RowLen()) return false;
  for (int32_t y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.Scanline(y), b.Scanline(y), static_cast<size_t>(a.RowLen())) != 0) return false;
  return true;
}

// Forges a 32-bit header field in native byte order at a byte offset.
void Put32(std::vector<uint8_t>& data, size_t offset, int32_t v) { std::memcpy(data.data() + offset, &v, 4); }

// A small qv8g record: 3 x 2 with an alpha channel.
std::vector<uint8_t> SmallRecord() {
  TQVBitmap b(3, 2, qv8g);
  PaintCoordinates(b);
  // One alpha value is enough to create the alpha channel, so the record carries alpha rows after
  // the image rows.
  b.AlphaChannel()->SetPixels_qv8(1, 1, 5);
  return Save(b);
}

}  // namespace

TEST(RawForm, LayoutOfASmallRecord) {
  TQVBitmap b(2, 1, qv8g);
  b.SetPixels_qv8(0, 0, 0xAA);
  b.SetPixels_qv8(1, 0, 0xBB);
  b.SetPaletteUsed(7);
  b.BlackValue = 1.5;
  b.ChannelOffset[3] = -2;
  b.Contrast = 9;
  const std::vector<uint8_t> data = Save(b);
  ASSERT_EQ(static_cast<int64_t>(data.size()), b.CalcRAWSize());
  // The size is 75 header bytes, plus the two-pixel qv8g row padded to 4 bytes at 32-bit
  // alignment, plus one alpha flag byte: 80 in all.
  ASSERT_EQ(data.size(), 75u + 4 + 1);  // no palette, one 4-byte row, no alpha
  EXPECT_EQ(std::string(data.begin(), data.begin() + 12), "TQVBITMAPRAW");
  auto i32 = [&](size_t offset) {
    int32_t v;
    std::memcpy(&v, &data[offset], 4);
    return v;
  };
  // After the 12-byte magic, the 32-bit version and palette count come at 12 and 16. With no
  // palette entries, width and height follow at 20 and 24.
  EXPECT_EQ(i32(12), 0);  // version
  EXPECT_EQ(i32(16), 0);  // palette entries
  EXPECT_EQ(i32(20), 2);  // width
  EXPECT_EQ(i32(24), 1);  // height
  EXPECT_EQ(data[28], qv8g);
  EXPECT_EQ(i32(30), 7);  // PaletteUsed
  double d;
  std::memcpy(&d, &data[34], 8);
  EXPECT_EQ(d, 1.5);      // BlackValue
  EXPECT_EQ(i32(62), -2);  // ChannelOffset[3]
  EXPECT_EQ(i32(67), 9);   // Contrast
  // BitAlignment is the last header field, so the rows start at 75.
  EXPECT_EQ(i32(71), 32);  // BitAlignment
  EXPECT_EQ(data[75], 0xAA);
  EXPECT_EQ(data[76], 0xBB);
  // The flag byte follows the row's two padding bytes, at 75 + 4 = 79. Zero means no alpha rows
  // follow.
  EXPECT_EQ(data[79], 0);  // no alpha
}

TEST(RawForm, EveryFormatRoundTripsWithAndWithoutAlpha) {
  for (TQVPixelFormat format : kAllFormats)
    for (bool withAlpha : {false, true})
      for (int32_t alignment : {32, 8}) {
        SCOPED_TRACE(testing::Message() << QVPixelFormatName(format) << (withAlpha ? " with alpha" : "")
                                        << " alignment " << alignment);
        TQVBitmap b;
        b.SetBitAlignment(alignment);
        ASSERT_TRUE(b.Allocate(13, 5, format));
        PaintCoordinates(b);
        // Only qv8p gets a palette. All 256 entries are set while PaletteUsed is 100, so the
        // entries and the used count are checked separately.
        if (format == qv8p) {
          for (int32_t i = 0; i < 256; ++i) b.SetPalette(i, CreateRGB(i, 255 - i, i / 2));
          b.SetPaletteUsed(100);
        }
        b.SetFull(true);
        b.BlackValue = 12.25;
        b.WhiteValue = 200.5;
        b.ChannelOffset[0] = 3;
        b.ChannelOffset[1] = -7;
        b.EnableChannelOffset = true;
        b.Contrast = -40;
        if (withAlpha) {
          b.AlphaChannel()->Fill(255);
          b.AlphaChannel()->SetPixels_qv8(12, 4, 17);
          // Full is cleared after the fill so that the alpha channel's flag comes back as false
          // and is not recomputed to true.
          b.AlphaChannel()->SetFull(false);
        }
        TMemoryStream stream;
        b.SaveRAWToBufferOrStream(nullptr, &stream, false);
        EXPECT_EQ(stream.Size(), b.CalcRAWSize());

        // The target starts as 2 x 2 qv24RGB with an alpha channel. The load must replace the
        // format and size, and drop alpha when the record has none.
        TQVBitmap loaded(2, 2, qv24RGB);
        loaded.AlphaChannel();
        stream.SetPosition(0);
        ASSERT_TRUE(loaded.LoadRAWFromBufferOrStream(nullptr, &stream));
        // The load consumes exactly the record and leaves the stream at its end.
        EXPECT_EQ(stream.Position(), stream.Size());
        // A freshly loaded bitmap is not marked as modified.
        EXPECT_FALSE(loaded.Modified());
        EXPECT_EQ(loaded.PixelFormat(), format);
        EXPECT_EQ(loaded.BitAlignment(), alignment);
        EXPECT_TRUE(SameRows(loaded, b));
        EXPECT_EQ(loaded.PaletteLength(), b.PaletteLength());
        for (int32_t i = 0; i < b.PaletteLength(); ++i) ASSERT_EQ(loaded.Palette(i), b.Palette(i));
        EXPECT_EQ(loaded.PaletteUsed(), b.PaletteUsed());
        EXPECT_TRUE(loaded.Full());
        EXPECT_EQ(loaded.BlackValue, 12.25);
        EXPECT_EQ(loaded.WhiteValue, 200.5);
        EXPECT_EQ(loaded.ChannelOffset[1], -7);
        EXPECT_TRUE(loaded.EnableChannelOffset);
        EXPECT_EQ(loaded.Contrast, -40);
        ASSERT_EQ(loaded.HasAlphaChannel(), withAlpha);
        if (withAlpha) {
          EXPECT_TRUE(SameRows(*loaded.AlphaChannelOpt(), *b.AlphaChannelOpt()));
          EXPECT_FALSE(loaded.AlphaChannelOpt()->Full());
          EXPECT_TRUE(loaded.AlphaChannelOpt()->IsAlpha());
        }
      }
}

TEST(RawForm, BufferFormAdvancesByTheRecordSize) {
  TQVBitmap b(7, 3, qv8p);
  PaintCoordinates(b);
  b.AlphaChannel()->Fill(3);
  // The buffer is eight bytes longer and prefilled with 0xEE, so a write past the record would
  // overwrite the guard byte checked below.
  std::vector<uint8_t> buffer(static_cast<size_t>(b.CalcRAWSize()) + 8, 0xEE);
  uint8_t* out = buffer.data();
  // The buffer form takes a pointer to the cursor and advances it by the bytes written. Loading
  // advances its own cursor the same way.
  b.SaveRAWToBufferOrStream(&out, nullptr, false);
  EXPECT_EQ(out - buffer.data(), b.CalcRAWSize());
  EXPECT_EQ(buffer[static_cast<size_t>(b.CalcRAWSize())], 0xEE);
  const uint8_t* in = buffer.data();
  TQVBitmap loaded;
  ASSERT_TRUE(loaded.LoadRAWFromBufferOrStream(&in, nullptr));
  EXPECT_EQ(in - buffer.data(), b.CalcRAWSize());
  EXPECT_TRUE(SameRows(loaded, b));
  // The fill of 3 reaches the last pixel, (6, 2), of the alpha channel.
  EXPECT_EQ(loaded.Alpha(6, 2), 3);
}

TEST(RawForm, EmptyBitmapRoundTripsAsEmpty) {
  TQVBitmap empty;
  const std::vector<uint8_t> data = Save(empty);
  TQVBitmap loaded(4, 4, qv24RGB);
  // An empty record clears a bitmap that held a 4 x 4 image.
  ASSERT_TRUE(loaded.LoadRAWFromBuffer(data.data(), static_cast<int64_t>(data.size())));
  EXPECT_TRUE(loaded.IsEmpty());
}

TEST(RawForm, SizedStreamIsGrownBeforeTheRows) {
  // A stream that records the sizes it is asked for.
  class SizingStream : public TMemoryStream {
   public:
    std::vector<int64_t> requests;
    // Each size request is logged before being passed to the memory stream.
    bool SetSize(int64_t size) override {
      requests.push_back(size);
      return TMemoryStream::SetSize(size);
    }
  } stream;
  TQVBitmap b(100, 50, qv24RGB);
  b.AlphaChannel();
  b.SaveRAWToBufferOrStream(nullptr, &stream, true);
  // The stream is grown twice. The first request covers the header and the 50 rows, and the second
  // covers the full record, including the alpha flag and alpha rows.
  ASSERT_EQ(stream.requests.size(), 2u);
  EXPECT_EQ(stream.requests[0], 75 + b.RowLen() * 50);
  EXPECT_EQ(stream.requests[1], b.CalcRAWSize());
  EXPECT_EQ(stream.Size(), b.CalcRAWSize());
}

TEST(RawForm, AnyOtherMagicIsRejectedAndNothingChanges) {
  std::vector<uint8_t> data = SmallRecord();
  for (size_t i = 0; i < 12; ++i) {
    std::vector<uint8_t> bad = data;
    // XOR with 0x20 flips the case bit of an ASCII letter, so each magic byte in turn becomes a
    // near miss.
    bad[i] ^= 0x20;
    TQVBitmap b(5, 4, qv24RGB);
    PaintCoordinates(b);
    TReadOnlyMemoryStream stream(bad.data(), static_cast<int64_t>(bad.size()));
    EXPECT_FALSE(b.LoadRAWFromBufferOrStream(nullptr, &stream));
    // The refusal comes within the magic, so no more than 12 bytes are read.
    EXPECT_LE(stream.Position(), 12);
    EXPECT_EQ(b.PixelFormat(), qv24RGB);
    EXPECT_TRUE(HasCoordinates(b));
  }
}

TEST(RawForm, TruncatedRecordsFailAtEveryLength) {
  const std::vector<uint8_t> data = SmallRecord();
  // Every prefix shorter than the full record, including zero bytes, must fail and leave the 5 x 4
  // image as it was.
  for (size_t length = 0; length < data.size(); ++length) {
    // A copy of exactly `length` bytes, so reading past it is caught by the sanitizers.
    std::vector<uint8_t> cut(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
    TQVBitmap b(5, 4, qv24RGB);
    PaintCoordinates(b);
    EXPECT_FALSE(b.LoadRAWFromBuffer(cut.data(), static_cast<int64_t>(cut.size()))) << length;
    EXPECT_TRUE(HasCoordinates(b)) << length;
    EXPECT_EQ(b.Width(), 5);
  }
}

TEST(RawForm, LyingHeadersAreRefusedBeforeAnythingIsAllocated) {
  const std::vector<uint8_t> good = SmallRecord();
  struct Case {
    const char* what;
    size_t offset;
    int32_t value;
  } cases[] = {
      {"negative version", 12, -1},
      {"palette longer than the data", 16, 257},
      {"negative palette", 16, -3},
      {"negative width", 20, -3},
      {"negative height", 24, -2},
      {"height beyond the data", 24, 1000000000},
      {"width beyond the data", 20, 2000000000},
      {"alignment of zero", 71, 0},
      {"alignment of three bits", 71, 3},
      {"row length beyond the data", 71, 4096},
  };
  // Each forged field is either invalid in itself or claims more bytes than the record holds, for
  // example a height of 1,000,000,000 rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    Put32(bad, c.offset, c.value);
    TQVBitmap b(5, 4, qv24RGB);
    PaintCoordinates(b);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(b.LoadRAWFromBuffer(bad.data(), static_cast<int64_t>(bad.size())));
    // The one-second bound checks that the refusal comes before any work sized by the claimed
    // dimensions.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    EXPECT_TRUE(HasCoordinates(b));
  }
  // An unknown pixel format ordinal.
  std::vector<uint8_t> bad = good;
  // Byte 28 is the one-byte format field. Here it is set to 11, which this test treats as no known
  // format.
  bad[28] = 11;
  TQVBitmap b;
  EXPECT_FALSE(b.LoadRAWFromBuffer(bad.data(), static_cast<int64_t>(bad.size())));
}

// Other writers may store more palette entries than a format's palette holds (256 for
// qv8p, none for qv24RGB): the palette keeps what it can hold, the rest is skipped, and the
// rows that follow are read in place.
TEST(RawForm, StoredPaletteLongerThanTheFormatHoldsIsCutToThePalette) {
  // qv8p holds 256 entries and qv24RGB holds none. Both 300 and 257 overflow the qv8p palette.
  for (TQVPixelFormat format : {qv8p, qv24RGB}) {
    for (int32_t stored : {300, 257}) {
      SCOPED_TRACE(testing::Message() << QVPixelFormatName(format) << ", " << stored << " entries");
      TQVBitmap b(7, 3, format);
      PaintCoordinates(b);
      b.AlphaChannel()->SetPixels_qv8(6, 2, 9);
      std::vector<uint8_t> data = Save(b);
      // The stored palette as another writer would have it: entry i is (i, i / 2, 255 - i % 256).
      std::vector<uint8_t> palette;
      for (int32_t i = 0; i < stored; ++i)
        palette.insert(palette.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i / 2),
                                       static_cast<uint8_t>(255 - i % 256)});
      // The saved palette sits from offset 20, between the count and the width, at 3 bytes per
      // entry. It is cut out and replaced with the longer one.
      const size_t written = size_t{3} * static_cast<size_t>(b.PaletteLength());
      data.erase(data.begin() + 20, data.begin() + 20 + static_cast<std::ptrdiff_t>(written));
      data.insert(data.begin() + 20, palette.begin(), palette.end());
      // The count field is set to match the inserted entries, so the rows follow the longer
      // palette.
      Put32(data, 16, stored);

      TQVBitmap loaded(2, 2, qv8g);
      ASSERT_TRUE(loaded.LoadRAWFromBuffer(data.data(), static_cast<int64_t>(data.size())));
      EXPECT_EQ(loaded.PixelFormat(), format);
      EXPECT_TRUE(SameRows(loaded, b));
      ASSERT_TRUE(loaded.HasAlphaChannel());
      EXPECT_EQ(loaded.Alpha(6, 2), 9);
      // Pixels never set in the alpha channel read back as 255, and the one set pixel keeps its 9.
      EXPECT_EQ(loaded.Alpha(0, 0), 255);
      // Only the entries the palette holds are compared. Entries beyond them were skipped without
      // shifting the rows.
      for (int32_t i = 0; i < loaded.PaletteLength(); ++i)
        ASSERT_EQ(loaded.Palette(i), CreateRGB(255 - i, i / 2, i)) << i;  // TRGB stores B, G, R

      // A count whose entries would run past the rows and the end of the data fails
      // without a change.
      Put32(data, 16, stored + static_cast<int32_t>(data.size()) / 3);
      // The load fails and the 5 x 4 image is kept unchanged.
      TQVBitmap kept(5, 4, qv24RGB);
      PaintCoordinates(kept);
      EXPECT_FALSE(kept.LoadRAWFromBuffer(data.data(), static_cast<int64_t>(data.size())));
      EXPECT_TRUE(HasCoordinates(kept));
    }
  }
}

TEST(RawForm, LoadingIntoThePlatformLocationKeepsIt) {
  TQVBitmap source(6, 3, qv24RGB);
  PaintCoordinates(source);
  const std::vector<uint8_t> data = Save(source);
  TQVBitmap b;
  // qvTBitmap places the storage in the platform bitmap. The load must keep that location and not
  // switch to memory storage.
  b.SetLocation(qvTBitmap);
  ASSERT_TRUE(b.Allocate(2, 2, qv24RGB));
  ASSERT_TRUE(b.LoadRAWFromBuffer(data.data(), static_cast<int64_t>(data.size())));
  EXPECT_EQ(b.Location(), qvTBitmap);
  EXPECT_TRUE(HasCoordinates(b));
  // A format the platform bitmap cannot hold is refused there.
  TQVBitmap deep(2, 2, qv48RGB);
  const std::vector<uint8_t> deepData = Save(deep);
  EXPECT_FALSE(b.LoadRAWFromBuffer(deepData.data(), static_cast<int64_t>(deepData.size())));
}
