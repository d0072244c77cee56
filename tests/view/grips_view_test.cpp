// Grips of the view's layers: which grip a point finds in each mode, and what the box, the
// grips and the rotation-centre handle draw.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/application.h"
#include "platform/forms.h"
#include "view/quorvex_vect.h"

namespace {

constexpr TRGB kWhite{255, 255, 255}, kBlack{0, 0, 0};
constexpr TRGB kPaleYellow{186, 255, 255};  // B, G, R of 0xBAFFFF

// A view holding two 100 x 100 layers whose boxes are placed by hand, as the last paint
// would have left them: layer 1 at (100, 50)-(300, 150) on screen, layer 2 at (400, 300)-
// (500, 400).
class GripsViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm>();
    form->SetBounds(0, 0, 985, 711);
    view = new TQuorvexVect(form.get());
    view->BeginLoading();
    view->SetBounds(185, 0, 800, 711);
    view->Loaded();
    ASSERT_TRUE(view->QVBitmap()->Allocate(400, 300, qv24RGB));
    view->LayersAdd(100, 100, qv24RGB, 0, 0);
    view->LayersAdd(100, 100, qv24RGB, 0, 0);
    view->Update();
    Place(1, Rect(100, 50, 300, 150));
    Place(2, Rect(400, 300, 500, 400));
    view->SetLayersCurrentEx(1, false, false);
    view->OnLayerNotify = [this](TObject*, int32_t layer, TQVLayerEvent e) {
      events.push_back({layer, e});
    };
  }
  void TearDown() override { form.reset(); }

  // Places the layer so that its box and its centre conversion agree with `box`.
  void Place(int32_t i, const TRect& box) {
    TQVLayer* l = view->GetLayer(i);
    l->SetWidth(box.Width());
    l->SetHeight(box.Height());
    l->SetPosX(view->XScr2Bmp(box.Left));
    l->SetPosY(view->YScr2Bmp(box.Top));
    l->ClientAreaBox =
        Rect(l->ConvXBmp2Scr(0), l->ConvYBmp2Scr(0), l->ConvXBmp2Scr(100), l->ConvYBmp2Scr(100));
    ASSERT_EQ(l->ClientAreaBox, box);
  }
  TPoint CentreOf(int32_t i) {
    TQVGripCoords g;
    view->CalcLayerGripCoords(i, g);
    return Point((g[8].Left + g[8].Right) / 2, (g[8].Top + g[8].Bottom) / 2);
  }

  struct Event {
    int32_t layer;
    TQVLayerEvent event;
    friend bool operator==(const Event&, const Event&) = default;
  };
  std::unique_ptr<TForm> form;
  TQuorvexVect* view = nullptr;
  std::vector<Event> events;
};

TEST_F(GripsViewTest, TheCentreHandleCountsOnlyInRotationMode) {
  const TPoint c = CentreOf(1);
  EXPECT_EQ(c, Point(200, 100));
  view->SetMouseInteract({miResizeLayers});
  EXPECT_EQ(view->FindLayerGrip(c.X, c.Y), qvNone);
  EXPECT_EQ(view->FindLayerGrip(195, 45), qvTopSide);
  view->SetMouseInteract({miRotateLayers});
  EXPECT_EQ(view->FindLayerGrip(c.X, c.Y), qvRotationCenter);
  EXPECT_EQ(view->FindLayerGrip(305, 155), qvBottomRight);
  EXPECT_EQ(view->FindLayerGrip(150, 100), qvNone);
}

TEST_F(GripsViewTest, GripsOfOtherSelectedUnlockedLayersAreFoundAndMadeCurrent) {
  view->SetMouseInteract({miResizeLayers});
  view->GetLayer(2)->SetSelectedFlag(true);
  view->GetLayer(2)->Locked = true;
  EXPECT_EQ(view->FindLayerGripAnySel(400, 300, true), qvNone);
  view->GetLayer(2)->Locked = false;
  view->GetLayer(2)->SetSelectedFlag(false);
  EXPECT_EQ(view->FindLayerGripAnySel(400, 300, true), qvNone);
  view->GetLayer(2)->SetSelectedFlag(true);
  // Without setting the current layer nothing changes hands.
  EXPECT_EQ(view->FindLayerGripAnySel(500, 350, false), qvRightSide);
  EXPECT_EQ(view->LayersCurrent(), 1);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(view->FindLayerGripAnySel(400, 300, true), qvTopLeft);
  EXPECT_EQ(view->LayersCurrent(), 2);
  EXPECT_EQ(events, (std::vector<Event>{{2, qvlSelected}}));
  // The centre of another layer, outside rotation mode, ends the search with nothing.
  view->SetLayersCurrentEx(1, false, false);
  events.clear();
  EXPECT_EQ(view->FindLayerGripAnySel(450, 350, true), qvNone);
  EXPECT_EQ(view->LayersCurrent(), 1);
}

