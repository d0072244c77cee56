// Rotating, moving and selecting layers with the mouse, through the view's own handlers as
// the windowing layer calls them: angles, snapping, hints, notifications, undo and cursors.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "geometry/quorvex_proc.h"
#include "platform/application.h"
#include "platform/forms.h"
#include "tests/view/shown_view.h"
#include "view/quorvex_vect.h"

namespace {

using TTestView = qvtest::TMouseView;

struct Event {
  int32_t layer;
  TQVLayerEvent event;
  friend bool operator==(const Event&, const Event&) = default;
};

// Layer 0 of 400 x 300 centred in an 800 x 711 view at zoom 100, with two 100 x 100 layers:
// layer 1 at (50, 50) and layer 2 at (250, 150), both selectable and unlocked.
class MouseRotateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm>();
    form->SetBounds(0, 0, 985, 711);
    view = new TTestView(form.get());
    view->BeginLoading();
    view->SetBounds(185, 0, 800, 711);
    view->Loaded();
    form->Show();
    Application->ProcessMessages();
    ASSERT_TRUE(view->QVBitmap()->Allocate(400, 300, qv24RGB));
    for (TPoint pos : {Point(50, 50), Point(250, 150)}) {
      const int32_t idx = view->LayersAdd(100, 100, qv24RGB, pos.X, pos.Y);
      view->GetLayer(idx)->Bitmap->Fill(0.0);
    }
    view->LayersDeselectAll();
    view->SetMouseInteract({miRotateLayers});
    Current(1);
    view->OnLayerNotify = [this](TObject*, int32_t layer, TQVLayerEvent e) {
      events.push_back({layer, e});
    };
  }
  void TearDown() override { form.reset(); }

  // Makes layer i current and selected, and paints, so that compositing records where every
  // layer is shown (the boxes the press's hit tests read).
  void Current(int32_t i) {
    view->SetLayersCurrentEx(i, false, true);
    SyncBoxes();
  }
  void SyncBoxes() {
    view->Update();
    view->Repaint();
    Application->ProcessMessages();
    for (int32_t i = 0; i < view->LayersCount(); ++i) {
      TQVLayer* l = view->GetLayer(i);
      if (l->Rotate() != 0) continue;
      const int32_t bw = l->Bitmap->Width(), bh = l->Bitmap->Height();
      // Edges may move by the one-pixel alignment of the drawn box.
      EXPECT_NEAR(l->ClientAreaBox.Left, l->ConvXBmp2Scr(0), 1) << "layer " << i;
      EXPECT_NEAR(l->ClientAreaBox.Top, l->ConvYBmp2Scr(0), 1) << "layer " << i;
      EXPECT_NEAR(l->ClientAreaBox.Right, l->ConvXBmp2Scr(bw), 1) << "layer " << i;
      EXPECT_NEAR(l->ClientAreaBox.Bottom, l->ConvYBmp2Scr(bh), 1) << "layer " << i;
    }
  }
  TPoint Centre(int32_t i) {
    TQVLayer* l = view->GetLayer(i);
    return Point(l->ConvXBmp2Scr(l->Bitmap->Width() / 2), l->ConvYBmp2Scr(l->Bitmap->Height() / 2));
  }
  void Press(int32_t x, int32_t y, TShiftState s = {}) {
    view->MouseDown(mbLeft, s + ssLeft, x, y);
  }
  void Move(int32_t x, int32_t y, TShiftState s = {}) { view->MouseMove(s + ssLeft, x, y); }
  void Release(int32_t x, int32_t y, TShiftState s = {}) { view->MouseUp(mbLeft, s, x, y); }
  // Moves in steps of at most 4 pixels along a straight line.
  void Walk(TPoint from, TPoint to, TShiftState s = {}) {
    const int32_t n = std::max(std::abs(to.X - from.X), std::abs(to.Y - from.Y)) / 4;
    for (int32_t k = 1; k <= n; ++k)
      Move(from.X + (to.X - from.X) * k / n, from.Y + (to.Y - from.Y) * k / n, s);
  }
  double Angle(int32_t i) { return view->GetLayer(i)->Rotate(); }

  std::unique_ptr<TForm> form;
  TTestView* view = nullptr;
  std::vector<Event> events;
};

