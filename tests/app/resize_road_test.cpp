// Resizing layers by their grips in the real window: mouse events through the windowing layer
// into the window's view, every grip with every aspect-ratio mode, Alt during a drag, groups,
// locked layers, zoom, hover cursors, notifications, and drags that go wrong.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "geometry/quorvex_proc.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "raster/stream.h"
#include "tests/app/window_mouse.h"
#include "view/quorvex_vect.h"

namespace {

struct Event {
  int32_t layer;
  TQVLayerEvent event;
  friend bool operator==(const Event&, const Event&) = default;
};

struct Frame {
  double x, y, w, h;
};

// The window's view at zoom 100 holding a 600 x 400 background (locked, as it starts), layer 1
// of 200 x 100 at (100, 50) and layer 2 of 100 x 60 at (400, 250); layer 1 is current and the
// only selected one; the view moves and resizes layers.
class ResizeRoadTest : public ::testing::Test, protected TWindowMouse {
 protected:
  void SetUp() override {
    previousBox = SetMessageBoxFunction([this](const std::string& t, const std::string&, uint32_t) {
      boxes.push_back(t);
      return IDOK;
    });
    Application->CreateForm(Form1);
    Form1->Show();
    view = Form1->imgview1;
    mouseTarget = view;
    ASSERT_TRUE(view->QVBitmap()->Allocate(600, 400, qv24RGB));
    view->QVBitmap()->Fill(static_cast<double>(0x808080));
    const int32_t a = view->LayersAdd(200, 100, qv24RGB, 100, 50);
    view->GetLayer(a)->Bitmap->Fill(static_cast<double>(0x00FF00));
    const int32_t b = view->LayersAdd(100, 60, qv24RGB, 400, 250);
    view->GetLayer(b)->Bitmap->Fill(static_cast<double>(0x0000FF));
    view->SetMouseInteract({miMoveLayers, miResizeLayers});
    view->SetLayersCurrentEx(1, false, true);
    SyncBoxes();
    view->OnLayerNotify = [this](TObject*, int32_t layer, TQVLayerEvent e) {
      events.push_back({layer, e});
    };
  }
  void TearDown() override {
    delete Form1;
    Form1 = nullptr;
    SetMessageBoxFunction(previousBox);
  }

