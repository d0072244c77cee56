// The bitmap container: allocation, row addressing, palette, alpha channel, pixel access,
// fills and copies.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "raster/bitmap.h"
#include "raster/settings.h"

namespace {

// A pixel value that encodes its coordinates, so misplaced rows or columns show.
uint8_t Code(int32_t x, int32_t y) { return static_cast<uint8_t>(x * 7 + y * 31 + 1); }

// Writes Code(i, y) into every byte i of each row, so the pattern runs over bytes, not pixels: a
// 7-pixel qv24RGB row gets Code(0, y) to Code(20, y). The cast to uint8_t wraps the values, e.g.
// Code(40, 0) = 281 becomes 25, so distant bytes can share a value.
void PaintCoordinates(TQVBitmap& b) {
  // At 8-bit alignment the row length is the unpadded byte count (3 qv24RGB pixels give 9, not the
  // 12 of 32-bit rows), so padding bytes are never written or checked.
  const int32_t bytes = static_cast<int32_t>(QVBitmapRowLen(b.Width(), b.BitCount(), 8));
  for (int32_t y = 0; y < b.Height(); ++y) {
    // Rows are reached through Scanline, so the pattern follows the logical row order whatever the
    // origin or memory layout.
    auto* row = static_cast<uint8_t*>(b.Scanline(y));
    for (int32_t i = 0; i < bytes; ++i) row[i] = Code(i, y);
  }
}

// Compares every unpadded byte with Code shifted by (dx, dy) and stops at the first mismatch; with
// the default zero shift it accepts exactly what PaintCoordinates wrote.
bool HasCoordinates(TQVBitmap& b, int32_t dx = 0, int32_t dy = 0) {
  const int32_t bytes = static_cast<int32_t>(QVBitmapRowLen(b.Width(), b.BitCount(), 8));
  for (int32_t y = 0; y < b.Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(b.Scanline(y));
    for (int32_t i = 0; i < bytes; ++i)
      if (row[i] != Code(i + dx, y + dy)) return false;
  }
  return true;
}

}  // namespace

// Row lengths round width times bits up to the alignment: 3 qv24RGB pixels are 72 bits, 96 at
// 32-bit alignment (12 bytes) and 80 at 16-bit (10); 9 qv1g pixels are 9 bits, 32 at 32-bit
// alignment (4 bytes) and 16 at 8-bit (2); qvnull has 0 bits and so an empty row.
TEST(PixelFormat, TablesAndRowLengths) {
  struct Case {
    TQVPixelFormat format;
    int32_t bits, channels, width, alignment;
    int64_t rowLen;
  } cases[] = {
      {qv24RGB, 24, 3, 3, 32, 12},  // 9 bytes padded to 32 bits
      {qv24RGB, 24, 3, 3, 8, 9},
      {qv24RGB, 24, 3, 3, 16, 10},
      {qv1g, 1, 1, 9, 32, 4},
      {qv1g, 1, 1, 9, 8, 2},
      {qv8p, 8, 1, 5, 32, 8},
      {qv16g, 16, 1, 3, 32, 8},
      {qv32f, 32, 1, 3, 64, 16},
      {qvCMYK, 32, 4, 1, 32, 4},
      {qv48RGB, 48, 3, 3, 32, 20},
      {qvCIELab, 24, 3, 2, 32, 8},
      {qv32RGB, 32, 4, 2, 32, 8},
      {qvnull, 0, 0, 5, 32, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QVPixelFormatName(c.format));
    EXPECT_EQ(QVPixelFormat2BitCount(c.format), c.bits);
    EXPECT_EQ(QVPixelFormat2ChannelCount(c.format), c.channels);
    // Row lengths are 64-bit: 100000000 pixels of 48 bits are 4.8e9 bits, which a 32-bit product
    // would overflow before the division by 8 gives 600000000.
    EXPECT_EQ(QVBitmapRowLen(c.width, c.bits, c.alignment), c.rowLen);
  }
  // The ordinal is masked with 127.
  EXPECT_EQ(QVPixelFormat2BitCount(static_cast<TQVPixelFormat>(128 + qv48RGB)), 48);
  // A wide row of a deep format does not wrap around 32 bits.
  EXPECT_EQ(QVBitmapRowLen(100000000, 48, 32), 600000000);
}