TEST_F(MouseRotateTest, WorkedMovesTurnByOneDegreePerFourPixelsWithQuadrantSigns) {
  const TPoint c = Centre(1);
  struct Step {
    int dx0, dy0, dx1, dy1;
    double change;
  } steps[] = {
      {100, -100, 100, -96, -1},    // right of the centre, moving down
      {-100, -100, -96, -100, -1},  // above, moving right
      {-100, 100, -96, 100, +1},    // below and left, moving right
  };
  for (const Step& s : steps) {
    // A release that clamps onto the press's box point counts as a click and may select
    // another layer: start each step from layer 1 again.
    Current(1);
    const double before = Angle(1);
    Press(c.X + s.dx0, c.Y + s.dy0);
    Move(c.X + s.dx1, c.Y + s.dy1);
    Release(c.X + s.dx1, c.Y + s.dy1);
    EXPECT_DOUBLE_EQ(Angle(1) - before, s.change) << s.dx0 << "," << s.dy0;
  }
}

TEST_F(MouseRotateTest, HalfZoomDoublesTheRate) {
  view->SetZoom(50);
  SyncBoxes();
  const TPoint c = Centre(1);
  Press(c.X - 100, c.Y + 100);
  Move(c.X - 96, c.Y + 100);
  EXPECT_DOUBLE_EQ(Angle(1), 2);
  EXPECT_EQ(view->InteractionHintText(), "2\xC2\xB0");
  EXPECT_EQ(view->InteractionHintMinText(), "0000\xC2\xB0");
  EXPECT_EQ(view->InteractionHintPos(), Point(c.X - 96, c.Y + 100));
}

TEST_F(MouseRotateTest, ShiftSnapsByTruncationWhileTheDragKeepsTheUnsnappedValue) {
  const TPoint c = Centre(1);
  // Below-left of the centre, moving right raises the angle: 400 pixels are 100 degrees.
  Press(c.X - 150, c.Y + 150);
  Walk(Point(c.X - 150, c.Y + 150), Point(c.X + 250, c.Y + 150), {ssShift});
  EXPECT_DOUBLE_EQ(Angle(1), 90);
  EXPECT_EQ(view->InteractionHintText(), "90\xC2\xB0");
  EXPECT_DOUBLE_EQ(view->DragState().RotatingValue, 100);
  // Shift released: the next move shows the accumulated value.
  Move(c.X + 254, c.Y + 150);
  EXPECT_DOUBLE_EQ(Angle(1), 101);
  Release(c.X + 254, c.Y + 150);
}

TEST_F(MouseRotateTest, AWholeCounterClockwiseTurnReadsZero) {
  const TPoint c = Centre(1);
  const TPoint corners[] = {Point(c.X - 180, c.Y - 180), Point(c.X - 180, c.Y + 180),
                            Point(c.X + 180, c.Y + 180), Point(c.X + 180, c.Y - 180),
                            Point(c.X - 180, c.Y - 180)};
  Press(corners[0].X, corners[0].Y);
  for (int i = 0; i + 1 < 5; ++i) {
    Walk(corners[i], corners[i + 1]);
    EXPECT_DOUBLE_EQ(view->DragState().RotatingValue, 90.0 * (i + 1));
  }
  EXPECT_EQ(Angle(1), 0);
  Release(corners[4].X, corners[4].Y);
}

TEST_F(MouseRotateTest, EverySelectedUnlockedLayerGetsTheSameAbsoluteAngle) {
  view->GetLayer(1)->SetRotate(10);
  view->GetLayer(2)->SetRotate(30);
  view->GetLayer(2)->SetSelectedFlag(true);
  const TPoint c = Centre(1);
  Press(c.X - 150, c.Y + 150);
  Walk(Point(c.X - 150, c.Y + 150), Point(c.X - 130, c.Y + 150));
  EXPECT_DOUBLE_EQ(Angle(1), 15);
  EXPECT_DOUBLE_EQ(Angle(2), 15);
  // A locked selected layer keeps its angle.
  view->GetLayer(2)->Locked = true;
  Move(c.X - 126, c.Y + 150);
  EXPECT_DOUBLE_EQ(Angle(1), 16);
  EXPECT_DOUBLE_EQ(Angle(2), 15);
}

TEST_F(MouseRotateTest, NotificationsAndOneUndoSnapshotPerDrag) {
  const int32_t stepsBefore = view->Proc()->UndoStore().Count();
  const TPoint c = Centre(1);
  // Below the layer, within its columns, so the release clamps to another box point.
  Press(c.X - 40, c.Y + 150);
  Move(c.X - 36, c.Y + 150);
  Move(c.X - 32, c.Y + 150);
  Release(c.X - 32, c.Y + 150);
  EXPECT_EQ(events, (std::vector<Event>{{1, qvlRotating}, {1, qvlRotating}, {1, qvlRotated}}));
  EXPECT_EQ(view->Proc()->UndoStore().Count(), stepsBefore + 1);
  EXPECT_EQ(view->Proc()->UndoStore().Step(view->Proc()->UndoStore().Count() - 1).Source,
            qvuFullLayer);
  EXPECT_EQ(view->InteractionHintText(), "");
  EXPECT_EQ(view->DragState().RotatingLayer, -1);

  // Without the layer option no snapshot is taken.
  view->SetLayerOptions(view->LayerOptions() - loAutoUndoLayerChanges);
  Press(c.X - 150, c.Y + 150);
  Move(c.X - 146, c.Y + 150);
  Release(c.X - 146, c.Y + 150);
  EXPECT_EQ(view->Proc()->UndoStore().Count(), stepsBefore + 1);
}