  // Paints, so that compositing records where each layer is shown (what grips are read from).
  void SyncBoxes() {
    view->Update();
    view->Repaint();
    Application->ProcessMessages();
  }
  // One drag: press, moves, release.
  void Drag(TPoint from, std::initializer_list<TPoint> path, Qt::KeyboardModifiers m = {}) {
    Press(from, m);
    TPoint last = from;
    for (TPoint p : path) Move(last = p, m);
    Release(last, m);
  }
  // Centre of grip `g` of layer i as last painted.
  TPoint Grip(int32_t i, TQVGrip g) {
    TQVGripCoords coords;
    view->CalcLayerGripCoords(i, coords);
    const TRect& r = coords[g - 1];
    return Point((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  static TPoint Plus(TPoint p, int32_t dx, int32_t dy) { return Point(p.X + dx, p.Y + dy); }
  void ExpectFrame(int32_t i, Frame want, const std::string& what) {
    TQVLayer* l = view->GetLayer(i);
    const double w = l->ResizedWidth() != 0 ? l->ResizedWidth() : l->Bitmap->Width();
    const double h = l->ResizedHeight() != 0 ? l->ResizedHeight() : l->Bitmap->Height();
    EXPECT_NEAR(l->PosXF(), want.x, 1e-6) << what;
    EXPECT_NEAR(l->PosYF(), want.y, 1e-6) << what;
    EXPECT_NEAR(w, want.w, 1e-6) << what;
    EXPECT_NEAR(h, want.h, 1e-6) << what;
  }
  void ResetLayer1() {
    TQVLayer* l = view->GetLayer(1);
    l->SetPosX(100);
    l->SetPosY(50);
    l->SetWidth(0);
    l->SetHeight(0);
    view->SetLayersCurrentEx(1, false, true);
    SyncBoxes();
  }

  std::vector<std::string> boxes;
  TMessageBoxFunction previousBox;
  TQuorvexVect* view = nullptr;
  std::vector<Event> events;
};

// Each grip dragged once, to a point off the layer's aspect ratio, in each mode: free, the
// edges the grip holds follow the mouse; kept (height / width stays 1 / 2), one coordinate
// follows the other and side grips act as corners.
TEST_F(ResizeRoadTest, EveryGripInEveryAspectRatioMode) {
  struct GripCase {
    TQVGrip grip;
    int32_t dx, dy;
    Frame free, kept;
  } grips[] = {
      {qvTopLeft, 20, 30, {120, 80, 180, 70}, {120, 60, 180, 90}},
      {qvTopRight, 20, 30, {100, 80, 220, 70}, {100, 40, 220, 110}},
      {qvBottomRight, 20, -70, {100, 50, 220, 30}, {100, 50, 220, 110}},
      {qvBottomLeft, -20, -70, {80, 50, 220, 30}, {80, 50, 220, 110}},
      {qvLeftSide, -20, -20, {80, 50, 220, 100}, {80, 50, 220, 110}},
      {qvRightSide, 20, -20, {100, 50, 220, 100}, {100, 50, 220, 110}},
      {qvTopSide, 50, 10, {100, 60, 200, 90}, {120, 60, 180, 90}},
      {qvBottomSide, 50, 10, {100, 50, 200, 110}, {100, 50, 220, 110}},
  };
  struct ModeCase {
    const char* name;
    TQVLayersResizeAspectRatio mode;
    bool alt, forceAlt, keepsCorners, keepsSides;
  } modes[] = {
      {"disabled, Alt held", qvarDisabled, true, false, false, false},
      {"Alt key, none held", qvarALTKey, false, false, false, false},
      {"Alt key, Alt held", qvarALTKey, true, false, true, true},
      {"Alt key, forced", qvarALTKey, false, true, true, true},
      {"always", qvarAlways, false, false, true, true},
      {"on corner grips", qvarAlwaysOnCornerGrip, false, false, true, false},
  };
  for (const ModeCase& m : modes) {
    view->LayersResizeAspectRatio = m.mode;
    view->ForceALTkey = m.forceAlt;
    for (const GripCase& g : grips) {
      ResetLayer1();
      const TPoint from = Grip(1, g.grip);
      Drag(from, {Plus(from, g.dx, g.dy)}, m.alt ? Qt::AltModifier : Qt::NoModifier);
      const bool corner = g.grip <= qvBottomLeft;
      const bool kept = corner ? m.keepsCorners : m.keepsSides;
      ExpectFrame(1, kept ? g.kept : g.free,
                  std::string(m.name) + ", grip " + std::to_string(int(g.grip)));
    }
  }
  // Only display sizes changed: the bitmap is as it was.
  EXPECT_EQ(view->GetLayer(1)->Bitmap->Width(), 200);
  EXPECT_EQ(view->GetLayer(1)->Bitmap->Height(), 100);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ResizeRoadTest, AltPressedAndReleasedDuringADrag) {
  const TPoint from = Grip(1, qvRightSide);
  Press(from);
  Move(Plus(from, 20, 0));
  ExpectFrame(1, {100, 50, 220, 100}, "free");
  // Alt: the ratio of the moment (100 / 220) is kept and the side grip acts as the corner.
  Move(Plus(from, 40, 0), Qt::AltModifier);
  ExpectFrame(1, {100, 50, 240, 109}, "Alt held");
  EXPECT_EQ(view->DragState().ResizingGrip, qvBottomRight);
  EXPECT_EQ(view->InteractionHintText(), "240 x 109");
  EXPECT_EQ(view->InteractionHintMinText(), "0000 x 0000");
  // Alt let go: free again, still as the corner (the height follows the mouse).
  Move(Plus(from, 60, 50));
  ExpectFrame(1, {100, 50, 260, 100}, "Alt released");
  Release(Plus(from, 60, 50));
  EXPECT_EQ(view->DragState().ResizingGrip, qvNone);
  EXPECT_EQ(view->InteractionHintText(), "");
}

TEST_F(ResizeRoadTest, ASelectionResizesAsOneGroupAndALockedLayerStays) {
  view->GetLayer(2)->SetSelectedFlag(true);
  SyncBoxes();
  const TPoint from = Grip(1, qvBottomRight);
  Drag(from, {Plus(from, 20, 10)});
  ExpectFrame(1, {100, 50, 220, 110}, "current");
  // Scaled by 11/10 about layer 1's top-left corner (100, 50).
  ExpectFrame(2, {430, 270, 110, 66}, "other");

  view->GetLayer(2)->Locked = true;
  SyncBoxes();
  const TPoint again = Grip(1, qvBottomRight);
  Drag(again, {Plus(again, 20, 10)});
  ExpectFrame(1, {100, 50, 240, 120}, "current again");
  ExpectFrame(2, {430, 270, 110, 66}, "locked");
}

TEST_F(ResizeRoadTest, TheRightButtonThatSelectsLayersResizesAndItsReleaseEndsTheDrag) {
  view->SetSelectionOptions(view->SelectionOptions() + qvsoRightButtonSelectLayers);
  const TPoint from = Grip(1, qvBottomRight), to = Plus(from, 20, 10);
  Send(QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton, {});
  Send(QEvent::MouseMove, to, Qt::NoButton, Qt::RightButton, {});
  Send(QEvent::MouseButtonRelease, to, Qt::RightButton, Qt::NoButton, {});
  ExpectFrame(1, {100, 50, 220, 110}, "right drag");
  EXPECT_EQ(view->DragState().ResizingGrip, qvNone);
  EXPECT_EQ(events.back(), (Event{1, qvlResized}));
  // The mouse moving on without a button resizes nothing.
  Hover(Plus(to, 40, 40));
  ExpectFrame(1, {100, 50, 220, 110}, "after the release");
}

TEST_F(ResizeRoadTest, ALockedCurrentLayerHasNoGripsAndIsMovedNeitherWay) {
  view->GetLayer(1)->Locked = true;
  SyncBoxes();
  const TPoint from = Grip(1, qvBottomRight);
  Hover(from);
  EXPECT_EQ(view->CurrentCursor(), 1785);
  Drag(from, {Plus(from, 20, 10)});
  ExpectFrame(1, {100, 50, 200, 100}, "locked");
  for (const Event& e : events) {
    EXPECT_NE(e.event, qvlBeginResizing);
    EXPECT_NE(e.event, qvlResized);
  }
}

TEST_F(ResizeRoadTest, ADragBelowOnePixelStopsAtOne) {
  // The right side walked left in steps of 3 pixels, far past the left edge.
  const TPoint from = Grip(1, qvRightSide);
  Press(from);
  for (int32_t dx = -3; dx >= -300; dx -= 3) Move(Plus(from, dx, 0));
  ExpectFrame(1, {100, 50, 1, 100}, "right side");
  EXPECT_EQ(view->GetLayer(1)->Width(), 1);
  Release(Plus(from, -300, 0));
  // The top-left corner thrown past the bottom-right one.
  ResetLayer1();
  const TPoint corner = Grip(1, qvTopLeft);
  Drag(corner, {Plus(corner, 400, 300)});
  ExpectFrame(1, {100, 50, 1, 1}, "corner");
  SyncBoxes();
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ResizeRoadTest, ScreenTravelFollowsTheZoom) {
  struct Case {
    double zoom;
    Frame want;
  } cases[] = {{200, {100, 50, 220, 110}}, {50, {100, 50, 280, 140}}};
  for (const Case& c : cases) {
    ResetLayer1();
    view->SetZoom(c.zoom);
    SyncBoxes();
    const TPoint from = Grip(1, qvBottomRight);
    Press(from);
    Move(Plus(from, 40, 20));
    ExpectFrame(1, c.want, "zoom " + std::to_string(c.zoom));
    // Painting shows the display size at once.
    SyncBoxes();
    const TRect box = view->GetLayer(1)->ClientAreaBox;
    EXPECT_NEAR(box.Width(), c.want.w * c.zoom / 100, 1);
    EXPECT_NEAR(box.Height(), c.want.h * c.zoom / 100, 1);
    Release(Plus(from, 40, 20));
  }
}

TEST_F(ResizeRoadTest, PastTheImageEdgeTheViewScrollsAndTheEdgeFollowsTheMouse) {
  view->SetZoom(400);
  // Layer 1's bottom-right corner (300, 150) 20 pixels inside the client's right edge.
  const int32_t cw = view->ClientWidth();
  view->SetViewXY(1200 - (cw - 20), 450);
  SyncBoxes();
  const int32_t viewX = view->ViewX();
  const TPoint from = Grip(1, qvBottomRight);
  ASSERT_NEAR(from.X, cw - 20, 4);
  Press(from);
  const TPoint to = Point(cw + 40, from.Y);
  Move(to);
  EXPECT_GT(view->ViewX(), viewX);
  // The right edge is the image column now under the mouse, scrolled part included.
  TQVLayer* l = view->GetLayer(1);
  EXPECT_NEAR(l->PosXF() + l->ResizedWidth(), view->XScr2Bmp(to.X), 1.0);
  EXPECT_EQ(l->PosX(), 100);
  Release(to);
}

TEST_F(ResizeRoadTest, HoverCursorsOverGripsAndLayers) {
  const TQVGrip grips[] = {qvTopLeft,  qvTopRight,  qvBottomRight, qvBottomLeft,
                           qvLeftSide, qvRightSide, qvTopSide,     qvBottomSide};
  const int32_t ids[] = {1786, 1788, 1786, 1788, 1789, 1789, 1787, 1787};
  for (int k = 0; k < 8; ++k) {
    Hover(Grip(1, grips[k]));
    EXPECT_EQ(view->CurrentCursor(), ids[k]) << int(grips[k]);
  }
  const TRect box1 = view->GetLayer(1)->ClientAreaBox;
  const TPoint inside1 = Point(box1.Left + 30, box1.Top + 30);
  const TPoint inside2 = Plus(Grip(2, qvTopLeft), 20, 20);
  struct Case {
    TQVMouseInteract mode;
    TPoint at;
    int32_t cursor;
    const char* what;
  } cases[] = {
      {{miMoveLayers, miResizeLayers}, inside1, 1790, "inside the current layer"},
      {{miMoveLayers, miResizeLayers}, inside2, 1790, "inside an unselected layer"},
      {{miMoveLayers, miResizeLayers}, Point(box1.Left - 40, box1.Top), 1785, "on locked layer 0"},
      {{miResizeLayers}, inside1, 1785, "inside, without moving"},
      {{miResizeLayers}, Grip(1, qvTopSide), 1787, "grip, without moving"},
      {{miMoveLayers}, Grip(1, qvTopSide), 1790, "grip edge, without resizing"},
      // Rotation mode has its own cursors: by the quadrant around the centre outside the layer,
      // the normal one inside, none of the resize ones.
      {{miRotateLayers, miMoveLayers}, Plus(Grip(1, qvTopLeft), -3, -3), 1814, "rotation, outside"},
      {{miRotateLayers, miMoveLayers}, Grip(1, qvBottomRight), 1785, "rotation, on the edge"},
  };
  for (const Case& c : cases) {
    view->SetMouseInteract(c.mode);
    Hover(Point(5, 5));
    Hover(c.at);
    EXPECT_EQ(view->CurrentCursor(), c.cursor) << c.what;
  }
}

TEST_F(ResizeRoadTest, NotificationsInOrderAndOneUndoSnapshot) {
  // A grip of another selected layer makes it current first.
  view->GetLayer(2)->SetSelectedFlag(true);
  SyncBoxes();
  const int32_t stepsBefore = view->Proc()->UndoStore().Count();
  const TPoint from = Grip(2, qvBottomRight);
  Drag(from, {Plus(from, 4, 2), Plus(from, 8, 4)});
  EXPECT_EQ(view->LayersCurrent(), 2);
  EXPECT_EQ(events, (std::vector<Event>{{2, qvlSelected},
                                        {2, qvlBeginResizing},
                                        {2, qvlResizing},
                                        {2, qvlResizing},
                                        {2, qvlResized}}));
  EXPECT_EQ(view->Proc()->UndoStore().Count(), stepsBefore + 1);
  EXPECT_EQ(view->Proc()->UndoStore().Step(view->Proc()->UndoStore().Count() - 1).Source, qvuLayer);
  // A click on a grip resizes nothing and reports no end of a resize.
  events.clear();
  SyncBoxes();
  const TPoint again = Grip(2, qvBottomRight);
  Drag(again, {});
  EXPECT_EQ(events, (std::vector<Event>{{2, qvlBeginResizing}}));
  // Inside a layer the press moves it, as in rotation mode (layer 1 was resized along with
  // layer 2 as part of the selection).
  events.clear();
  SyncBoxes();
  const double before = view->GetLayer(1)->PosXF();
  const TPoint inside = Plus(Grip(1, qvTopLeft), 30, 30);
  Drag(inside, {Plus(inside, 5, 0)});
  EXPECT_EQ(view->LayersCurrent(), 1);
  EXPECT_DOUBLE_EQ(view->GetLayer(1)->PosXF(), before + 5);
  EXPECT_EQ(events.back(), (Event{1, qvlMoved}));
}

TEST_F(ResizeRoadTest, RotationsAreBakedWhenAResizeStarts) {
  view->GetLayer(1)->SetRotate(90);
  SyncBoxes();
  // A quarter turn about the centre: the 200 x 100 layer shows 100 x 200.
  const TPoint from = Grip(1, qvBottomRight);
  Press(from);
  EXPECT_EQ(view->GetLayer(1)->Rotate(), 0);
  EXPECT_EQ(view->GetLayer(1)->Bitmap->Width(), 100);
  EXPECT_EQ(view->GetLayer(1)->Bitmap->Height(), 200);
  EXPECT_EQ(events, (std::vector<Event>{{1, qvlBeginResizing}}));
  Release(from);
}

TEST_F(ResizeRoadTest, ADisplaySizeIsPaintedAndStoredUntilFixed) {
  const TPoint from = Grip(1, qvBottomRight);
  Drag(from, {Plus(from, 50, 50)});
  SyncBoxes();
  const TRect box = view->GetLayer(1)->ClientAreaBox;
  EXPECT_EQ(box.Width(), 250);
  EXPECT_EQ(box.Height(), 150);
  // The layers file keeps the display size, not a resampled bitmap.
  TMemoryStream stream;
  view->LayersSaveToStream(&stream, -1);
  TQuorvexVect other;
  stream.SetPosition(0);
  ASSERT_TRUE(other.LayersLoadFromStream(&stream));
  EXPECT_EQ(other.GetLayer(1)->Bitmap->Width(), 200);
  EXPECT_EQ(other.GetLayer(1)->Width(), 250);
  EXPECT_EQ(other.GetLayer(1)->Height(), 150);
  // Fixing bakes it.
  view->LayersFixSizes(1);
  EXPECT_EQ(view->GetLayer(1)->Bitmap->Width(), 250);
  EXPECT_EQ(view->GetLayer(1)->ResizedWidth(), 0);
}

TEST_F(ResizeRoadTest, AFarDragIsBoundedAndPaints) {
  const TPoint from = Grip(1, qvBottomRight);
  Press(from);
  Move(Point(5000000, 4000000));
  TQVLayer* l = view->GetLayer(1);
  EXPECT_EQ(l->Width(), 1 << 20);
  EXPECT_EQ(l->Height(), 1 << 20);
  EXPECT_EQ(l->PosX(), 100);
  SyncBoxes();
  Move(Point(-5000000, -4000000));
  EXPECT_EQ(l->Width(), 1);
  EXPECT_EQ(l->Height(), 1);
  Release(Point(-5000000, -4000000));
  SyncBoxes();
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ResizeRoadTest, ALayerWithoutPixelsInTheSelectionIsLeftAlone) {
  view->GetLayer(2)->Bitmap->FreeImage(true);
  view->GetLayer(2)->SetSelectedFlag(true);
  SyncBoxes();
  const TPoint from = Grip(1, qvBottomRight);
  Drag(from, {Plus(from, 20, 10)});
  ExpectFrame(1, {100, 50, 220, 110}, "current");
  EXPECT_EQ(view->GetLayer(2)->ResizedWidth(), 0);
  EXPECT_EQ(view->GetLayer(2)->PosX(), 400);
  SyncBoxes();
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ResizeRoadTest, ARemovedLayerEndsTheDrag) {
  view->OnLayerNotify = [this](TObject*, int32_t layer, TQVLayerEvent e) {
    events.push_back({layer, e});
    if (e == qvlResizing) view->LayersRemove(layer);
  };
  const TPoint from = Grip(1, qvBottomRight);
  Drag(from, {Plus(from, 10, 10), Plus(from, 20, 20), Plus(from, 30, 30)});
  EXPECT_EQ(view->LayersCount(), 2);
  EXPECT_EQ(view->DragState().ResizingGrip, qvNone);
  // The layer now at index 1 (the former layer 2) was not touched.
  ExpectFrame(1, {400, 250, 100, 60}, "former layer 2");
  EXPECT_EQ(events, (std::vector<Event>{{1, qvlBeginResizing}, {1, qvlResizing}}));
  EXPECT_EQ(view->InteractionHintText(), "");
  SyncBoxes();
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ResizeRoadTest, LosingTheCaptureEndsTheDrag) {
  // A handler fails: the error box takes the capture away.
  view->OnLayerNotify = [this](TObject*, int32_t layer, TQVLayerEvent e) {
    events.push_back({layer, e});
    if (e == qvlResizing) throw std::runtime_error("Handler failed");
  };
  const TPoint from = Grip(1, qvBottomRight);
  Press(from);
  Move(Plus(from, 20, 10));
  EXPECT_EQ(boxes, std::vector<std::string>{"Handler failed."});
  EXPECT_EQ(view->DragState().ResizingGrip, qvNone);
  ExpectFrame(1, {100, 50, 220, 110}, "the step before the failure");
  Move(Plus(from, 40, 20));
  Release(Plus(from, 40, 20));
  ExpectFrame(1, {100, 50, 220, 110}, "after");
  EXPECT_EQ(events, (std::vector<Event>{{1, qvlBeginResizing}, {1, qvlResizing}}));
}

}  // namespace
