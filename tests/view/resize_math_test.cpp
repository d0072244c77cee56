// The arithmetic of resizing layers without a view: which grip moves which edges, the kept
// aspect ratio, the 1-pixel floor, group scaling, sizing about the centre and the cursors.
#include <gtest/gtest.h>

#include <cmath>

#include "view/mouse_resize_math.h"

namespace {

// Zoom 100 with the image at the screen origin: screen and layer-0 pixels coincide.
TQVViewGeometry Identity() {
  return TQVViewGeometry{};
}

// A 200 x 100 layer at (100, 50), shown at zoom 100 in the box (100, 50)-(300, 150).
constexpr TQVLayerFrame kLayer{100, 50, 200, 100};
constexpr TRect kBox{100, 50, 300, 150};

// Where each grip sits on kBox.
TPoint GripPoint(TQVGrip g) {
  switch (g) {
    case qvTopLeft:
      return Point(100, 50);
    case qvTopRight:
      return Point(300, 50);
    case qvBottomRight:
      return Point(300, 150);
    case qvBottomLeft:
      return Point(100, 150);
    case qvLeftSide:
      return Point(100, 100);
    case qvRightSide:
      return Point(300, 100);
    case qvTopSide:
      return Point(200, 50);
    case qvBottomSide:
      return Point(200, 150);
    default:
      return Point(0, 0);
  }
}

// One step from the grip's point to `to` on kLayer; the current layer's new frame.
TQVLayerFrame Step(const TQVViewGeometry& geometry, TQVGrip g, TPoint to, bool keep,
                   TQVGrip* gripAfter = nullptr, double ratio = 0.5) {
  TQVResizeStep step;
  step.Grip = g;
  step.KeepAspectRatio = keep;
  step.AspectRatio = ratio;
  step.PressBox = kBox;
  step.PreviousMouse = GripPoint(g);
  step.Mouse = to;
  step.Current = kLayer;
  const TQVResizeFactors f = QVResizeFactors(geometry, step);
  if (gripAfter) *gripAfter = f.Grip;
  return QVScaleLayerFrame(kLayer, kLayer, f);
}

void ExpectFrame(const TQVLayerFrame& got, const TQVLayerFrame& want, const char* what) {
  EXPECT_NEAR(got.PosX, want.PosX, 1e-9) << what;
  EXPECT_NEAR(got.PosY, want.PosY, 1e-9) << what;
  EXPECT_NEAR(got.Width, want.Width, 1e-9) << what;
  EXPECT_NEAR(got.Height, want.Height, 1e-9) << what;
}

TEST(ResizeMath, WorkedExamples) {
  // Right side, 10 pixels to the right: 210 x 100, position unchanged.
  TQVResizeStep step;
  step.Grip = qvRightSide;
  step.PressBox = Rect(0, 0, 200, 100);
  step.PreviousMouse = Point(200, 50);
  step.Mouse = Point(210, 50);
  step.Current = {0, 0, 200, 100};
  TQVResizeFactors f = QVResizeFactors(Identity(), step);
  ExpectFrame(QVScaleLayerFrame(step.Current, step.Current, f), {0, 0, 210, 100}, "right side");
  // Top-left from (0, 0) to (20, 10): 180 x 90 at (20, 10).
  step.Grip = qvTopLeft;
  step.PreviousMouse = Point(0, 0);
  step.Mouse = Point(20, 10);
  f = QVResizeFactors(Identity(), step);
  ExpectFrame(QVScaleLayerFrame(step.Current, step.Current, f), {20, 10, 180, 90}, "top-left");
}

// Every grip moved by (+20, +10) from its place: the edges it holds follow the mouse, the
// opposite ones stay; with the ratio kept (height = width / 2) one coordinate follows the other
// and side grips become corners.
TEST(ResizeMath, EachGripFreeAndWithTheRatioKept) {
  struct Case {
    TQVGrip grip;
    TQVLayerFrame free;
    TPoint keptTo;
    TQVLayerFrame kept;
    TQVGrip keptGrip;
  } cases[] = {
      {qvTopLeft, {120, 60, 180, 90}, Point(120, 80), {120, 60, 180, 90}, qvTopLeft},
      {qvTopRight, {100, 60, 220, 90}, Point(320, 80), {100, 40, 220, 110}, qvTopRight},
      {qvBottomRight, {100, 50, 220, 110}, Point(320, 80), {100, 50, 220, 110}, qvBottomRight},
      {qvBottomLeft, {120, 50, 180, 110}, Point(80, 80), {80, 50, 220, 110}, qvBottomLeft},
      {qvLeftSide, {120, 50, 180, 100}, Point(80, 80), {80, 50, 220, 110}, qvBottomLeft},
      {qvRightSide, {100, 50, 220, 100}, Point(320, 80), {100, 50, 220, 110}, qvBottomRight},
      {qvTopSide, {100, 60, 200, 90}, Point(250, 60), {120, 60, 180, 90}, qvTopLeft},
      {qvBottomSide, {100, 50, 200, 110}, Point(250, 160), {100, 50, 220, 110}, qvBottomRight},
  };
  for (const Case& c : cases) {
    const TPoint from = GripPoint(c.grip);
    TQVGrip after = qvNone;
    ExpectFrame(Step(Identity(), c.grip, Point(from.X + 20, from.Y + 10), false, &after), c.free,
                "free");
    EXPECT_EQ(after, c.grip) << "a free step keeps the grip " << int(c.grip);
    const TQVLayerFrame kept = Step(Identity(), c.grip, c.keptTo, true, &after);
    ExpectFrame(kept, c.kept, "kept");
    EXPECT_DOUBLE_EQ(kept.Height / kept.Width, 0.5) << int(c.grip);
    EXPECT_EQ(after, c.keptGrip) << int(c.grip);
  }
}

TEST(ResizeMath, ScreenTravelIsConvertedThroughTheZoom) {
  // Zoom 200: 40 screen pixels are 20 layer pixels; zoom 50: 80.
  TQVViewGeometry z200, z50;
  z200.SetZoomFactors(200, 200);
  z50.SetZoomFactors(50, 50);
  const TQVLayerFrame frame{0, 0, 200, 100};
  for (auto [geometry, grown] : {std::pair{z200, 20.0}, std::pair{z50, 80.0}}) {
    TQVResizeStep step;
    step.Grip = qvRightSide;
    step.PreviousMouse = Point(400, 100);
    step.Mouse = Point(440, 100);
    step.Current = frame;
    const TQVLayerFrame out = QVScaleLayerFrame(frame, frame, QVResizeFactors(geometry, step));
    EXPECT_DOUBLE_EQ(out.Width, 200 + grown);
  }
}

TEST(ResizeMath, ADivisionByZeroLeavesTheFactorAtOne) {
  // The top-right grip on the layer's left edge, the bottom-right grip on the box's top-left
  // corner: both denominators are 0.
  for (TQVGrip g : {qvTopRight, qvBottomRight}) {
    TQVResizeStep step;
    step.Grip = g;
    step.PressBox = kBox;
    step.PreviousMouse = GripPoint(g);
    step.Mouse = Point(100, 50);
    step.Current = kLayer;
    const TQVResizeFactors f = QVResizeFactors(Identity(), step);
    EXPECT_EQ(f.ScaleX, 1) << int(g);
    EXPECT_TRUE(std::isfinite(static_cast<double>(f.ScaleY))) << int(g);
  }
}

TEST(ResizeMath, PastTheOppositeEdgeALayerStopsAtOnePixelWhereItWas) {
  // The right side dragged 250 pixels to the left, the top-left corner past the bottom-right.
  ExpectFrame(Step(Identity(), qvRightSide, Point(50, 100), false), {100, 50, 1, 100},
              "right side");
  ExpectFrame(Step(Identity(), qvTopLeft, Point(400, 300), false), {100, 50, 1, 1}, "corner");
  // From 1 pixel a layer grows again without moving.
  const TQVLayerFrame thin{100, 50, 1, 100};
  TQVResizeStep step;
  step.Grip = qvLeftSide;
  step.PreviousMouse = Point(101, 100);
  step.Mouse = Point(91, 100);
  step.Current = thin;
  const TQVLayerFrame out = QVScaleLayerFrame(thin, thin, QVResizeFactors(Identity(), step));
  EXPECT_DOUBLE_EQ(out.Width, 11);
  EXPECT_DOUBLE_EQ(out.PosX, 100);
}

TEST(ResizeMath, AGroupScalesAboutTheCurrentLayersOppositeEdge) {
  // The top-left grip halves the current layer: anchored at its right and bottom edges
  // (300, 150), another layer keeps its offsets from them, halved.
  TQVResizeStep step;
  step.Grip = qvTopLeft;
  step.PressBox = kBox;
  step.Mouse = Point(200, 100);
  step.Current = kLayer;
  const TQVResizeFactors f = QVResizeFactors(Identity(), step);
  ExpectFrame(QVScaleLayerFrame(kLayer, kLayer, f), {200, 100, 100, 50}, "current");
  // 40 x 20 at (0, 0): its right edge was 260 left of 300, its bottom 130 above 150.
  ExpectFrame(QVScaleLayerFrame({0, 0, 40, 20}, kLayer, f), {150, 75, 20, 10}, "other");
  // The bottom-right grip anchors at the left and top edges (100, 50).
  step.Grip = qvBottomRight;
  step.Mouse = Point(500, 250);
  const TQVResizeFactors g = QVResizeFactors(Identity(), step);
  ExpectFrame(QVScaleLayerFrame({0, 0, 40, 20}, kLayer, g), {-100, -50, 80, 40}, "other, grown");
}

TEST(ResizeMath, EnormousFactorsStayWithinTheLimits) {
  // The top-left grip dragged two billion pixels up and to the left.
  TQVResizeStep step;
  step.Grip = qvTopLeft;
  step.PressBox = kBox;
  step.Mouse = Point(-2000000000, -2000000000);
  step.Current = kLayer;
  const TQVResizeFactors f = QVResizeFactors(Identity(), step);
  const TQVLayerFrame out = QVScaleLayerFrame(kLayer, kLayer, f);
  EXPECT_EQ(out.Width, kQVMaxLayerDisplaySize);
  EXPECT_EQ(out.Height, kQVMaxLayerDisplaySize);
  // The right and bottom edges stay where they were.
  EXPECT_DOUBLE_EQ(out.PosX + out.Width, 300);
  EXPECT_DOUBLE_EQ(out.PosY + out.Height, 150);
  // A layer far from the anchor would move to the ends of the plane: it stops at the limit.
  const TQVLayerFrame far = QVScaleLayerFrame({-1e6, -1e6, 10, 10}, kLayer, f);
  EXPECT_GE(far.PosX, -kQVMaxLayerPosition);
  EXPECT_GE(far.PosY, -kQVMaxLayerPosition);
  EXPECT_LE(far.Width, kQVMaxLayerDisplaySize);
}

TEST(ResizeMath, SizingAboutTheCentre) {
  struct Case {
    double horz, vert;
    TQVLayerFrame want;
  } cases[] = {
      {0.5, 0.5, {150, 75, 100, 50}},  // halved, same centre (200, 100)
      {2, 1, {0, 50, 400, 100}},       // doubled in width only
      {0, 1e-12, {100, 50, 1, 1}},     // 1 pixel, position unchanged
      {-3, 1, {100, 50, 1, 100}},      // a negative factor gives 1 pixel too
      {NAN, 1e12, {100, 50 + (100 - kQVMaxLayerDisplaySize) / 2, 200, kQVMaxLayerDisplaySize}},
  };
  for (const Case& c : cases)
    ExpectFrame(QVSizeLayerFrameAboutCentre(kLayer, c.horz, c.vert), c.want, "size all");
}

TEST(ResizeMath, WhenTheRatioIsKept) {
  const TQVGrip corners[] = {qvTopLeft, qvTopRight, qvBottomRight, qvBottomLeft};
  const TQVGrip sides[] = {qvLeftSide, qvRightSide, qvTopSide, qvBottomSide};
  for (bool alt : {false, true}) {
    for (TQVGrip g : corners) {
      EXPECT_FALSE(QVKeepAspectRatio(qvarDisabled, g, alt));
      EXPECT_EQ(QVKeepAspectRatio(qvarALTKey, g, alt), alt);
      EXPECT_TRUE(QVKeepAspectRatio(qvarAlways, g, alt));
      EXPECT_TRUE(QVKeepAspectRatio(qvarAlwaysOnCornerGrip, g, alt));
    }
    for (TQVGrip g : sides) {
      EXPECT_FALSE(QVKeepAspectRatio(qvarDisabled, g, alt));
      EXPECT_EQ(QVKeepAspectRatio(qvarALTKey, g, alt), alt);
      EXPECT_TRUE(QVKeepAspectRatio(qvarAlways, g, alt));
      EXPECT_FALSE(QVKeepAspectRatio(qvarAlwaysOnCornerGrip, g, alt));
    }
  }
}

TEST(ResizeMath, CursorsAndHint) {
  const std::pair<TQVGrip, int32_t> cursors[] = {{qvTopLeft, 1786},     {qvBottomRight, 1786},
                                                 {qvTopSide, 1787},     {qvBottomSide, 1787},
                                                 {qvTopRight, 1788},    {qvBottomLeft, 1788},
                                                 {qvLeftSide, 1789},    {qvRightSide, 1789},
                                                 {qvRotationCenter, 0}, {qvNone, 0}};
  for (auto [grip, id] : cursors) EXPECT_EQ(QVResizeCursorOf(grip), id) << int(grip);
  EXPECT_EQ(QVResizeHintText(210, 95), "210 x 95");
  EXPECT_STREQ(kQVResizeHintMinText, "0000 x 0000");
}

}  // namespace
