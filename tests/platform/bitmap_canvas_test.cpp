// Drawing on a platform bitmap's canvas: exact pixels where the platform's rules fix them.
#include <gtest/gtest.h>

#include "platform/core/canvas.h"
#include "platform/core/colors.h"
#include "platform/core/platform_bitmap.h"

namespace {

// Reads the first three stored bytes of a pixel. The step of BitsPerPixel / 8 serves 24- and
// 32-bit bitmaps; the indexed tests read ScanLine directly.
TRGB At(TPlatformBitmap& b, int x, int y) {
  const uint8_t* p = b.ScanLine(y) + x * (b.BitsPerPixel() / 8);
  return TRGB{p[0], p[1], p[2]};
}

// Leaves the brush solid, which later drawing on the same canvas inherits.
void Fill(TPlatformBitmap& b, TColor color) {
  TCanvas* c = b.Canvas();
  c->Brush.Color = color;
  c->Brush.Style = bsSolid;
  c->FillRect(Rect(0, 0, b.Width(), b.Height()));
}

int CountColor(TPlatformBitmap& b, const TRGB& rgb) {
  int n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) n += At(b, x, y) == rgb;
  return n;
}

constexpr TRGB kWhite{255, 255, 255}, kBlack{0, 0, 0};

// Rect(2, 1, 5, 4) covers x 2 to 4 and y 1 to 3, 3 x 3 = 9 pixels; column 5 and row 4 stay white.
TEST(BitmapCanvas, FillRectCoversLeftTopAndExcludesRightBottomInBothTrueColourDepths) {
  for (TPlatformPixelFormat format : {pf24bit, pf32bit}) {
    TPlatformBitmap b;
    b.SetPixelFormat(format);
    b.SetSize(8, 6);
    Fill(b, clWhite);
    TCanvas* c = b.Canvas();
    c->Brush.Color = RGBColor(10, 20, 30);
    c->FillRect(Rect(2, 1, 5, 4));
    // Rows are top-down, pixels stored blue, green, red.
    EXPECT_EQ(At(b, 2, 1), CreateRGB(10, 20, 30)) << b.BitsPerPixel();
    EXPECT_EQ(At(b, 4, 3), CreateRGB(10, 20, 30));
    EXPECT_EQ(At(b, 5, 3), kWhite);
    EXPECT_EQ(At(b, 4, 4), kWhite);
    EXPECT_EQ(CountColor(b, CreateRGB(10, 20, 30)), 9);
  }
}

TEST(BitmapCanvas, SystemColoursAreResolved) {
  TPlatformBitmap b;
  b.SetSize(2, 2);
  Fill(b, clBtnFace);
  EXPECT_EQ(At(b, 1, 1), ColorToTRGB(clBtnFace));
  // In this platform's table clBtnFace resolves to grey 240; clRed as a TColor keeps red in its
  // low byte.
  EXPECT_EQ(ColorToRGB(clBtnFace), RGBColor(240, 240, 240));
  EXPECT_EQ(ColorToRGB(clRed), 0x0000FF);
}

TEST(BitmapCanvas, LineToLeavesTheEndPointUndrawn) {
  // Each line is 5 pixels along its longer axis because the end point is left out; 1,1 to 6,6
  // draws (1,1) to (5,5).
  struct Case { int x0, y0, x1, y1, expected; } cases[] = {
      {1, 1, 6, 1, 5}, {1, 1, 1, 6, 5}, {1, 1, 6, 6, 5}, {6, 6, 1, 1, 5}};
  for (const Case& k : cases) {
    TPlatformBitmap b;
    b.SetSize(8, 8);
    Fill(b, clWhite);
    TCanvas* c = b.Canvas();
    c->Pen.Color = clBlack;
    c->MoveTo(k.x0, k.y0);
    c->LineTo(k.x1, k.y1);
    EXPECT_EQ(CountColor(b, kBlack), k.expected) << k.x0 << "," << k.y0 << " -> " << k.x1 << "," << k.y1;
    EXPECT_EQ(At(b, k.x0, k.y0), kBlack);
    EXPECT_EQ(At(b, k.x1, k.y1), kWhite);
  }
}

