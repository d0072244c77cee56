// Transparent borders: the visible area against a literal four-scan definition, and cropping
// through the processing component (rectangles, alpha, palette, undo).
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "geometry/crop_border.h"
#include "geometry/quorvex_proc.h"
#include "raster/bitmap.h"

namespace {

// The visible area by four independent edge scans, as the definition reads.
TRect ReferenceVisibleArea(TQVBitmap& b) {
  // A bitmap without an alpha channel counts as fully visible, so the rectangle spans every pixel.
  TQVBitmap* a = b.AlphaChannelOpt();
  const int32_t w = b.Width(), h = b.Height();
  if (!a) return TRect{0, 0, w - 1, h - 1};
  auto visible = [&](int32_t x, int32_t y) { return a->Pixels_qv8(x, y) != 0; };
  auto columnHas = [&](int32_t x) {
    for (int32_t y = 0; y < h; ++y)
      if (visible(x, y)) return true;
    return false;
  };
  auto rowHas = [&](int32_t y) {
    for (int32_t x = 0; x < w; ++x)
      if (visible(x, y)) return true;
    return false;
  };
  // Starts inverted; when no pixel is visible none of the four scans breaks, so a 10 x 10 mask
  // stays 10,10,-1,-1, the result EdgeCases expects.
  TRect r{w, h, -1, -1};
  // Each edge is found on its own: the first or last column, or row, holding any non-zero alpha.
  // For (20,1), (36,4) and (9,2) this gives 9,1,36,4.
  for (int32_t x = 0; x < w; ++x)
    if (columnHas(x)) { r.Left = x; break; }
  for (int32_t x = w - 1; x >= 0; --x)
    if (columnHas(x)) { r.Right = x; break; }
  for (int32_t y = 0; y < h; ++y)
    if (rowHas(y)) { r.Top = y; break; }
  for (int32_t y = h - 1; y >= 0; --y)
    if (rowHas(y)) { r.Bottom = y; break; }
  return r;
}

// The first colour component holds x (read back as .b), the second y (.g), so after a crop the
// pixel at (0, 0) names its source pixel. The uint8_t casts keep coordinates distinct only below
// 256.
std::unique_ptr<TQVBitmap> CodedBitmap(int32_t w, int32_t h) {
  auto b = std::make_unique<TQVBitmap>(w, h, qv24RGB);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      b->SetPixels_qv24RGB(x, y, TRGB{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 9});
  return b;
}

// Alpha 0 everywhere except the given pixels.
void SetAlphaPixels(TQVBitmap& b, std::initializer_list<std::pair<int32_t, int32_t>> pixels, uint8_t value) {
  // AlphaChannel() rather than AlphaChannelOpt(), because Fill is called on the result, so a mask
  // is in place even on a bitmap that had none; an empty list leaves the mask all zero.
  b.AlphaChannel()->Fill(0.0);
  for (auto [x, y] : pixels) b.AlphaChannel()->SetPixels_qv8(x, y, value);
}

// Rectangles are compared as "Left,Top,Right,Bottom" strings so a failure prints all four edges.
std::string Str(const TRect& r) {
  return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
         std::to_string(r.Bottom);
}

TEST(VisibleArea, EdgeCases) {
  auto b = CodedBitmap(10, 10);
  EXPECT_EQ(Str(QVGetVisibleArea(b.get())), "0,0,9,9") << "no alpha channel: the whole bitmap";
  SetAlphaPixels(*b, {{3, 7}}, 1);
  EXPECT_EQ(Str(QVGetVisibleArea(b.get())), "3,7,3,7") << "any non-zero alpha is visible";
  SetAlphaPixels(*b, {}, 1);
  EXPECT_EQ(Str(QVGetVisibleArea(b.get())), "10,10,-1,-1") << "nothing visible";
  // Columns beyond the eighth byte and a lone pixel at the far right of a later row.
  auto wide = CodedBitmap(37, 5);
  // (36, 4) is the last pixel of the last row, and (9, 2) alone sets the left edge.
  SetAlphaPixels(*wide, {{20, 1}, {36, 4}, {9, 2}}, 200);
  EXPECT_EQ(Str(QVGetVisibleArea(wide.get())), "9,1,36,4");
}

TEST(VisibleArea, AgreesWithFourScansOnRandomMasks) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    // Sizes run 1..40 by 1..20. Dots number 0..3, so empty masks occur, and dots may land on the
    // same pixel.
    const int32_t w = 1 + static_cast<int32_t>(rng() % 40), h = 1 + static_cast<int32_t>(rng() % 20);
    TQVBitmap b(w, h, qv8g);
    TQVBitmap* a = b.AlphaChannel();
    a->Fill(0.0);
    const int dots = static_cast<int>(rng() % 4);
    for (int i = 0; i < dots; ++i)
      a->SetPixels_qv8(static_cast<int32_t>(rng() % w), static_cast<int32_t>(rng() % h),
                       static_cast<uint8_t>(1 + rng() % 255));
    ASSERT_EQ(Str(QVGetVisibleArea(&b)), Str(ReferenceVisibleArea(b))) << "round " << round << " " << w << "x" << h;
  }
}

