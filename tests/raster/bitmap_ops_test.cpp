// Canvas size changes, regions, alignment, state switching and virtual bitmaps.
#include <gtest/gtest.h>

#include <vector>

#include "raster/bitmap.h"
#include "tests/raster/raster_test_util.h"

using namespace rastertest;

namespace {
// Grey image whose pixel (x, y) is 10 * (y + 1) + x + 1, background 0.
TQVBitmap* Numbered(int32_t w, int32_t h) {
  // For example, pixel (0, 0) is 11, pixel (1, 1) is 22 and pixel (3, 2) is 34.
  auto* b = new TQVBitmap(w, h, qv8g);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->SetPixels_qv8(x, y, static_cast<uint8_t>(10 * (y + 1) + x + 1));
  return b;
}
}  // namespace

TEST(Resize, GrowingCentredPlacesTheOldPixelsInTheMiddle) {
  std::unique_ptr<TQVBitmap> b(Numbered(2, 2));
  b->AlphaChannel()->Fill(200);
  // Pixels and alpha added by growing are filled with 0 and 7; the old pixels keep alpha 200.
  // Centring 2 in 4 places the old image at offset (1, 1).
  b->Resize(4, 4, 0, 7, qvhCenter, qvvCenter);
  ASSERT_EQ(b->Width(), 4);
  ASSERT_EQ(b->Height(), 4);
  const uint8_t expected[4][4] = {{0, 0, 0, 0}, {0, 11, 12, 0}, {0, 21, 22, 0}, {0, 0, 0, 0}};
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(b->Pixels_qv8(x, y), expected[y][x]) << x << "," << y;
      EXPECT_EQ(b->Alpha(x, y), expected[y][x] ? 200 : 7) << x << "," << y;
    }
}

TEST(Resize, AlignmentsPickTheKeptPart) {
  struct Case {
    int32_t newW, newH;
    TQVHAlign h;
    TQVVAlign v;
    int32_t firstKept;  // the old pixel value now at (0, 0) or where the old image starts
    int32_t atX, atY;
  } cases[] = {
      {3, 2, qvhRight, qvvBottom, 34, 0, 0},   // columns 3..5, rows 2..3 of 6 x 4
      {3, 2, qvhCenter, qvvCenter, 22, 0, 0},  // columns 1..3, rows 1..2
      {3, 2, qvhLeft, qvvTop, 11, 0, 0},
      {9, 4, qvhRight, qvvTop, 11, 3, 0},      // growing to the right of the old image
      {6, 7, qvhLeft, qvvBottom, 11, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.newW << "x" << c.newH);
    std::unique_ptr<TQVBitmap> b(Numbered(6, 4));
    b->Resize(c.newW, c.newH, 0, 255, c.h, c.v);
    ASSERT_EQ(b->Width(), c.newW);
    ASSERT_EQ(b->Height(), c.newH);
    EXPECT_EQ(b->Pixels_qv8(c.atX, c.atY), c.firstKept);
    EXPECT_EQ(b->Pixels_qv8(c.atX + 1, c.atY), c.firstKept + 1);
    EXPECT_EQ(b->Pixels_qv8(c.atX, c.atY + 1), c.firstKept + 10);
  }
}

TEST(Resize, MoveRegionLiftsTheRegionBeforeFillingIt) {
  std::unique_ptr<TQVBitmap> b(Numbered(6, 4));
  // Moves the block spanning (0, 0) to (3, 1) inclusive by (2, 1). Source and destination overlap,
  // so the values must be read before the vacated cells get 99: (2, 1) gets the old 11 rather than
  // 99, and (5, 2) gets the old (3, 1), which is 24.
  b->MoveRegion(0, 0, 3, 1, 2, 1, 99, true);
  EXPECT_EQ(b->Pixels_qv8(0, 0), 99);   // vacated
  EXPECT_EQ(b->Pixels_qv8(2, 1), 11);   // the old top-left, moved
  EXPECT_EQ(b->Pixels_qv8(5, 2), 24);
  EXPECT_EQ(b->Pixels_qv8(1, 1), 99);
  EXPECT_EQ(b->Pixels_qv8(0, 3), 41);   // untouched
}

TEST(BitmapGeometry, AlignmentChangeKeepsPixels) {
  TQVBitmap b(3, 4, qv24RGB);
  PaintCoordinates(b);
  b.AlphaChannel()->SetPixels_qv8(2, 3, 8);
  // Three 3-byte pixels take 9 bytes, padded to 12 under the default alignment. An 8-bit alignment
  // leaves the row at 9 bytes.
  EXPECT_EQ(b.RowLen(), 12);
  b.SetBitAlignment(8);
  EXPECT_EQ(b.RowLen(), 9);
  EXPECT_TRUE(HasCoordinates(b));
  EXPECT_EQ(b.Alpha(2, 3), 8);
  b.SetBitAlignment(5);  // not a whole number of bytes: refused
  EXPECT_EQ(b.BitAlignment(), 8);
}

TEST(BitmapGeometry, SizeChangeThatCannotBeHadLosesNothing) {
  SettingsGuard guard;
  TQVBitmap b(30, 20, qv24RGB);
  PaintCoordinates(b);
  // The block limit is zero and both fallbacks are switched off, so the wider buffer cannot be
  // obtained. The width and the pixels must stay as they were.
  QVSetOneBlockLimit(0);
  QVGlobalSettings().AutoFragmentBitmap = false;
  QVGlobalSettings().AutoLocateOnDisk = false;
  b.SetWidth(40);
  EXPECT_EQ(b.Width(), 30);
  EXPECT_TRUE(HasCoordinates(b));
}

