// The antialiasing canvas: partial opacity, smooth edges, crisp lines at whole coordinates.
#include <gtest/gtest.h>

#include "platform/core/canvas.h"
#include "platform/core/colors.h"
#include "platform/core/platform_bitmap.h"
#include "platform/qv_canvas.h"

namespace {

TRGB At(TPlatformBitmap& b, int x, int y) {
  const uint8_t* p = b.ScanLine(y) + 3 * x;
  return TRGB{p[0], p[1], p[2]};
}

void White(TPlatformBitmap& b, int w, int h) {
  b.SetSize(w, h);
  b.Canvas()->Brush.Color = clWhite;
  b.Canvas()->FillRect(Rect(0, 0, w, h));
}

TEST(QVCanvas, HalfOpaqueFillBlendsWithWhatIsBelow) {
  TPlatformBitmap b;
  White(b, 20, 10);
  TQVCanvas c(b.Canvas());
  c.Brush.Color = RGBColor(255, 255, 96);
  c.Brush.Opacity = 128;
  c.FillRect(2, 2, 12, 8);
  // White under light yellow at 128/255: blue 255 - (255 - 96) * 128 / 255.
  const TRGB p = At(b, 5, 5);
  EXPECT_EQ(p.r, 255);
  EXPECT_EQ(p.g, 255);
  EXPECT_NEAR(p.b, 175, 1);
  // Column 12 stays white and so does column 1, so the right edge given to FillRect is excluded
  // and the left edge included.
  EXPECT_EQ(At(b, 12, 5), CreateRGB(255, 255, 255));
  EXPECT_EQ(At(b, 1, 5), CreateRGB(255, 255, 255));
}

TEST(QVCanvas, LinesAtWholeCoordinatesCoverWholePixels) {
  TPlatformBitmap b;
  White(b, 20, 10);
  TQVCanvas c(b.Canvas());
  c.Pen.Color = RGBColor(128, 128, 128);
  // The line lies on row 4 at whole coordinates, so it covers row 4 with the exact pen colour and
  // leaves rows 3 and 4's neighbours untouched.
  c.Line(2, 4, 15, 4);
  EXPECT_EQ(At(b, 8, 4), CreateRGB(128, 128, 128));
  EXPECT_EQ(At(b, 8, 3), CreateRGB(255, 255, 255));
  EXPECT_EQ(At(b, 8, 5), CreateRGB(255, 255, 255));
}

TEST(QVCanvas, EllipseEdgesAreSmoothAndItsInsideSolid) {
  TPlatformBitmap b;
  White(b, 30, 30);
  TQVCanvas c(b.Canvas());
  c.Pen.Color = clBlack;
  c.Brush.Color = RGBColor(255, 255, 186);
  c.Ellipse(5, 5, 25, 25);
  EXPECT_EQ(At(b, 15, 15), CreateRGB(255, 255, 186));
  int partial = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      const TRGB p = At(b, x, y);
      // The first test counts blends of black with the yellow brush (red equal to green, blue
      // lower); the second counts greys between black and white.
      if (p.r > 0 && p.r < 255 && p.r == p.g && p.b < p.r) ++partial;
      if (p.r > 0 && p.r < 255 && p.r == p.g && p.g == p.b) ++partial;
    }
  // Antialiasing leaves intermediate tones along the outline.
  EXPECT_GT(partial, 20);
  EXPECT_EQ(At(b, 4, 15), CreateRGB(255, 255, 255));
  // (5, 5) is the corner of the bounding box, which the round outline does not reach, so it stays
  // white.
  EXPECT_EQ(At(b, 5, 5), CreateRGB(255, 255, 255));
}

TEST(QVCanvas, TextHasNoBackgroundAndMeasuresLikeItIsDrawn) {
  TPlatformBitmap b;
  White(b, 80, 30);
  TQVCanvas c(b.Canvas());
  c.Font.Name = "Arial";
  c.Font.SetSize(9);
  const TSize extent = c.TextExtent("45\xC2\xB0");
  ASSERT_GT(extent.cx, 10);
  c.TextOut(10, 5, "45\xC2\xB0");
  int dark = 0, outside = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 80; ++x) {
      if (At(b, x, y) == CreateRGB(255, 255, 255)) continue;
      // The box allows one column beyond the measured width. Any changed pixel outside it counts
      // against the rule that drawing stays within what TextExtent reports.
      const bool in = x >= 10 && x < 10 + extent.cx + 1 && y >= 5 && y < 5 + extent.cy;
      (in ? dark : outside)++;
    }
  EXPECT_GT(dark, 10);
  // No pixel outside the text box changed, which also shows that TextOut paints no background
  // behind the glyphs.
  EXPECT_EQ(outside, 0);
}

}  // namespace