TEST(Crop, ToTheVisibleAreaKeepsThePixelAndItsAlpha) {
  auto b = CodedBitmap(10, 10);
  // The only visible pixel is (3, 7), so the crop must leave 1 x 1 holding source pixel (3, 7)
  // with alpha 1.
  SetAlphaPixels(*b, {{3, 7}}, 1);
  TQuorvexProc proc;
  proc.SetAttachedBitmap(b.get());
  proc.CropTransparentBorder();
  ASSERT_EQ(b->Width(), 1);
  ASSERT_EQ(b->Height(), 1);
  EXPECT_EQ(b->Pixels_qv24RGB(0, 0).b, 3);
  EXPECT_EQ(b->Pixels_qv24RGB(0, 0).g, 7);
  ASSERT_TRUE(b->HasAlphaChannel());
  EXPECT_EQ(b->AlphaChannelOpt()->Width(), 1);
  EXPECT_EQ(b->Alpha(0, 0), 1);
  EXPECT_EQ(proc.UndoStore().Count(), 0) << "border cropping records no undo step";
  EXPECT_TRUE(proc.AutoUndo) << "automatic undo is restored";
}

TEST(Crop, LeavesBitmapsWithNothingToCut) {
  TQuorvexProc proc;
  auto opaque = CodedBitmap(10, 10);
  proc.SetAttachedBitmap(opaque.get());
  proc.CropTransparentBorder();
  EXPECT_EQ(opaque->Width(), 10);
  auto clear = CodedBitmap(10, 10);
  // An all-zero mask yields the inverted rectangle, which neither crop call may apply.
  SetAlphaPixels(*clear, {}, 0);
  proc.SetAttachedBitmap(clear.get());
  proc.CropTransparentBorder();
  EXPECT_EQ(clear->Width(), 10);
  proc.Crop(QVGetVisibleArea(clear.get()));
  EXPECT_EQ(clear->Width(), 10) << "the empty area is an inverted rectangle";
  EXPECT_EQ(proc.UndoStore().Count(), 0);
}