TEST_F(GripsViewTest, RotatedLayersTakeTheirGripsFromTheDrawnCorners) {
  TQVLayer* l = view->GetLayer(1);
  l->SetRotate(90);
  const TPoint corners[4] = {Point(150, 150), Point(150, 50), Point(250, 50), Point(250, 150)};
  for (int i = 0; i < 4; ++i) l->DrawingInfo.RotatedDest[i] = corners[i];
  view->SetMouseInteract({miRotateLayers});
  EXPECT_EQ(view->FindLayerGrip(150, 150), qvTopLeft);
  EXPECT_EQ(view->FindLayerGrip(200, 50), qvRightSide);  // between P1 and P2
  EXPECT_EQ(view->FindLayerGrip(100, 50), qvNone);       // the unrotated corner
  double d = 0;
  EXPECT_EQ(view->FindLayerGripDist(152, 147, d), qvTopLeft);
  EXPECT_DOUBLE_EQ(d, std::hypot(2.0, 3.0));
}

// A white 24-bit bitmap with a drawing surface, for the gadgets to draw on.
std::unique_ptr<TQVBitmap> Surface(int32_t w, int32_t h, const TRGB& colour) {
  auto b = std::make_unique<TQVBitmap>();
  b->SetLocation(qvTBitmap);
  EXPECT_TRUE(b->Allocate(w, h, qv24RGB));
  b->Fill(static_cast<double>(TRGB2TColor(colour)));
  return b;
}

TEST_F(GripsViewTest, TheBoxIsADottedFrameThatInvertsWhatLiesBelow) {
  auto white = Surface(600, 450, kWhite);
  view->DrawLayerBox(white.get(), 1);
  int black = 0;
  for (int32_t x = 100; x < 300; ++x) black += white->Pixels(x, 50) == kBlack;
  EXPECT_GT(black, 70);  // about every other pixel of the top edge
  EXPECT_LT(black, 130);
  EXPECT_EQ(white->Pixels(200, 100), kWhite);  // inside: untouched
  EXPECT_EQ(white->Pixels(300, 100), kWhite);  // the right edge is excluded
  EXPECT_EQ(white->Pixels(200, 49), kWhite);
  // On black the same pen gives white: the pixels are inverted, not painted.
  auto dark = Surface(600, 450, kBlack);
  view->DrawLayerBox(dark.get(), 1);
  int inverted = 0;
  for (int32_t x = 100; x < 300; ++x) inverted += dark->Pixels(x, 50) == kWhite;
  EXPECT_EQ(inverted, black);
}

TEST_F(GripsViewTest, GripShapesAndTheAlwaysRoundCentreHandle) {
  auto circles = Surface(600, 450, kWhite);
  view->DrawLayerGrips(circles.get(), 1);
  // Grip 0 is the square (95, 45)-(105, 55): filled pale yellow at its middle.
  EXPECT_EQ(circles->Pixels(100, 50), kPaleYellow);
  EXPECT_EQ(circles->Pixels(95, 45), kWhite);    // a circle leaves the corner
  EXPECT_EQ(circles->Pixels(200, 100), kWhite);  // no centre handle among the grips
  view->SetLayersGripStyle(0, 0xBAFFFF, bsSolid, 5, qvgsBox);
  auto boxes = Surface(600, 450, kWhite);
  view->DrawLayerGrips(boxes.get(), 1);
  // A box outlines its corner (antialiased: dark, not necessarily pure black).
  const TRGB corner = boxes->Pixels(95, 45);
  EXPECT_LT(corner.r + corner.g + corner.b, 3 * 128);
  EXPECT_EQ(boxes->Pixels(100, 50), kPaleYellow);
  // The centre handle stays round whatever the grip shape.
  auto centre = Surface(600, 450, kWhite);
  view->DrawLayerRotationCenter(centre.get(), 1);
  EXPECT_EQ(centre->Pixels(200, 100), kPaleYellow);
  EXPECT_EQ(centre->Pixels(195, 95), kWhite);
  EXPECT_EQ(centre->Pixels(100, 50), kWhite);
}