// Every case has a non-positive side or the qvnull format. Each starts from an allocated 4x4
// bitmap, and the refusal must drop that block and leave both sides 0, while still recording the
// requested format.
TEST(Bitmap, RefusedAllocationsLeaveAnEmptyBitmap) {
  struct Case {
    int32_t width, height;
    TQVPixelFormat format;
  } cases[] = {{0, 10, qv24RGB}, {-1, 5, qv24RGB}, {10, 0, qv8g}, {10, -3, qv8g}, {10, 10, qvnull}};
  for (const Case& c : cases) {
    TQVBitmap b(4, 4, qv24RGB);
    EXPECT_FALSE(b.Allocate(c.width, c.height, c.format));
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
    EXPECT_EQ(b.PixelFormat(), c.format);
  }
}

// 100000 x 100000 pixels of 6 bytes each; steady_clock is monotonic, so a clock change cannot
// distort the timing, and the refusal must return in under five seconds with the bitmap left
// empty.
TEST(Bitmap, AbsurdAllocationFailsQuicklyWithoutTouchingTheDisk) {
  TQVBitmap b;
  const auto start = std::chrono::steady_clock::now();
  // 60 GB: more than this machine's memory and more than its disk may give a temporary file.
  EXPECT_FALSE(b.Allocate(100000, 100000, qv48RGB));
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 5.0);
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.Width(), 0);
}

// 5 qv24RGB pixels are 15 bytes, padded to 16 at the default 32-bit alignment. Memory is
// bottom-up: row 3 has the lowest address, row 0 lies 3 × 16 bytes above it, and the block start
// (the bottom row) is 64-byte aligned. Allocation alone does not set Modified.
TEST(Bitmap, OneBlockIsBottomUpAnd64ByteAligned) {
  TQVBitmap b(5, 4, qv24RGB);
  ASSERT_EQ(b.Location(), qvMemory);
  EXPECT_EQ(b.RowLen(), 16);
  auto* top = static_cast<uint8_t*>(b.Scanline(0));
  auto* bottom = static_cast<uint8_t*>(b.Scanline(3));
  EXPECT_EQ(top - bottom, 3 * 16);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(bottom) % 64, 0u);
  EXPECT_FALSE(b.Modified());
}

// A top-left origin must move rows in memory so that Scanline(y) still yields the painted row y;
// afterwards each row lies RowLen bytes above the previous one, and switching back keeps the image
// too.
TEST(Bitmap, OriginFlipKeepsTheImageAndMakesTheBlockTopDown) {
  TQVBitmap b(7, 5, qv24RGB);
  PaintCoordinates(b);
  b.SetOrigin(qvboTOPLEFT);
  EXPECT_TRUE(HasCoordinates(b));
  EXPECT_EQ(static_cast<uint8_t*>(b.Scanline(1)) - static_cast<uint8_t*>(b.Scanline(0)), b.RowLen());
  b.SetOrigin(qvboBOTTOMLEFT);
  EXPECT_TRUE(HasCoordinates(b));
}

// qv8p gets 256 palette entries, all counted as used; indices 256 and -1 are out of range, so
// those writes do nothing and reading entry 256 yields black. A qv24RGB image has no palette
// buffer at all.
TEST(Bitmap, PaletteBelongsToIndexedImagesAndIgnoresOutOfRangeWrites) {
  TQVBitmap indexed(2, 2, qv8p);
  EXPECT_EQ(indexed.PaletteLength(), 256);
  EXPECT_EQ(indexed.PaletteUsed(), 256);
  indexed.SetPalette(255, CreateRGB(1, 2, 3));
  indexed.SetPalette(256, CreateRGB(9, 9, 9));
  indexed.SetPalette(-1, CreateRGB(9, 9, 9));
  EXPECT_EQ(indexed.Palette(255), CreateRGB(1, 2, 3));
  EXPECT_EQ(indexed.Palette(256), CreateRGB(0, 0, 0));
  TQVBitmap colour(2, 2, qv24RGB);
  EXPECT_EQ(colour.PaletteLength(), 0);
  EXPECT_EQ(colour.GetPaletteBuffer(), nullptr);
}

