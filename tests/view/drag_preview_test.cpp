// A huge layer turned by a rotation drag while shown far smaller than its pixels is drawn
// from a reduced copy: the same turned box and nearly the same pixels as drawn from its own
// pixels, and, once the drag ends, exactly those.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

#include "tests/view/paint_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Layer 0 of 4000 x 2000 (ramps that wrap every 1024 pixels) fitted into the 400 x 300 view
// at zoom 10, unlocked, in rotation mode; layers of a million pixels count as huge.
class DragPreviewTest : public qvpaint::PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    TQVBitmap* b = view->GetLayer(0)->Bitmap;
    ASSERT_TRUE(b->Allocate(4000, 2000, qv24RGB));
    for (int32_t y = 0; y < b->Height(); ++y) {
      auto* row = static_cast<TRGB*>(b->Scanline(y));
      for (int32_t x = 0; x < b->Width(); ++x)
        row[x] = TRGB{uint8_t(x / 4), uint8_t(y / 4), uint8_t((x + y) / 8)};
    }
    view->Update();
    view->Fit(true);
    view->GetLayer(0)->Locked = false;
    view->DragPreviewMinPixels = 1000000;
    view->SetMouseInteract({miRotateLayers});
    view->SetLayersCurrentEx(0, false, false);
    Composed();
  }

  // The back buffer after a full composition.
  Bytes Composed() {
    view->Update();
    view->Repaint();
    return qvpaint::BackBufferBytes(*view);
  }
  // The same state drawn from the layer's own pixels.
  Bytes ComposedExactly(TRect& box) {
    view->DragPreviewMinPixels = std::numeric_limits<int64_t>::max();
    Bytes exact = Composed();
    box = view->GetLayer(0)->ClientAreaBox;
    view->DragPreviewMinPixels = 1000000;
    return exact;
  }
};

// The largest difference of the three channels of pixel i.
int MostChannelDifference(const Bytes& a, const Bytes& b, size_t i) {
  int most = 0;
  for (size_t k = 3 * i; k < 3 * i + 3; ++k) most = std::max(most, std::abs(a[k] - b[k]));
  return most;
}

TEST_F(DragPreviewTest, TheDragDrawsAReducedCopyInTheSameBoxAndTheEndDrawsTheLayersOwnPixels) {
  ASSERT_NEAR(view->Zoom(), 10, 0.01);
  // A press above the layer (it fills the view's width) starts a turn.
  view->MouseDown(mbLeft, {ssLeft}, 200, 20);
  view->MouseMove({ssLeft}, 260, 20);
  ASSERT_NE(view->GetLayer(0)->Rotate(), 0);
  const Bytes dragged = Composed();
  const TRect draggedBox = view->GetLayer(0)->ClientAreaBox;
  TRect exactBox;
  const Bytes exact = ComposedExactly(exactBox);
  EXPECT_TRUE(draggedBox == exactBox) << "the turned layer keeps its whole size";
  ASSERT_EQ(dragged.size(), exact.size());
  const size_t pixels = exact.size() / 3;
  size_t differing = 0, far = 0;
  for (size_t i = 0; i < pixels; ++i) {
    const int d = MostChannelDifference(dragged, exact, i);
    differing += d > 0;
    far += d > 3;
  }
  EXPECT_GT(differing, 0u) << "drawn from the reduced copy";
  // A pixel of the copy (every eighth) lies at most seven source pixels (under two levels of
  // the ramps) from the one the exact drawing takes; only the wraps of the ramps and the
  // edges differ more.
  EXPECT_LT(far, pixels / 20);

  view->MouseUp(mbLeft, {}, 260, 20);
  view->Repaint();
  const Bytes released = qvpaint::BackBufferBytes(*view);
  ASSERT_FALSE(released.empty());
  TRect box;
  EXPECT_TRUE(released == ComposedExactly(box)) << "the end of the drag draws the layer's own pixels";
}

}  // namespace