TEST_F(MouseRotateTest, ALockedCurrentLayerIgnoresTheDragSilently) {
  view->GetLayer(1)->Locked = true;
  const int32_t stepsBefore = view->Proc()->UndoStore().Count();
  const TPoint c = Centre(1);
  Press(c.X - 150, c.Y + 150);
  Walk(Point(c.X - 150, c.Y + 150), Point(c.X - 100, c.Y + 150));
  EXPECT_EQ(Angle(1), 0);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(view->Proc()->UndoStore().Count(), stepsBefore);
  Release(c.X - 100, c.Y + 150);
}

TEST_F(MouseRotateTest, AClickOutsideEveryLayerSelectsNothingAndReportsNoRotation) {
  const int32_t selectedBefore = view->LayersSelCount();
  Press(5, 5);
  Release(5, 5);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(view->LayersCurrent(), 1);
  EXPECT_EQ(view->LayersSelCount(), selectedBefore);
}

TEST_F(MouseRotateTest, DraggingInsideALayerMovesTheSelectedOnesAndReportsInOrder) {
  // Off the centre handle, which a press would pick first.
  const TPoint c2 = Point(Centre(2).X + 20, Centre(2).Y + 20);
  // Outside the current layer a press starts a rotation; released in place it is a click
  // that makes layer 2 current.
  Press(c2.X, c2.Y);
  Release(c2.X, c2.Y);
  EXPECT_EQ(view->LayersCurrent(), 2);
  // Inside the current layer the press moves it.
  Press(c2.X, c2.Y);
  EXPECT_EQ(view->LayersCurrent(), 2);
  EXPECT_EQ(view->CurrentCursor(), 1790);
  Move(c2.X + 7, c2.Y - 3);
  EXPECT_EQ(view->GetLayer(2)->PosX(), 257);
  EXPECT_EQ(view->GetLayer(2)->PosY(), 147);
  // Layer 1 was deselected by the plain click on layer 2, so it stays.
  EXPECT_EQ(view->GetLayer(1)->PosX(), 50);
  EXPECT_EQ(view->InteractionHintText(), "X=257 Y=147");
  Release(c2.X + 7, c2.Y - 3);
  EXPECT_EQ(view->CurrentCursor(), 1785);
  EXPECT_EQ(events, (std::vector<Event>{{1, qvlDeselected},
                                        {2, qvlSelected},
                                        {2, qvlSelected},
                                        {2, qvlBeginMoving},
                                        {2, qvlMoving},
                                        {2, qvlMoved}}));
}

TEST_F(MouseRotateTest, ShiftClicksToggleSelectionOnceInRotationMode) {
  const TPoint c2 = Point(Centre(2).X + 20, Centre(2).Y + 20);
  // Shift-click on the unselected layer 2 adds it to the selection.
  Press(c2.X, c2.Y, {ssShift});
  Release(c2.X, c2.Y, {ssShift});
  EXPECT_TRUE(view->GetLayer(1)->Selected());
  EXPECT_TRUE(view->GetLayer(2)->Selected());
  // A second Shift-click takes it out again.
  Press(c2.X, c2.Y, {ssShift});
  Release(c2.X, c2.Y, {ssShift});
  EXPECT_TRUE(view->GetLayer(1)->Selected());
  EXPECT_FALSE(view->GetLayer(2)->Selected());
  // Layer 2 is still current: a Shift-click inside it selects it at the press, and the
  // release leaves it so.
  EXPECT_EQ(view->LayersCurrent(), 2);
  Press(c2.X, c2.Y, {ssShift});
  Release(c2.X, c2.Y, {ssShift});
  EXPECT_TRUE(view->GetLayer(2)->Selected());
}