// AlphaChannelOpt only looks and returns nullptr while there is none; AlphaChannel creates a qv8g
// bitmap of the same size filled with 255, so it reports Full and Alpha reads 255. SetAlpha on the
// owner writes into that bitmap and clears its Full flag.
TEST(Bitmap, AlphaChannelIsCreatedOpaqueOnlyWhenAskedFor) {
  TQVBitmap b(3, 2, qv24RGB);
  EXPECT_EQ(b.AlphaChannelOpt(), nullptr);
  EXPECT_FALSE(b.HasAlphaChannel());
  TQVBitmap* alpha = b.AlphaChannel();
  ASSERT_NE(alpha, nullptr);
  EXPECT_TRUE(b.HasAlphaChannel());
  EXPECT_TRUE(alpha->IsAlpha());
  EXPECT_EQ(alpha->PixelFormat(), qv8g);
  EXPECT_EQ(alpha->Width(), 3);
  EXPECT_EQ(alpha->Height(), 2);
  EXPECT_TRUE(alpha->Full());
  EXPECT_EQ(b.Alpha(2, 1), 255);
  // An alpha channel never gets one of its own.
  EXPECT_EQ(alpha->AlphaChannel(), nullptr);
  // A single transparent value is no longer "full".
  b.SetAlpha(1, 1, 10);
  EXPECT_EQ(alpha->Pixels_qv8(1, 1), 10);
  EXPECT_FALSE(alpha->Full());
  // A new allocation drops it.
  b.Allocate(4, 4, qv24RGB);
  EXPECT_FALSE(b.HasAlphaChannel());
}

// Full follows the values written: Fill(0) clears it and Fill(255) sets it. FillRect takes
// inclusive corners, so (2, 1, 2, 1) changes pixel (2, 1) alone; a rectangle reaching far past the
// bitmap is clipped to all of it, and filling that with 255 makes it Full again.
TEST(Bitmap, FullFollowsFillsOfTheAlphaChannel) {
  TQVBitmap b(4, 3, qv24RGB);
  TQVBitmap* alpha = b.AlphaChannel();
  alpha->Fill(0);
  EXPECT_FALSE(alpha->Full());
  alpha->Fill(255);
  EXPECT_TRUE(alpha->Full());
  alpha->FillRect(2, 1, 2, 1, 254);
  EXPECT_FALSE(alpha->Full());
  EXPECT_EQ(alpha->Pixels_qv8(2, 1), 254);
  EXPECT_EQ(alpha->Pixels_qv8(1, 1), 255);
  alpha->FillRect(-5, -5, 100, 100, 255);
  EXPECT_TRUE(alpha->Full());
}

// With the CMYK profile off, qvCMYK uses the formula. A TColor keeps red in its low byte and
// qv24RGB stores blue, green, red, so orange becomes {64, 160, 255}. Only the largest value of a
// format (255, 65535, white) counts as Full. qv8p truncates 7.9 to 7, qv16g stores 258 low byte
// first, and qv48RGB repeats each 8-bit channel in both bytes of its word (255 gives 0xFFFF).
TEST(Bitmap, FillEncodesTheValueForEachFormat) {
  QVGlobalSettings().UseCMYKProfile = false;
  const TColor orange = 0x0040A0FF;  // R 255, G 160, B 64
  struct Case {
    TQVPixelFormat format;
    double value;
    std::vector<uint8_t> pixel;
    bool full;
  } cases[] = {
      {qv8g, 200, {200}, false},
      {qv8g, 255, {255}, true},
      {qv8p, 7.9, {7}, false},
      {qv16g, 65535, {0xFF, 0xFF}, true},
      {qv16g, 258, {0x02, 0x01}, false},
      {qv24RGB, orange, {64, 160, 255}, false},
      {qv24RGB, clWhite, {255, 255, 255}, true},
      {qv24RGB, clBtnFace, {240, 240, 240}, false},
      {qv48RGB, orange, {0xFF, 0xFF, 0xA0, 0xA0, 0x40, 0x40}, false},
      {qvCMYK, orange, {255, 160, 64, 255}, false},
      {qv32RGB, static_cast<double>(0x800000FFu), {0, 0, 255, 0x80}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QVPixelFormatName(c.format));
    TQVBitmap b(3, 2, c.format);
    b.Fill(c.value);
    EXPECT_EQ(b.Full(), c.full);
    // Each pixel is compared at x times the pixel's byte size from the row start, over every row
    // and column.
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 3; ++x)
        EXPECT_EQ(0, std::memcmp(static_cast<uint8_t*>(b.Scanline(y)) + x * c.pixel.size(), c.pixel.data(), c.pixel.size()));
  }
  TQVBitmap f(2, 2, qv32f);
  f.Fill(1.0);
  EXPECT_TRUE(f.Full());
  EXPECT_EQ(f.Pixels_qv32f(1, 1), 1.0f);
  // 11 one-bit pixels span two bytes, so pixel 10 tests the second byte; Fill(3) sets every bit
  // and marks the image Full. FillRect(3, 0, 9, 0, 0) then clears columns 3 to 9 of row 0 only,
  // leaving column 2, column 10 and row 1 set.
  TQVBitmap bw(11, 2, qv1g);
  bw.Fill(3);
  EXPECT_TRUE(bw.Full());
  EXPECT_TRUE(bw.Pixels_qv1g(10, 1));
  bw.FillRect(3, 0, 9, 0, 0);
  EXPECT_TRUE(bw.Pixels_qv1g(2, 0));
  EXPECT_FALSE(bw.Pixels_qv1g(3, 0));
  EXPECT_FALSE(bw.Pixels_qv1g(9, 0));
  EXPECT_TRUE(bw.Pixels_qv1g(10, 0));
  EXPECT_TRUE(bw.Pixels_qv1g(5, 1));
}