TEST(Crop, Rectangles) {
  const struct {
    int32_t x1, y1, x2, y2;
    // The coded colours of the pixel now at (0, 0) must equal firstX, firstY. For -3,-2,4,20 the
    // rectangle is clipped to 0,0,4,9, giving 5 x 10.
    int32_t w, h, firstX, firstY;  // size afterwards and the source pixel now at (0, 0)
    int undoSteps;
  } cases[] = {
      {2, 3, 5, 8, 4, 6, 2, 3, 1},     // inside
      {0, 0, 9, 9, 10, 10, 0, 0, 0},   // whole image: nothing
      {5, 5, 4, 9, 10, 10, 0, 0, 0},   // inverted: nothing
      {-3, -2, 4, 20, 5, 10, 0, 0, 1}, // cut to the image, never enlarged
      {-5, 0, 20, 9, 10, 10, 0, 0, 0}, // covers the image: nothing
      {12, 0, 15, 9, 10, 10, 0, 0, 0}, // entirely outside: nothing
  };
  for (const auto& c : cases) {
    auto b = CodedBitmap(10, 10);
    // Alpha 77 is placed on the source pixel expected to end up at (0, 0), so the check on
    // Alpha(0, 0) shows that the alpha channel moved with the image.
    b->AlphaChannel()->SetPixels_qv8(c.firstX, c.firstY, 77);
    TQuorvexProc proc;
    proc.SetAttachedBitmap(b.get());
    proc.Crop(c.x1, c.y1, c.x2, c.y2);
    SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + "," + std::to_string(c.x2) + "," +
                 std::to_string(c.y2));
    EXPECT_EQ(b->Width(), c.w);
    EXPECT_EQ(b->Height(), c.h);
    EXPECT_EQ(b->AlphaChannelOpt()->Width(), c.w) << "the alpha channel follows";
    EXPECT_EQ(b->Pixels_qv24RGB(0, 0).b, c.firstX);
    EXPECT_EQ(b->Pixels_qv24RGB(0, 0).g, c.firstY);
    EXPECT_EQ(b->Alpha(0, 0), 77);
    ASSERT_EQ(proc.UndoStore().Count(), c.undoSteps);
    if (c.undoSteps) {
      // The step name carries the requested coordinates, not the clipped ones, for example "Crop
      // -3, -2, 4, 20".
      EXPECT_EQ(proc.UndoStore().LastName(), "Crop " + std::to_string(c.x1) + ", " + std::to_string(c.y1) + ", " +
                                                 std::to_string(c.x2) + ", " + std::to_string(c.y2));
      EXPECT_EQ(proc.UndoStore().Step(0).Snapshot->Width(), 10) << "the snapshot is taken before the crop";
    }
  }
}

TEST(Crop, KeepsFormatAndPalette) {
  TQVBitmap pal(12, 4, qv8p);
  // Palette entry i has i in its first component, which the check on Palette(200).b reads back.
  for (int32_t i = 0; i < 256; ++i) pal.SetPalette(i, TRGB{static_cast<uint8_t>(i), 1, 2});
  // Row 1 holds 100 + x; cropping x 5..9 and y 1..2 gives width 5 with 105 at (0, 0).
  for (int32_t x = 0; x < 12; ++x) pal.SetPixels_qv8(x, 1, static_cast<uint8_t>(100 + x));
  TQuorvexProc proc;
  proc.SetAttachedBitmap(&pal);
  proc.Crop(5, 1, 9, 2);
  ASSERT_EQ(pal.PixelFormat(), qv8p);
  EXPECT_EQ(pal.Width(), 5);
  EXPECT_EQ(pal.Pixels_qv8(0, 0), 105);
  EXPECT_EQ(pal.Palette(200).b, 200);

  // Cropping x 3..15 gives width 13 and starts inside a byte. Source bit (11, 2) moves to (8, 1),
  // and its neighbour (7, 1) must stay clear.
  TQVBitmap bits(20, 3, qv1g);
  bits.Fill(0.0);
  bits.SetPixels_qv1g(11, 2, true);
  proc.SetAttachedBitmap(&bits);
  proc.Crop(3, 1, 15, 2);
  ASSERT_EQ(bits.PixelFormat(), qv1g);
  EXPECT_EQ(bits.Width(), 13);
  EXPECT_TRUE(bits.Pixels_qv1g(8, 1)) << "a bit at an offset that is not a whole byte";
  EXPECT_FALSE(bits.Pixels_qv1g(7, 1));
}

}  // namespace