TEST_F(MouseRotateTest, TheCentreHandleMovesTheRotationCentreEvenOfALockedLayer) {
  view->GetLayer(1)->Locked = true;
  const TPoint c = Centre(1);
  Press(c.X, c.Y);
  EXPECT_EQ(view->DragState().RotationCenterLayer, 1);
  Move(c.X + 25, c.Y - 50);
  EXPECT_DOUBLE_EQ(view->GetLayer(1)->RotateCenterX, 0.75);
  EXPECT_DOUBLE_EQ(view->GetLayer(1)->RotateCenterY, 0.0);
  EXPECT_EQ(view->InteractionHintText(), "X=75 Y=0");
  // The centre may leave the layer.
  Move(c.X + 150, c.Y);
  EXPECT_DOUBLE_EQ(view->GetLayer(1)->RotateCenterX, 2.0);
  Release(c.X + 150, c.Y);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(view->GetLayer(1)->Rotate(), 0);
}

TEST_F(MouseRotateTest, HoverCursorsFollowTheQuadrantAroundTheCentre) {
  // A view with an owner registered the program's 37 cursors and shows its default one.
  for (int32_t id = 1778; id <= 1814; ++id) EXPECT_TRUE(IsCursorRegistered(id)) << id;
  EXPECT_FALSE(IsCursorRegistered(1815));
  EXPECT_EQ(view->Cursor(), 1785);
  const TPoint c = Centre(1);
  struct Case {
    int dx, dy, cursor;
  } cases[] = {{-100, -100, 1814}, {-100, 100, 1811}, {100, -100, 1812},
               {100, 100, 1813},   {0, 0, 1785},     // inside the layer: the normal cursor again
               {100, 100, 1813},   {0, 100, 1813}};  // on the centre's column: unchanged
  for (const Case& k : cases) {
    view->MouseMove({}, c.X + k.dx, c.Y + k.dy);
    EXPECT_EQ(view->CurrentCursor(), k.cursor) << k.dx << "," << k.dy;
  }
}

TEST_F(MouseRotateTest, RotateAllAddsToTheChosenLayersAndKeepsAnglesWithinATurn) {
  view->GetLayer(2)->Locked = true;
  view->GetLayer(2)->SetRotate(-725);
  view->LayersRotateAll(370, true, false);
  EXPECT_DOUBLE_EQ(Angle(1), 10);
  EXPECT_DOUBLE_EQ(Angle(2), -5);
  EXPECT_EQ(Angle(0), 0);  // locked
  // Huge angles end too.
  view->GetLayer(1)->SetRotate(1e300);
  view->LayersRotateAll(0, false, false);
  EXPECT_LT(std::abs(Angle(1)), 360);
}

TEST_F(MouseRotateTest, MovingALayerPastTheImageEdgeScrollsTheViewAlong) {
  view->SetZoom(400);
  view->SetViewXY(700, 450);
  Current(2);
  const int32_t viewX = view->ViewX();
  const TPoint from = Point(Centre(2).X + 20, Centre(2).Y + 20);
  Press(from.X, from.Y);
  ASSERT_EQ(view->DragState().MovingLayer, 2);
  // Past the right edge of the client, which the zoomed image fills.
  const int32_t to = view->ClientWidth() + 40;
  Move(to, from.Y);
  const int32_t scrolled = view->ViewX() - viewX;
  EXPECT_GT(scrolled, 0);
  // The layer follows the mouse over the image, scrolled part included (4 screen pixels are
  // one layer pixel at zoom 400).
  EXPECT_NEAR(view->GetLayer(2)->PosX(), 250 + (to - from.X + scrolled) / 4.0, 1.0);
  EXPECT_EQ(view->GetLayer(2)->PosY(), 150);
  Release(to, from.Y);
  EXPECT_EQ(events.back(), (Event{2, qvlMoved}));
}

TEST_F(MouseRotateTest, TheMoveAfterADoubleClicksSecondPressIsDropped) {
  const TPoint c = Centre(1);
  view->MouseDown(mbLeft, {ssLeft, ssDouble}, c.X - 40, c.Y + 150);
  Move(c.X - 36, c.Y + 150);
  EXPECT_EQ(Angle(1), 0);
  Move(c.X - 32, c.Y + 150);
  // Measured from the last move the view saw: the press point.
  EXPECT_DOUBLE_EQ(Angle(1), 2);
  Release(c.X - 32, c.Y + 150);
}

TEST_F(MouseRotateTest, TheZoomFilterIsOffForTheDragAndComesBackAtTheRelease) {
  view->DelayZoomFilter = true;
  view->ZoomFilter = rfBicubic;
  const TPoint c = Centre(1);
  Press(c.X - 40, c.Y + 150);
  EXPECT_EQ(view->ZoomFilter, rfNone);
  Move(c.X - 36, c.Y + 150);
  EXPECT_EQ(view->ZoomFilter, rfNone);
  Release(c.X - 36, c.Y + 150);
  EXPECT_EQ(view->ZoomFilter, rfBicubic);
}

}  // namespace