// A TRGBA fill writes the colour and creates an alpha channel holding its fourth value: qv32RGB
// keeps all four bytes and is Full, while the alpha channel of 7 is not.
TEST(Bitmap, FillRgbaFillsTheColourAndTheAlphaChannel) {
  TQVBitmap quad(2, 2, qv32RGB);
  quad.Fill(TRGBA{255, 255, 255, 7});
  EXPECT_EQ(quad.Pixels_qv32RGB(1, 1), (TRGBA{255, 255, 255, 7}));
  EXPECT_TRUE(quad.Full());
  ASSERT_TRUE(quad.HasAlphaChannel());
  EXPECT_EQ(quad.Alpha(0, 0), 7);
  EXPECT_FALSE(quad.AlphaChannelOpt()->Full());

  // TRGBA lists blue, green, red, alpha, so {0, 0, 255, 255} is red, whose grey is 255 × 21 div
  // 100 = 53; the alpha channel is created even for 255, and it is Full.
  TQVBitmap grey(2, 2, qv8g);
  grey.Fill(TRGBA{0, 0, 255, 255});  // red
  EXPECT_EQ(grey.Pixels_qv8(0, 0), 53);
  EXPECT_TRUE(grey.AlphaChannelOpt()->Full());
}

// Each format has the colour written at pixel (1, 0) and read back as a colour: grey formats keep
// only the weighted grey 117, CMYK loses a level on two channels, and qv1g reads back white.
TEST(Bitmap, PixelsReadEveryFormatAsColour) {
  QVGlobalSettings().UseCMYKProfile = false;
  const TRGB colour = CreateRGB(200, 100, 50);
  struct Case {
    TQVPixelFormat format;
    TRGB expected;
  } cases[] = {
      {qv24RGB, colour},
      {qv32RGB, colour},
      {qv48RGB, colour},
      {qv8g, CreateRGB(117, 117, 117)},   // (200*21 + 100*71 + 50*8) div 100
      {qv16g, CreateRGB(117, 117, 117)},
      {qv32f, CreateRGB(117, 117, 117)},  // the float grey 117/255 read back
      {qvCMYK, CreateRGB(200, 99, 49)},  // the stored inks keep whole bytes: 127 * 200 div 255
      {qv1g, CreateRGB(255, 255, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QVPixelFormatName(c.format));
    TQVBitmap b(2, 1, c.format);
    b.SetPixels(1, 0, colour);
    EXPECT_EQ(b.Pixels(1, 0), c.expected);
  }
  // An indexed image is not written through colours.
  TQVBitmap indexed(1, 1, qv8p);
  indexed.SetPixels_qv8(0, 0, 3);
  indexed.SetPalette(3, CreateRGB(1, 2, 3));
  // Colour writes leave a qv8p pixel alone, so it keeps index 3 and still reads as palette entry
  // 3.
  indexed.SetPixels(0, 0, colour);
  EXPECT_EQ(indexed.Pixels(0, 0), CreateRGB(1, 2, 3));
}

// Fill marks the bitmap Modified and calls OnChanged once with the bitmap as sender;
// SetModified(false) clears the flag without a call, and SetModified(true) calls it again.
TEST(Bitmap, ChangedSetsModifiedAndCallsTheEvent) {
  TQVBitmap b(2, 2, qv8g);
  EXPECT_FALSE(b.Modified());
  int calls = 0;
  TObject* sender = nullptr;
  b.OnChanged = [&](TObject* s) { ++calls, sender = s; };
  b.Fill(3);
  EXPECT_TRUE(b.Modified());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(sender, &b);
  b.SetModified(false);
  EXPECT_FALSE(b.Modified());
  EXPECT_EQ(calls, 1);
  b.SetModified(true);
  EXPECT_EQ(calls, 2);
}

// The pointer constructor copies pixels, palette and PaletteUsed, black and white values, channel
// offsets, contrast, dither method, origin and alpha channel, and the copy starts unmodified.
TEST(Bitmap, AssignCopiesEverythingThatTravelsWithAnImage) {
  TQVBitmap source(6, 4, qv8p);
  PaintCoordinates(source);
  source.SetPalette(9, CreateRGB(9, 8, 7));
  source.SetPaletteUsed(17);
  source.BlackValue = 3;
  source.WhiteValue = 99;
  source.ChannelOffset[2] = -4;
  source.EnableChannelOffset = true;
  source.Contrast = 12;
  source.DefaultDitherMethod = qvOrdered;
  source.AlphaChannel()->SetPixels_qv8(5, 3, 77);
  source.SetOrigin(qvboTOPLEFT);

  TQVBitmap copy(&source);
  EXPECT_FALSE(copy.Modified());
  EXPECT_EQ(copy.PixelFormat(), qv8p);
  EXPECT_TRUE(HasCoordinates(copy));
  EXPECT_EQ(copy.Palette(9), CreateRGB(9, 8, 7));
  EXPECT_EQ(copy.PaletteUsed(), 17);
  EXPECT_EQ(copy.BlackValue, 3);
  EXPECT_EQ(copy.WhiteValue, 99);
  EXPECT_EQ(copy.ChannelOffset[2], -4);
  EXPECT_TRUE(copy.EnableChannelOffset);
  EXPECT_EQ(copy.Contrast, 12);
  EXPECT_EQ(copy.DefaultDitherMethod, qvOrdered);
  EXPECT_EQ(copy.Origin(), qvboTOPLEFT);
  ASSERT_TRUE(copy.HasAlphaChannel());
  EXPECT_EQ(copy.Alpha(5, 3), 77);
  // Different Scanline addresses show the copy has a block of its own.
  EXPECT_NE(copy.Scanline(0), source.Scanline(0));

  // A source without alpha removes the destination's.
  TQVBitmap plain(2, 2, qv24RGB);
  // A source without alpha removes the destination's alpha channel, and the destination takes the
  // source's size.
  copy.Assign(&plain);
  EXPECT_FALSE(copy.HasAlphaChannel());
  EXPECT_EQ(copy.Width(), 2);
}

// AssignImage takes the source's format and pixels but keeps the destination's own alpha channel
// (40 everywhere); an empty source is ignored.
TEST(Bitmap, AssignImageKeepsTheAlphaChannel) {
  TQVBitmap dest(3, 3, qv24RGB);
  dest.AlphaChannel()->Fill(40);
  TQVBitmap source(3, 3, qv8g);
  PaintCoordinates(source);
  dest.AssignImage(&source);
  EXPECT_EQ(dest.PixelFormat(), qv8g);
  EXPECT_TRUE(HasCoordinates(dest));
  ASSERT_TRUE(dest.HasAlphaChannel());
  EXPECT_EQ(dest.Alpha(2, 2), 40);
  // An empty source changes nothing.
  TQVBitmap empty;
  dest.AssignImage(&empty);
  EXPECT_EQ(dest.Width(), 3);
}

// Arguments are source corner, destination corner, width, height. A negative destination corner
// trims the overlap and moves the source start by the same amount: (-5, -5) starts at (6, 7) with
// 5 × 5 left. A negative source corner is clamped to 0 without moving the destination or shrinking
// the size. Destination (8, 9) in 10 × 10 leaves 2 × 1, as does source (18, 19) in 20 × 20.
TEST(Bitmap, CopyRectToClipsAgainstBothBitmaps) {
  TQVBitmap source(20, 20, qv8g);
  PaintCoordinates(source);
  struct Case {
    int32_t srcX, srcY, dstX, dstY, width, height;
    int32_t firstSrcX, firstSrcY, firstDstX, firstDstY, copiedW, copiedH;
  } cases[] = {
      {2, 3, 1, 1, 4, 5, 2, 3, 1, 1, 4, 5},
      // A destination offset of (-5, -5) starts the source 5 further in.
      {1, 2, -5, -5, 10, 10, 6, 7, 0, 0, 5, 5},
      // Source start clamped into the source.
      {-4, -4, 0, 0, 3, 3, 0, 0, 0, 0, 3, 3},
      // Cut by the destination's right and bottom edges.
      {0, 0, 8, 9, 10, 10, 0, 0, 8, 9, 2, 1},
      // Cut by the source's edges.
      {18, 19, 0, 0, 10, 10, 18, 19, 0, 0, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.srcX << "," << c.srcY << " -> " << c.dstX << "," << c.dstY);
    TQVBitmap dest(10, 10, qv8g);
    dest.Fill(0);
    source.CopyRectTo(&dest, c.srcX, c.srcY, c.dstX, c.dstY, c.width, c.height);
    int copied = 0;
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 0; x < 10; ++x) {
        const bool inside = x >= c.firstDstX && x < c.firstDstX + c.copiedW && y >= c.firstDstY && y < c.firstDstY + c.copiedH;
        // qv8g has one byte per pixel, so source column x holds Code(x, y) and each inside pixel
        // maps back to its source column and row.
        const uint8_t expected = inside ? Code(c.firstSrcX + x - c.firstDstX, c.firstSrcY + y - c.firstDstY) : 0;
        EXPECT_EQ(dest.Pixels_qv8(x, y), expected) << x << "," << y;
        copied += inside;
      }
    // The count equals the expected area only when the expected rectangle lies wholly within the
    // 10 × 10 destination, which checks the case data itself.
    EXPECT_EQ(copied, c.copiedW * c.copiedH);
  }
}