TEST(BitmapGeometry, CreateFromARectangleCopiesItsPixelsAndAlpha) {
  std::unique_ptr<TQVBitmap> source(Numbered(6, 4));
  source->AlphaChannel()->SetPixels_qv8(3, 2, 5);
  // The rectangle's right and bottom are inclusive, giving 3 by 2. Old (2, 1) = 23 becomes (0, 0),
  // old (4, 2) = 35 becomes (2, 1), and the alpha set at old (3, 2) appears at (1, 1).
  TQVBitmap part(source.get(), Rect(2, 1, 4, 2));
  EXPECT_FALSE(part.Modified());
  ASSERT_EQ(part.Width(), 3);
  ASSERT_EQ(part.Height(), 2);
  EXPECT_EQ(part.Pixels_qv8(0, 0), 23);
  EXPECT_EQ(part.Pixels_qv8(2, 1), 35);
  EXPECT_EQ(part.Alpha(1, 1), 5);
}

TEST(BitmapState, SwitchToMovesTheWholeImage) {
  TQVBitmap a(5, 3, qv8p);
  PaintCoordinates(a);
  a.SetPalette(4, CreateRGB(1, 2, 3));
  a.AlphaChannel()->Fill(6);
  int calls = 0;
  a.OnChanged = [&](TObject*) { ++calls; };
  // Keeps the address of the first row so that, after the switch, b can be shown to hold the same
  // storage.
  void* rows = a.Scanline(0);
  TQVBitmap b(2, 2, qv24RGB);
  a.SwitchTo(&b);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_FALSE(a.HasAlphaChannel());
  EXPECT_TRUE(a.FullReallocate());
  EXPECT_EQ(b.PixelFormat(), qv8p);
  EXPECT_EQ(b.Scanline(0), rows);  // the same storage, not a copy
  EXPECT_TRUE(HasCoordinates(b));
  EXPECT_EQ(b.Palette(4), CreateRGB(1, 2, 3));
  EXPECT_EQ(b.Alpha(0, 0), 6);
  b.Changed();
  // The OnChanged handler set on a travels with the image, so b.Changed() reaches the same
  // counter.
  EXPECT_EQ(calls, 1);
}

TEST(BitmapState, RestoreStateBringsBackWhatSaveStateSaw) {
  TQVBitmap b(4, 3, qv8g);
  PaintCoordinates(b);
  b.BlackValue = 20;
  b.WhiteValue = 40;
  b.SaveState();
  EXPECT_TRUE(HasCoordinates(b));
  b.SetPixelFormat(qv24RGB);  // stretches by the black and white values and resets them
  b.Fill(clRed);
  EXPECT_EQ(b.BlackValue, 0);
  b.RestoreState();
  EXPECT_EQ(b.PixelFormat(), qv8g);
  EXPECT_TRUE(HasCoordinates(b));
  EXPECT_EQ(b.BlackValue, 20);
  EXPECT_EQ(b.WhiteValue, 40);
  // The saved state is used up by the first restore, so a second one leaves the image as it is.
  b.RestoreState();  // nothing saved: nothing happens
  EXPECT_TRUE(HasCoordinates(b));
}

TEST(VirtualBitmap, RowsAreRenderedPixelByPixelOnRequest) {
  TQVBitmap v;
  v.SetPixelFormat(qv24RGB);
  v.OnRenderVirtualPixel = [](TObject*, int32_t x, int32_t y, void* pixel) {
    auto* p = static_cast<uint8_t*>(pixel);
    p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 9;
  };
  EXPECT_TRUE(v.IsVirtual());
  v.Allocate(20, 10, qv24RGB);
  // Allocating a virtual bitmap stores no pixels, and Location reports qvFile.
  EXPECT_EQ(v.Location(), qvFile);  // nothing was stored
  const auto* row = static_cast<const uint8_t*>(v.Scanline(7));
  // Row 7, pixel 5 starts at byte 15 and was rendered as 5, 7, 9.
  EXPECT_EQ(row[3 * 5], 5);
  EXPECT_EQ(row[3 * 5 + 1], 7);
  // A segment renders only its pixels, at the start of the buffer.
  const auto* segment = static_cast<const uint8_t*>(v.GetSegment(3, 12, 2));
  EXPECT_EQ(segment[0], 12);
  EXPECT_EQ(segment[3], 13);
  EXPECT_EQ(segment[4], 3);
  // Copies render through the callback.
  TQVBitmap dest(4, 4, qv24RGB);
  v.CopyRectTo(&dest, 10, 2, 0, 0, 4, 4);
  // Dest (3, 3) comes from source (13, 5), which renders bytes 13, 5, 9; CreateRGB names those
  // same bytes in the reverse order.
  EXPECT_EQ(dest.Pixels_qv24RGB(3, 3), CreateRGB(9, 5, 13));
  // Size setters only record the value.
  v.SetWidth(33);
  EXPECT_EQ(v.Width(), 33);
}

TEST(VirtualBitmap, ProviderSuppliesWholeRows) {
  class Rows : public TQVVirtualBitmapProvider {
   public:
    std::vector<uint8_t> row = std::vector<uint8_t>(16, 0);
    void* GetRow(int32_t r) override {
      // Each requested row is filled with r * 3, so row 2 reads 6 and row 3 reads 9.
      std::fill(row.begin(), row.end(), static_cast<uint8_t>(r * 3));
      return row.data();
    }
  };
  TQVBitmap v;
  v.SetVirtualBitmapProvider(new Rows);
  v.Allocate(16, 4, qv8g);
  EXPECT_EQ(static_cast<const uint8_t*>(v.Scanline(2))[10], 6);
  // The copy takes real pixels from the provider and is no longer virtual.
  TQVBitmap copy(&v);
  EXPECT_FALSE(copy.IsVirtual());
  EXPECT_EQ(copy.Pixels_qv8(15, 3), 9);
}
