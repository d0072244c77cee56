// Rules of the mouse interactions without a view: which interactions stay together, how the
// mouse travel turns into an angle, snapping, the hint text and the rotation cursors.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "view/mouse_interact_rules.h"
#include "view/mouse_rotate_math.h"

namespace {

using MI = TQVMouseInteract;

TEST(MouseInteractRules, NewlyAddedItemsDecideWhatStays) {
  struct Case {
    MI current, value, expected;
    const char* what;
  } cases[] = {
      {{}, {miRotateLayers}, {miRotateLayers}, "rotation alone"},
      {{},
       {miRotateLayers, miResizeLayers, miMoveLayers},
       {miRotateLayers, miMoveLayers},
       "rotation drops resizing"},
      {{}, {miMoveLayers, miResizeLayers, miZoom}, {miZoom}, "zoom added keeps its own list only"},
      {{miZoom},
       {miZoom, miMoveLayers, miResizeLayers},
       {miMoveLayers, miResizeLayers},
       "zoom kept, not added: layer rule"},
      {{}, {miScroll, miSelect, miZoom}, {miScroll, miZoom}, "scroll is the first rule"},
      {{miScroll}, {miScroll, miSelect, miZoom}, {miSelect, miZoom}, "scroll kept: select decides"},
      {{},
       {miSelectPolygon, miZoom, miMovingScroll},
       {miSelectPolygon, miMovingScroll},
       "polygon drops zoom"},
      {{}, {miSelectMagicWand, miRotateLayers}, {miSelectMagicWand}, "wand drops layers"},
      {{miRotateLayers},
       {miRotateLayers, miResizeLayers},
       {miRotateLayers},
       "resize never joins rotation"},
      {{},
       {miResizeLayers, miMovingScroll},
       {miResizeLayers, miMovingScroll},
       "resize keeps moving scroll"},
      {{}, {}, {}, "empty"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QVCompatibleMouseInteract(c.current, c.value), c.expected) << c.what;
}

TEST(RotationArithmetic, QuadrantSignsMatchTheCounterClockwiseSense) {
  // Centre at (200, 200), zoom 100 (travel in bitmap pixels equals screen pixels).
  // The three moves of the worked example, then the same column moving up on both sides.
  EXPECT_DOUBLE_EQ(QVRotationDelta(0, 4, 300, 104, 200, 200), -1);
  EXPECT_DOUBLE_EQ(QVRotationDelta(4, 0, 104, 100, 200, 200), -1);
  EXPECT_DOUBLE_EQ(QVRotationDelta(4, 0, 104, 300, 200, 200), +1);
  // Left of the centre moving up, and right of it moving up: opposite senses.
  EXPECT_DOUBLE_EQ(QVRotationDelta(0, -4, 100, 296, 200, 200), -1);
  EXPECT_DOUBLE_EQ(QVRotationDelta(0, -4, 300, 296, 200, 200), +1);
  // A whole circle clockwise around the centre lowers the angle in every quadrant.
  const int path[][2] = {{200, 100}, {300, 200}, {200, 300}, {100, 200}, {200, 100}};
  double total = 0;
  for (int i = 0; i + 1 < 5; ++i) {
    const int x0 = path[i][0], y0 = path[i][1], x1 = path[i + 1][0], y1 = path[i + 1][1];
    // Walk each quarter in small steps so every step is judged in its own quadrant.
    for (int s = 1; s <= 100; ++s) {
      const int ax = x0 + (x1 - x0) * (s - 1) / 100, ay = y0 + (y1 - y0) * (s - 1) / 100;
      const int bx = x0 + (x1 - x0) * s / 100, by = y0 + (y1 - y0) * s / 100;
      total += QVRotationDelta(bx - ax, by - ay, bx, by, 200, 200);
    }
  }
  EXPECT_LT(total, -90);
}

TEST(RotationArithmetic, SnapTruncatesTowardZero) {
  struct Case {
    double value;
    int step;
    double expected;
  } cases[] = {{100, 45, 90},    {44.9, 45, 0},
               {-50, 45, -45},   {-44.9, 45, 0},
               {360, 45, 360},   {12.5, 0, 12.5},
               {12.5, -5, 12.5}, {1e300, 45, 1e300 - std::fmod(1e300, 45.0)}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(QVSnapAngle(c.value, c.step), c.expected) << c.value << "/" << c.step;
}

TEST(RotationArithmetic, HintTextUsesAFullStopWhateverTheLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  // A locale with a decimal comma, when the system has one.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(QVAngleHintText(12.5), "12.5\xC2\xB0");
  EXPECT_EQ(QVAngleHintText(-90), "-90\xC2\xB0");
  EXPECT_EQ(QVAngleHintText(0.1 + 0.2), "0.30000000000000004\xC2\xB0");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(RotationArithmetic, CursorFollowsTheQuadrantAndKeepsStillOnTheAxes) {
  struct Case {
    int x, y, cursor;
  } cases[] = {{10, 10, 1814}, {10, 30, 1811}, {30, 10, 1812}, {30, 30, 1813},
               {20, 10, 0},    {10, 20, 0},    {20, 20, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(QVRotationCursorAt(c.x, c.y, 20, 20), c.cursor) << c.x << "," << c.y;
}

}  // namespace