// Row 1 has every third bit set (0, 3, ..., 18). Copying 13 bits from (1, 1) to (5, 0) shifts them
// by 4 within the bytes, so destination x holds source x - 4, set when x - 4 is a multiple of 3,
// and the 1s from Fill remain outside columns 5 to 17. Into qv24RGB a set bit becomes white and a
// clear bit black.
TEST(Bitmap, CopyRectToConvertsOnlyTheBlackAndWhitePairs) {
  TQVBitmap bits(19, 2, qv1g);
  bits.Fill(0);
  for (int32_t x = 0; x < 19; x += 3) bits.SetPixels_qv1g(x, 1, true);
  // Bits at any offset.
  TQVBitmap shifted(19, 2, qv1g);
  shifted.Fill(1);
  bits.CopyRectTo(&shifted, 1, 1, 5, 0, 13, 1);
  for (int32_t x = 0; x < 19; ++x)
    EXPECT_EQ(shifted.Pixels_qv1g(x, 0), x >= 5 && x < 18 ? (x - 4) % 3 == 0 : true) << x;
  // Black and white expanded to colour.
  TQVBitmap colour(19, 2, qv24RGB);
  colour.Fill(clRed);
  bits.CopyRectTo(&colour, 0, 0, 0, 0, 19, 2);
  EXPECT_EQ(colour.Pixels_qv24RGB(3, 1), CreateRGB(255, 255, 255));
  EXPECT_EQ(colour.Pixels_qv24RGB(4, 1), CreateRGB(0, 0, 0));
  // Other different formats copy nothing.
  TQVBitmap grey(19, 2, qv8g);
  grey.Fill(9);
  colour.CopyRectTo(&grey, 0, 0, 0, 0, 19, 2);
  EXPECT_EQ(grey.Pixels_qv8(3, 1), 9);
}

// The target rectangle overlaps the source in columns 2 to 5 and rows 3 to 4, so writing before
// reading would spread already copied values; every target pixel must still hold the original
// Code(x - 2, y - 3).
TEST(Bitmap, CopyRectOntoItselfHandlesOverlap) {
  TQVBitmap b(8, 8, qv8g);
  PaintCoordinates(b);
  b.CopyRectTo(&b, 0, 0, 2, 3, 6, 5);
  for (int32_t y = 3; y < 8; ++y)
    for (int32_t x = 2; x < 8; ++x) EXPECT_EQ(b.Pixels_qv8(x, y), Code(x - 2, y - 3)) << x << "," << y;
}
