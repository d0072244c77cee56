// The view's geometry without a window: zoom steps, fitting, limits, paint coordinates,
// coordinate tables and conversions.
#include "view/core/view_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr TQVViewportSize kClient800x600{800, 600, 804, 604};

// Geometry as the view leaves it after an update at this zoom and scroll position.
TQVViewGeometry Laid(int32_t imageW, int32_t imageH, double zoom, TQVViewportSize size,
                     int32_t viewX = 0, int32_t viewY = 0) {
  TQVViewGeometry g;
  g.MaxLayerWidth = imageW;
  g.MaxLayerHeight = imageH;
  g.SetZoomFactors(zoom, zoom);
  g.ViewX = viewX;
  g.ViewY = viewY;
  g.UpdateLimits(size.ClientWidth, size.ClientHeight);
  g.CalcPaintCoords();
  g.CreateCoordConvLUT(imageW, imageH);
  return g;
}

TEST(ViewZoomSteps, StepsOfFiveTwentyFiveAndHundred) {
  struct Case {
    double current;
    bool in;
    double ideal;
    double expected;
  };
  const Case cases[] = {
      {100, true, 0, 125},
      {125, true, 0, 150},
      {300, true, 0, 400},
      {20, true, 0, 25},
      {25, true, 0, 50},
      {299, true, 0, 400},
      {0.5, true, 0, 5},
      {100, false, 0, 75},
      {6, false, 0, 5},
      {5, false, 0, 1},
      {1, false, 0, 1},
      {400, false, 0, 300},
      {27, false, 0, 25},
      {333.3, false, 0, 300},
      // The step lands on the ideal zoom when it lies between the old and new value.
      {100, true, 110, 110},
      {100, false, 80, 80},
      {125, false, 110, 110},
      // ... but not when it lies outside, or when the ideal is the current zoom.
      {100, true, 130, 125},
      {110, true, 110, 125},
      {110.4, true, 110.9, 125},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(GetNextZoomValue(c.current, c.in, c.ideal), c.expected)
        << c.current << (c.in ? " in" : " out") << " ideal " << c.ideal;
}

TEST(ViewZoomSteps, FitZoomOfTheDocumentedExample) {
  // 300 x 200 image, 800 x 711 control with a 2-pixel edge on each side.
  const double fit = std::min(FitZoom(800 - 4, 300), FitZoom(711 - 4, 200));
  EXPECT_NEAR(fit, 265.333333, 1e-5);
  EXPECT_EQ(FitZoom(500, 0), 0);
}

TEST(ViewLimits, SmallImageIsPlacedByAlignment) {
  struct Case {
    TQVHAlign h;
    TQVVAlign v;
    int32_t offsetX, offsetY;
  };
  // 300 x 200 at 150 % is 450 x 300 in an 800 x 600 client.
  const Case cases[] = {
      {qvhCenter, qvvCenter, 175, 150}, {qvhLeft, qvvTop, 0, 0}, {qvhRight, qvvBottom, 350, 300}};
  for (const Case& c : cases) {
    TQVViewGeometry g;
    g.MaxLayerWidth = 300;
    g.MaxLayerHeight = 200;
    g.SetZoomFactors(150, 150);
    g.HorizAlignment = c.h;
    g.VertAlignment = c.v;
    g.UpdateLimits(800, 600);
    EXPECT_EQ(g.ZoomedWidth, 450);
    EXPECT_EQ(g.ExtentX, 450);
    EXPECT_EQ(g.ExtentY, 300);
    EXPECT_EQ(g.OffsetX, c.offsetX);
    EXPECT_EQ(g.OffsetY, c.offsetY);
    int32_t mx = -1, my = -1;
    g.GetMaxViewXY(kClient800x600, mx, my);
    EXPECT_EQ(mx, 0);
    EXPECT_EQ(my, 0);
  }
}

TEST(ViewLimits, MaxScrollPositionAtVariousZooms) {
  struct Case {
    double zoom;
    int32_t mx, my;
  };
  // 3000 x 2000 image in an 800 x 600 client (804 x 604 outside). Past 10 pixels of
  // overflow the maximum includes one extra bitmap pixel: (3000 + 1) * z - 800.
  const Case cases[] = {
      {25, 0, 0},            // 750 x 500 fits
      {33.3, 199, 66},       // Trunc(3001 * 0.333) = 999, Trunc(2001 * 0.333) = 666
      {100, 2201, 1401},     //
      {150, 3701, 2401},     // Trunc(3001 * 1.5) = 4501
      {400, 11204, 7404},    //
      {1234, 36232, 24092},  // Trunc(3001 * 12.34) = 37032
  };
  for (const Case& c : cases) {
    const TQVViewGeometry g = Laid(3000, 2000, c.zoom, kClient800x600);
    int32_t mx = -1, my = -1;
    g.GetMaxViewXY(kClient800x600, mx, my);
    EXPECT_EQ(mx, c.mx) << c.zoom;
    EXPECT_EQ(my, c.my) << c.zoom;
  }
}

TEST(ViewLimits, ExtraPixelOnlyPastTenPixelsOfOverflow) {
  // 805 x 600 at 100 % overflows the 800-pixel client by 5: no extra pixel.
  TQVViewGeometry g = Laid(805, 600, 100, kClient800x600);
  int32_t mx = 0, my = 0;
  g.GetMaxViewXY(kClient800x600, mx, my);
  EXPECT_EQ(mx, 5);
  EXPECT_EQ(my, 0);
  // Without scroll bars the extra pixel is never added.
  g = Laid(3000, 2000, 100, kClient800x600);
  g.ScrollBarsAllowed = false;
  g.GetMaxViewXY(kClient800x600, mx, my);
  EXPECT_EQ(mx, 2200);
  EXPECT_EQ(my, 1400);
}

TEST(ViewPaintCoords, PartlyVisibleLastPixelIsIncluded) {
  // At 150 % the 800-pixel client shows 533.33 bitmap columns: 534 are drawn, 801 wide.
  const TQVViewGeometry g = Laid(3000, 2000, 150, kClient800x600);
  EXPECT_EQ(g.Paint.XSrc, 0);
  EXPECT_EQ(g.Paint.SrcWidth, 534);
  EXPECT_EQ(g.Paint.DstWidth, 801);
  EXPECT_EQ(g.Paint.SrcHeight, 400);
  EXPECT_EQ(g.Paint.DstHeight, 600);
  // At or below 100 % the drawn size is the visible extent.
  const TQVViewGeometry small = Laid(3000, 2000, 25, kClient800x600);
  EXPECT_EQ(small.Paint.DstWidth, 750);
  EXPECT_EQ(small.Paint.SrcWidth, 3000);
  // At the right edge the source never runs past the image.
  const TQVViewGeometry right = Laid(3000, 2000, 150, kClient800x600, 3701, 0);
  EXPECT_LE(right.Paint.XSrc + right.Paint.SrcWidth, 3000);
}

// Checks that bitmap column b is the one shown at zoomed-image coordinate `zoomed`: above
// 100 % the column whose zoomed span [b * z, (b + 1) * z) holds it (within rounding of the
// factors), at or below 100 % the first bitmap column whose zoomed position truncates to it.
::testing::AssertionResult ShowsColumn(double zoom, int64_t zoomed, int32_t b) {
  const long double z = zoom / 100.0;
  const long double eps = 1e-9L;
  if (zoom > 100) {
    if (b * z <= zoomed + eps && zoomed < (b + 1) * z + eps) return ::testing::AssertionSuccess();
  } else {
    const long double ix = 100.0 / zoom;
    const bool hit = static_cast<int64_t>(b * z + eps) == zoomed || std::fabs(b - zoomed * ix) < 1;
    const bool first = b == 0 || static_cast<int64_t>((b - 1) * z) < zoomed;
    if (hit && first) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "column " << b << " at zoomed " << zoomed;
}

TEST(ViewConversions, ScreenToBitmapAndBackAtVariousZooms) {
  const double zooms[] = {25, 33.3, 100, 150, 400, 1234};
  const int32_t scrolls[] = {0, 1, 37, 1000};
  for (double zoom : zooms) {
    for (int32_t scroll : scrolls) {
      TQVViewGeometry g = Laid(3000, 2000, zoom, kClient800x600);
      int32_t mx = 0, my = 0;
      g.GetMaxViewXY(kClient800x600, mx, my);
      g.ViewX = std::min(scroll, mx);
      g.CalcPaintCoords();
      g.CreateCoordConvLUT(3000, 2000);
      ASSERT_TRUE(g.HasCoordTables());
      const int32_t quantized = g.QuantizeViewX(g.ViewX);
      int32_t previous = -1;
      for (int32_t s = g.OffsetX; s < g.OffsetX + g.Paint.DstWidth; ++s) {
        const int32_t b = g.XScr2Bmp(s);
        ASSERT_TRUE(ShowsColumn(zoom, quantized + s - g.OffsetX, b))
            << "zoom " << zoom << " scroll " << g.ViewX << " screen " << s;
        ASSERT_GE(b, previous);
        previous = b;
        // Below 100 % every screen column starts a drawn bitmap column; the way back is
        // exact unscrolled and within a pixel when scrolled.
        if (zoom <= 100) {
          const int32_t back = g.XBmp2Scr(b);
          if (g.ViewX == 0)
            ASSERT_EQ(back, s) << "zoom " << zoom;
          else
            ASSERT_LE(std::abs(back - s), 1) << "zoom " << zoom << " screen " << s;
        }
      }
      if (zoom < 100) continue;
      // From 100 % every bitmap column drawn maps back onto its first screen column when
      // unscrolled. Scrolled, the bitmap-to-screen table is read relative to the rounded
      // source column, which may sit one column past the truncated one on screen.
      const int32_t first = g.XScr2Bmp(g.OffsetX);
      const int32_t last = g.XScr2Bmp(g.OffsetX + g.Paint.DstWidth - 1);
      for (int32_t b = first + 1; b <= last; ++b) {
        const int32_t s = g.XBmp2Scr(b);
        if (g.ViewX == 0) {
          ASSERT_EQ(g.XScr2Bmp(s), b) << "zoom " << zoom << " bitmap " << b;
          ASSERT_NE(g.XScr2Bmp(s - 1), b) << "zoom " << zoom << " bitmap " << b;
        } else {
          ASSERT_LE(std::abs(g.XScr2Bmp(s) - b), 1) << "zoom " << zoom << " bitmap " << b;
        }
      }
    }
  }
}

TEST(ViewConversions, OutsideTheImageTheFormulasApply) {
  const TQVViewGeometry g = Laid(300, 200, 200, kClient800x600);
  // 600 x 400 centred: offset (100, 100). Points left of the image convert by formula.
  EXPECT_EQ(g.OffsetX, 100);
  EXPECT_EQ(g.XScr2Bmp(100), 0);
  EXPECT_EQ(g.XScr2Bmp(50), -25);
  EXPECT_EQ(g.XBmp2Scr(0), 100);
  EXPECT_EQ(g.XBmp2Scr(-10), 80);
  EXPECT_EQ(g.XBmp2Scr(310), 720);
  const TRect visible = g.VisibleBitmapRect(800, 600);
  EXPECT_EQ(visible, Rect(0, 0, 299, 199));
}

TEST(ViewConversions, QuantizedScrollStartsOnWholeBitmapPixels) {
  const TQVViewGeometry g = Laid(3000, 2000, 400, kClient800x600);
  EXPECT_EQ(g.QuantizeViewX(0), 0);
  EXPECT_EQ(g.QuantizeViewX(5), 4);
  EXPECT_EQ(g.QuantizeViewX(7), 4);
  EXPECT_EQ(g.QuantizeViewX(8), 8);
  EXPECT_EQ(g.QuantizeViewX(-3), 0);
}

TEST(ViewCoordTables, ScrollingMovesWindowsWithoutRebuilding) {
  TQVViewGeometry g = Laid(3000, 2000, 150, kClient800x600);
  const int32_t* table = g.TablesX.ScrToBmp.data();
  g.ViewX = 300;
  g.CalcPaintCoords();
  g.CreateCoordConvLUT(3000, 2000);
  EXPECT_EQ(g.TablesX.ScrToBmp.data(), table);
  // Screen column 300 of the zoomed image starts bitmap column 199 (300 x 0.666...6 is just
  // below 200 with the cached factor), so the window starts at that column's first pixel.
  EXPECT_EQ(g.TablesX.ScrToBmpWindowStart, 299);
  EXPECT_EQ(g.XScr2Bmp(0), 199);
  EXPECT_EQ(g.XScr2Bmp(2), 200);
  // A new zoom rebuilds them.
  g.SetZoomFactors(200, 200);
  g.UpdateLimits(800, 600);
  g.CalcPaintCoords();
  g.CreateCoordConvLUT(3000, 2000);
  EXPECT_EQ(g.XScr2Bmp(0), 150);
}

TEST(ViewCoordTables, NoTablesForAnEmptyBitmapOrAnAbsurdZoom) {
  TQVViewGeometry empty = Laid(0, 0, 100, kClient800x600);
  EXPECT_FALSE(empty.HasCoordTables());
  // The empty image area is centred in the client: (800 - 0) div 2.
  EXPECT_EQ(empty.XScr2Bmp(410), 10);
  // A zoom of 10^9 % must neither exhaust memory nor overflow: the formulas answer.
  TQVViewGeometry huge = Laid(3000, 2000, 1e9, kClient800x600, 5000, 5000);
  EXPECT_FALSE(huge.HasCoordTables());
  int32_t mx = 0, my = 0;
  huge.GetMaxViewXY(kClient800x600, mx, my);
  EXPECT_GT(mx, 0);
  EXPECT_EQ(huge.XScr2Bmp(400), huge.XScr2Bmp(401));
}

TEST(ViewZoomCentre, ZoomKeepsTheCentrePoint) {
  TQVViewGeometry g = Laid(3000, 2000, 100, kClient800x600, 1100, 700);
  // The client centre shows bitmap point (1500, 1000); after zooming it still does.
  g.ZoomKeepingCentre(200, true, true, kClient800x600);
  EXPECT_EQ(g.ViewX, 2600);
  EXPECT_EQ(g.ViewY, 1700);
  g.UpdateLimits(800, 600);
  g.CalcPaintCoords();
  g.CreateCoordConvLUT(3000, 2000);
  EXPECT_EQ(g.XScr2Bmp(400), 1500);
  EXPECT_EQ(g.YScr2Bmp(300), 1000);
  // Zooming out far clamps the scroll position to the new limits.
  g.ZoomKeepingCentre(10, true, true, kClient800x600);
  EXPECT_EQ(g.ViewX, 0);
  EXPECT_EQ(g.ViewY, 0);
  // One axis only.
  TQVViewGeometry h = Laid(3000, 2000, 100, kClient800x600, 1100, 700);
  h.ZoomKeepingCentre(200, true, false, kClient800x600);
  EXPECT_EQ(h.ZoomY, 100);
  EXPECT_EQ(h.ViewX, 2600);
  EXPECT_EQ(h.ViewY, 700);
}

}  // namespace