TEST(BitmapCanvas, InvertingDottedFrameTouchesEveryOutlinePixelAtMostOnce) {
  TPlatformBitmap b;
  b.SetSize(12, 10);
  Fill(b, clWhite);
  TCanvas* c = b.Canvas();
  c->Pen.Style = psDot;
  c->Pen.Mode = pmNot;
  c->Brush.Style = bsClear;
  // The outline runs over x 1 to 10 and y 1 to 8, 2 x 10 + 2 x 6 = 32 pixels.
  c->Rectangle(1, 1, 11, 9);
  int inverted = 0;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 12; ++x) {
      const TRGB p = At(b, x, y);
      const bool onOutline = (x == 1 || x == 10 || y == 1 || y == 8) && x >= 1 && x <= 10 && y >= 1 && y <= 8;
      // Only black (inverted once) or white; nothing inside or outside the outline changes.
      ASSERT_TRUE(p == kWhite || p == kBlack) << x << "," << y;
      if (!onOutline) {
        EXPECT_EQ(p, kWhite) << x << "," << y;
      }
      inverted += p == kBlack;
    }
  }
  // A dotted ring of 32 pixels: about every second one inverted.
  EXPECT_GE(inverted, 12);
  EXPECT_LE(inverted, 20);
  // Drawing it again restores the picture.
  c->Rectangle(1, 1, 11, 9);
  // Inverting twice restores each touched pixel, so all 12 x 10 = 120 pixels are white again.
  EXPECT_EQ(CountColor(b, kWhite), 120);
}

TEST(BitmapCanvas, RectangleFillsInsideAndOutlinesWithPen) {
  TPlatformBitmap b;
  b.SetSize(10, 10);
  Fill(b, clWhite);
  TCanvas* c = b.Canvas();
  c->Pen.Color = clBlack;
  c->Brush.Color = clRed;
  // Outline over x 2 to 7 and y 2 to 6: two rows of 6 and two columns of 3 black, 18 in all. The
  // inside is 4 x 3 = 12 red.
  c->Rectangle(2, 2, 8, 7);
  EXPECT_EQ(At(b, 2, 2), kBlack);
  EXPECT_EQ(At(b, 7, 6), kBlack);
  EXPECT_EQ(At(b, 8, 6), kWhite);
  EXPECT_EQ(At(b, 3, 3), CreateRGB(255, 0, 0));
  EXPECT_EQ(CountColor(b, CreateRGB(255, 0, 0)), 4 * 3);
  EXPECT_EQ(CountColor(b, kBlack), 2 * 6 + 2 * 3);
}

TEST(BitmapCanvas, ClippingRestrictsDrawingUntilCleared) {
  TPlatformBitmap b;
  b.SetSize(10, 10);
  Fill(b, clWhite);
  TCanvas* c = b.Canvas();
  c->IntersectClipRect(Rect(2, 2, 8, 8));
  // The region is the 6 x 6 square less the 2 x 2 hole, 32 pixels. ClipRect reports only its
  // bounding box, so the hole does not show there.
  c->ExcludeClipRect(Rect(4, 4, 6, 6));
  EXPECT_EQ(c->ClipRect(), Rect(2, 2, 8, 8));
  c->Brush.Color = clBlack;
  c->FillRect(Rect(0, 0, 10, 10));
  EXPECT_EQ(CountColor(b, kBlack), 36 - 4);
  EXPECT_EQ(At(b, 4, 4), kWhite);
  c->ClearClipRegion();
  EXPECT_EQ(c->ClipRect(), Rect(0, 0, 10, 10));
  c->FillRect(Rect(0, 0, 10, 10));
  EXPECT_EQ(CountColor(b, kBlack), 100);
}