TEST_F(GripsViewTest, AnAssignedGripEventReplacesTheDrawingAndSeesAllNineGrips) {
  std::vector<std::pair<int32_t, TRect>> seen;
  view->OnDrawLayerGrip = [&](TObject*, TQVBitmap*, int32_t layer, int32_t grip, const TRect& r) {
    EXPECT_EQ(layer, 1);
    seen.push_back({grip, r});
  };
  auto b = Surface(600, 450, kWhite);
  view->DrawLayerGrips(b.get(), 1);
  ASSERT_EQ(seen.size(), 9u);
  for (int32_t g = 0; g < 9; ++g) EXPECT_EQ(seen[g].first, g);
  EXPECT_EQ(seen[6].second, Rect(195, 45, 205, 55));
  EXPECT_EQ(seen[4].second, Rect(95, 95, 105, 105));
  EXPECT_EQ(b->Pixels(100, 50), kWhite);
}

TEST_F(GripsViewTest, TheOutsideOfALayerIsDimmedOnASingleTexelCheckerboard) {
  auto b = Surface(600, 450, kWhite);
  view->DrawLayerOuter(b.get(), 1);  // box (100, 50)-(300, 150), edges included inside
  const TRGB kDim{97, 97, 97};
  struct Case { int32_t x, y; TRGB expected; } cases[] = {
      {0, 0, kDim},       {1, 0, kWhite},    {98, 60, kDim},   {99, 60, kWhite},
      {100, 50, kWhite},  {300, 150, kWhite}, {302, 100, kDim}, {301, 100, kWhite},
      {200, 48, kDim},    {200, 49, kWhite},  {200, 151, kWhite}, {201, 151, kDim}};
  for (const Case& c : cases) EXPECT_EQ(b->Pixels(c.x, c.y), c.expected) << c.x << "," << c.y;
  int32_t dimmedInside = 0;
  for (int32_t y = 50; y <= 150; ++y)
    for (int32_t x = 100; x <= 300; ++x) dimmedInside += b->Pixels(x, y) == kDim;
  EXPECT_EQ(dimmedInside, 0);
}

TEST_F(GripsViewTest, TheGadgetPassDrawsWhatEachModeAndLayerCallFor) {
  std::vector<std::pair<int32_t, int32_t>> boxes;  // layer, grip count
  view->OnDrawLayerBox = [&](TObject*, TQVBitmap*, int32_t layer) { boxes.push_back({layer, 0}); };
  int32_t gripCalls = 0;
  view->OnDrawLayerGrip = [&](TObject*, TQVBitmap*, int32_t, int32_t, const TRect&) { ++gripCalls; };
  view->GetLayer(1)->SetSelectedFlag(true);
  view->GetLayer(2)->SetSelectedFlag(true);
  view->GetLayer(2)->Locked = true;
  auto b = Surface(600, 450, kWhite);
  // Resizing: boxes of both selected layers, grips only on the unlocked one.
  view->SetMouseInteract({miResizeLayers});
  view->DrawGadgets(b.get(), nullptr, nullptr);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(gripCalls, 9);
  // Rotation: boxes and centre handles, no resize grips; a locked layer shows its centre.
  boxes.clear();
  gripCalls = 0;
  view->SetMouseInteract({miRotateLayers});
  view->DrawGadgets(b.get(), nullptr, nullptr);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(gripCalls, 0);
  EXPECT_EQ(b->Pixels(450, 350), kPaleYellow);  // layer 2's centre
  // No interaction: nothing, unless every box is asked for; layer 0 never shows one.
  boxes.clear();
  view->SetMouseInteract({});
  view->DrawGadgets(b.get(), nullptr, nullptr);
  EXPECT_TRUE(boxes.empty());
  view->GetLayer(1)->SetSelectedFlag(false);
  view->LayersDrawBox = true;
  view->DrawGadgets(b.get(), nullptr, nullptr);
  EXPECT_EQ(boxes.size(), 1u);  // layer 1 unselected: its box; selected layer 2: none
  EXPECT_EQ(boxes[0].first, 1);
}

}  // namespace
