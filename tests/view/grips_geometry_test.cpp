// Grip squares of a layer box and their hit tests, without a view.
#include <gtest/gtest.h>

#include "view/layer_grips.h"

namespace {

TEST(GripGeometry, UnrotatedBoxGivesCornersSideMidpointsAndTheCentre) {
  const TQVGripCoords g = QVLayerGripCoords(Rect(100, 50, 300, 150), Point(200, 100), 5);
  const TRect expected[9] = {
      Rect(95, 45, 105, 55),   Rect(295, 45, 305, 55),   Rect(295, 145, 305, 155),
      Rect(95, 145, 105, 155), Rect(95, 95, 105, 105),   Rect(295, 95, 305, 105),
      Rect(195, 45, 205, 55),  Rect(195, 145, 205, 155), Rect(195, 95, 205, 105)};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(g[i], expected[i]) << "grip " << i;
}

TEST(GripGeometry, RotatedCornersCarryTheGripsAndSidesSitHalfwayTruncatingTowardZero) {
  // A diamond with odd sums, some negative: (a + b) div 2 rounds toward zero both ways.
  const TPoint corners[4] = {Point(-5, 0), Point(10, -15), Point(26, 0), Point(10, 16)};
  const TQVGripCoords g = QVRotatedLayerGripCoords(corners, Point(10, 1), 2);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(g[i], Rect(corners[i].X - 2, corners[i].Y - 2, corners[i].X + 2, corners[i].Y + 2));
  EXPECT_EQ(g[4], QVGripSquare(2, 8, 2));    // P0,P3: (5/2, 16/2)
  EXPECT_EQ(g[5], QVGripSquare(18, -7, 2));  // P1,P2: (36/2, -15/2 -> -7)
  EXPECT_EQ(g[6], QVGripSquare(2, -7, 2));   // P0,P1: (5/2, -15/2 -> -7)
  EXPECT_EQ(g[7], QVGripSquare(18, 8, 2));   // P2,P3: (36/2, 16/2)
  EXPECT_EQ(g[8], QVGripSquare(10, 1, 2));
}

TEST(GripGeometry, HitTestIncludesEdgesAndTheFirstGripWins) {
  const TQVGripCoords g = QVLayerGripCoords(Rect(100, 50, 300, 150), Point(200, 100), 5);
  struct Case {
    int32_t x, y, grip;
  } cases[] = {{95, 45, 0},   {105, 55, 0},  {106, 55, -1},  {305, 100, 5},
               {200, 155, 7}, {200, 100, 8}, {150, 100, -1}, {94, 50, -1}};
  for (const Case& c : cases) EXPECT_EQ(QVFirstGripAt(g, c.x, c.y), c.grip) << c.x << "," << c.y;

  // A tiny layer: the corner square overlaps the centre's, and the corner is tested first.
  const TQVGripCoords tiny = QVLayerGripCoords(Rect(10, 10, 14, 14), Point(12, 12), 5);
  EXPECT_EQ(QVFirstGripAt(tiny, 12, 12), 0);
}

TEST(GripGeometry, NearestGripMeasuresToSquareCentresAndKeepsTheEarlierOnTies) {
  const TQVGripCoords g = QVLayerGripCoords(Rect(0, 0, 100, 100), Point(50, 50), 5);
  double d = 10000000.0;
  EXPECT_EQ(QVNearestGrip(g, 3, 4, d), 0);
  EXPECT_DOUBLE_EQ(d, 5.0);
  // Halfway between top-left (0,0) and top side (50,0): the earlier grip keeps it.
  d = 10000000.0;
  EXPECT_EQ(QVNearestGrip(g, 25, 0, d), 0);
  EXPECT_DOUBLE_EQ(d, 25.0);
  // A distance already smaller than every grip's finds none.
  d = 1.0;
  EXPECT_EQ(QVNearestGrip(g, 25, 25, d), -1);
}

}  // namespace