TEST(BitmapCanvas, BottomUpTransformMapsRowZeroToTheLastRow) {
  TPlatformBitmap b;
  b.SetSize(4, 5);
  Fill(b, clWhite);
  TCanvas* c = b.Canvas();
  // y' = -y + 4 sends row 0 to row 4; Pixel reads through the same transform, and after the reset
  // it sees the untouched row 0.
  c->SetWorldTransform(1, 0, 0, -1, 0, 5 - 1);
  c->SetPixel(1, 0, clBlack);
  EXPECT_EQ(At(b, 1, 4), kBlack);
  EXPECT_EQ(c->Pixel(1, 0), clBlack);
  c->ResetWorldTransform();
  EXPECT_EQ(c->Pixel(1, 0), clWhite);
}

// Drawing through the bottom-up transform gives the upright drawing with its rows reversed.
TEST(BitmapCanvas, EveryShapeMirrorsExactlyUnderTheBottomUpTransform) {
  const auto draw = [](TCanvas* c) {
    c->Pen.Color = clBlack;
    c->Brush.Color = clRed;
    c->MoveTo(1, 2);
    c->LineTo(9, 5);
    c->Rectangle(2, 6, 9, 11);
    c->Brush.Style = bsClear;
    c->Polygon({{3, 12}, {12, 12}, {6, 15}});
    c->Pen.Style = psDot;
    c->Pen.Mode = pmNot;
    c->Brush.Style = bsClear;
    // The dotted inverting frame covers the border, so flipping must also keep its dot phase.
    c->Rectangle(0, 0, 18, 16);
  };
  TPlatformBitmap upright, flipped;
  for (TPlatformBitmap* b : {&upright, &flipped}) {
    b->SetSize(18, 16);
    Fill(*b, clWhite);
  }
  draw(upright.Canvas());
  flipped.Canvas()->SetWorldTransform(1, 0, 0, -1, 0, 16 - 1);
  draw(flipped.Canvas());
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 18; ++x) ASSERT_EQ(At(upright, x, y), At(flipped, x, 15 - y)) << x << "," << y;
  // At least 60 pixels must be drawn, so two blank pictures cannot pass the mirror check.
  EXPECT_LT(CountColor(upright, kWhite), 18 * 16 - 60);
}

TEST(BitmapCanvas, BlockCopiesKeepPixelsAndClipToTheSource) {
  TPlatformBitmap src;
  src.SetSize(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      // Written at three bytes per pixel; pixel (x, y) holds x, y and 10x + y.
      uint8_t* p = src.ScanLine(y) + 3 * x;
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(10 * x + y);
    }
  for (TPlatformPixelFormat format : {pf24bit, pf32bit}) {
    TPlatformBitmap dst;
    dst.SetPixelFormat(format);
    dst.SetSize(6, 6);
    Fill(dst, clWhite);
    // Asking for more than the source holds copies only what exists.
    dst.Canvas()->BitBlt(1, 2, 10, 10, &src, 2, 1);
    EXPECT_EQ(At(dst, 1, 2), (TRGB{2, 1, 21})) << dst.BitsPerPixel();
    EXPECT_EQ(At(dst, 2, 3), (TRGB{3, 2, 32}));
    EXPECT_EQ(At(dst, 3, 2), kWhite);
    EXPECT_EQ(At(dst, 1, 4), kWhite);
  }
  // A bitmap drawn onto itself reads from what it was before the copy.
  src.Canvas()->BitBlt(1, 0, 3, 3, &src, 0, 0);
  EXPECT_EQ(At(src, 1, 0), (TRGB{0, 0, 0}));
  EXPECT_EQ(At(src, 3, 2), (TRGB{2, 2, 22}));
}

TEST(BitmapCanvas, RawRowsBottomUpAreDrawnUprightAndStretched) {
  // Rows stored bottom-up: the top row (red) is last in memory.
  const uint8_t rows[2][4] = {{255, 0, 0, 0}, {0, 0, 255, 0}};  // bottom blue, top red (B,G,R + pad)
  const uint8_t* top = rows[1];
  TPlatformBitmap dst;
  dst.SetSize(4, 4);
  Fill(dst, clWhite);
  // The pointer is the top row, last in memory, and -4 is one row of 3 colour bytes plus a pad.
  // The 1 x 2 source stretches to 4 x 4, two destination rows per source row.
  dst.Canvas()->StretchDIBits(Rect(0, 0, 4, 4), Rect(0, 0, 1, 2), top, -4, 1, 2, 24, false);
  EXPECT_EQ(At(dst, 0, 0), CreateRGB(255, 0, 0));
  EXPECT_EQ(At(dst, 3, 1), CreateRGB(255, 0, 0));
  EXPECT_EQ(At(dst, 0, 2), CreateRGB(0, 0, 255));
  EXPECT_EQ(At(dst, 3, 3), CreateRGB(0, 0, 255));
}

