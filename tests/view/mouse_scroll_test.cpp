// Scrolling by dragging the picture (miScroll, as the open dialog's preview window sets it):
// the press shows the hand, the picture follows the mouse as far as it reaches, and the
// release gives the cursor back.
#include <gtest/gtest.h>

#include "platform/application.h"
#include "tests/view/shown_view.h"

namespace {

constexpr int32_t kHandCursor = 1782;

// A 1000 x 800 picture in a 300 x 200 view at zoom 100 (no scroll bars, so that the whole
// client area shows the picture), scrolled to (100, 50).
class MouseScrollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view->SetScrollBars(ssNone);
    Application->ProcessMessages();
    ASSERT_TRUE(view->QVBitmap()->Allocate(1000, 800, qv24RGB));
    view->SetMouseInteract({miZoom, miScroll});
    view->Update();
    view->SetViewXY(100, 50);
    ASSERT_EQ(view->ViewX(), 100);
    ASSERT_EQ(view->ViewY(), 50);
  }

  qvtest::TShownViewOf<qvtest::TMouseView> shown{300, 200, false};
  qvtest::TMouseView* view = shown.view;
};

TEST_F(MouseScrollTest, ThePictureFollowsTheMouseUntilTheRelease) {
  const int32_t normal = view->CurrentCursor();
  view->MouseDown(mbLeft, {ssLeft}, 150, 100);
  EXPECT_EQ(view->CurrentCursor(), kHandCursor);
  // Dragged left and up: the view shows more of the right and the bottom.
  view->MouseMove({ssLeft}, 110, 70);
  EXPECT_EQ(view->ViewX(), 140);
  EXPECT_EQ(view->ViewY(), 80);
  // Each move measures from the press, not from the last move.
  view->MouseMove({ssLeft}, 160, 120);
  EXPECT_EQ(view->ViewX(), 90);
  EXPECT_EQ(view->ViewY(), 30);
  // Past the picture's edges the view stops at them.
  view->MouseMove({ssLeft}, 290, 199);
  EXPECT_EQ(view->ViewX(), 0);
  EXPECT_EQ(view->ViewY(), 0);
  int32_t mx = 0, my = 0;
  view->GetMaxViewXY(mx, my);
  ASSERT_GE(mx, 1000 - 300);
  ASSERT_GE(my, 800 - 200);
  view->MouseMove({ssLeft}, -2000, -2000);
  EXPECT_EQ(view->ViewX(), mx);
  EXPECT_EQ(view->ViewY(), my);
  view->MouseUp(mbLeft, {}, -2000, -2000);
  EXPECT_EQ(view->CurrentCursor(), normal);
  // Moves after the release leave the view where it is.
  view->MouseMove({}, 150, 100);
  EXPECT_EQ(view->ViewX(), mx);
  EXPECT_EQ(view->ViewY(), my);
}

TEST_F(MouseScrollTest, NoDragScrollWithoutTheModeOrWithNothingToScroll) {
  // Another button, or a view without miScroll, does not scroll.
  view->MouseDown(mbRight, {ssRight}, 150, 100);
  view->MouseMove({ssRight}, 100, 60);
  view->MouseUp(mbRight, {}, 100, 60);
  EXPECT_EQ(view->ViewX(), 100);
  view->SetMouseInteract({});
  view->MouseDown(mbLeft, {ssLeft}, 150, 100);
  view->MouseMove({ssLeft}, 100, 60);
  view->MouseUp(mbLeft, {}, 100, 60);
  EXPECT_EQ(view->ViewX(), 100);
  EXPECT_EQ(view->ViewY(), 50);
  // A picture that fits has nothing to scroll: no hand either.
  view->SetMouseInteract({miZoom, miScroll});
  ASSERT_TRUE(view->QVBitmap()->Allocate(100, 80, qv24RGB));
  view->Update();
  const int32_t normal = view->CurrentCursor();
  view->MouseDown(mbLeft, {ssLeft}, 50, 50);
  EXPECT_EQ(view->CurrentCursor(), normal);
  view->MouseMove({ssLeft}, 10, 10);
  view->MouseUp(mbLeft, {}, 10, 10);
  EXPECT_EQ(view->ViewX(), 0);
  EXPECT_EQ(view->ViewY(), 0);
}

}  // namespace