TEST(BitmapCanvas, IndexedBitmapsTakeTheNearestTableColour) {
  TPlatformBitmap b;
  b.SetPixelFormat(pf8bit);
  b.SetSize(4, 4);
  // The default table is the grey ramp.
  TCanvas* c = b.Canvas();
  // On the grey ramp, grey 100 is index 100 exactly; the unfilled pixel (0,0) keeps index 0.
  c->Brush.Color = RGBColor(100, 100, 100);
  c->FillRect(Rect(1, 1, 3, 3));
  EXPECT_EQ(b.ScanLine(1)[1], 100);
  EXPECT_EQ(b.ScanLine(0)[0], 0);
  EXPECT_EQ(c->Pixel(2, 2), RGBColor(100, 100, 100));
  TPlatformBitmap mono;
  mono.SetPixelFormat(pf1bit);
  mono.SetSize(9, 2);
  // Grey 200 is nearer white, so the 9 pixels of row 0 set every bit of byte 0 and the top bit of
  // byte 1; row 1 stays 0.
  mono.Canvas()->Brush.Color = RGBColor(200, 200, 200);
  mono.Canvas()->FillRect(Rect(0, 0, 9, 1));
  EXPECT_EQ(mono.ScanLine(0)[0], 0xFF);
  EXPECT_EQ(mono.ScanLine(0)[1] & 0x80, 0x80);
  EXPECT_EQ(mono.ScanLine(1)[0], 0);
}

TEST(BitmapCanvas, TextIsDrawnInsideItsExtentWithOptionalBackground) {
  TPlatformBitmap b;
  b.SetSize(120, 40);
  Fill(b, clWhite);
  TCanvas* c = b.Canvas();
  c->Font.Color = clBlack;
  c->Brush.Style = bsClear;
  const TSize extent = c->TextExtent("Free Rotate");
  ASSERT_GT(extent.cx, 20);
  ASSERT_GT(extent.cy, 8);
  c->TextOut(5, 5, "Free Rotate");
  int inside = 0, outside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) {
      // No pixel may change outside the box of the measured extent.
      const bool in = x >= 5 && x < 5 + extent.cx && y >= 5 && y < 5 + extent.cy;
      (At(b, x, y) == kWhite ? (void)0 : (void)(in ? ++inside : ++outside));
    }
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);
  // With a solid brush and an opaque background the extent is filled behind the text.
  c->Brush.Style = bsSolid;
  c->Brush.Color = clLime;
  c->SetTextBackgroundOpaque(true);
  c->TextOut(5, 5, "Free Rotate");
  EXPECT_EQ(At(b, 5, 5), CreateRGB(0, 255, 0));
}

TEST(BitmapCanvas, SunkenEdgeHasShadowAboveAndLightBelow) {
  TPlatformBitmap b;
  b.SetSize(10, 10);
  Fill(b, clWhite);
  // Sunken edge: the outer ring is shadow above and on the left and highlight on the right; the
  // inner ring is dark shadow and light; the centre stays untouched.
  b.Canvas()->DrawEdge(Rect(0, 0, 10, 10), EDGE_SUNKEN, BF_RECT);
  EXPECT_EQ(At(b, 0, 0), ColorToTRGB(clBtnShadow));
  EXPECT_EQ(At(b, 1, 1), ColorToTRGB(cl3DDkShadow));
  EXPECT_EQ(At(b, 9, 5), ColorToTRGB(clBtnHighlight));
  EXPECT_EQ(At(b, 8, 5), ColorToTRGB(cl3DLight));
  EXPECT_EQ(At(b, 5, 5), kWhite);
}

}  // namespace
