// A huge layer turned by a rotation drag while shown far smaller than its pixels is drawn
// from a reduced copy: the same turned box and nearly the same pixels as drawn from its own
// pixels, and, once the drag ends, exactly those.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "platform/application.h"
#include "platform/forms.h"
#include "tests/view/shown_view.h"
#include "view/quorvex_vect.h"

namespace {

// Layer 0 of 4000 x 2000 (ramps that wrap every 1024 pixels) fitted into a 400 x 300 view at
// zoom 10, unlocked, in rotation mode; layers of a million pixels count as huge.
class DragPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm>();
    form->SetBounds(0, 0, 400, 300);
    view = new qvtest::TMouseView(form.get());
    view->BeginLoading();
    view->SetBounds(0, 0, 400, 300);
    view->SetBackground(clBlack);
    view->SetBorderStyle(bsNone);
    view->SetScrollBars(ssNone);
    view->Loaded();
    form->Show();
    Application->ProcessMessages();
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
  void TearDown() override { form.reset(); }

  // The back buffer's pixels after the pending paints.
  std::vector<TRGB> BackBuffer() {
    Application->ProcessMessages();
    std::vector<TRGB> pixels;
    TQVBitmap* buffer = view->BackBufferBitmap();
    if (buffer == nullptr) return pixels;
    for (int32_t y = 0; y < buffer->Height(); ++y) {
      const auto* row = static_cast<const TRGB*>(buffer->Scanline(y));
      pixels.insert(pixels.end(), row, row + buffer->Width());
    }
    return pixels;
  }
  // The back buffer after a full composition.
  std::vector<TRGB> Composed() {
    view->Update();
    view->Repaint();
    return BackBuffer();
  }
  // The same state drawn from the layer's own pixels.
  std::vector<TRGB> ComposedExactly(TRect& box) {
    view->DragPreviewMinPixels = std::numeric_limits<int64_t>::max();
    std::vector<TRGB> exact = Composed();
    box = view->GetLayer(0)->ClientAreaBox;
    view->DragPreviewMinPixels = 1000000;
    return exact;
  }

  std::unique_ptr<TForm> form;
  qvtest::TMouseView* view = nullptr;
};

int MostChannelDifference(const TRGB& a, const TRGB& b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

TEST_F(DragPreviewTest, TheDragDrawsAReducedCopyInTheSameBoxAndTheEndDrawsTheLayersOwnPixels) {
  ASSERT_NEAR(view->Zoom(), 10, 0.01);
  // A press above the layer (it fills the view's width) starts a turn.
  view->MouseDown(mbLeft, {ssLeft}, 200, 20);
  view->MouseMove({ssLeft}, 260, 20);
  ASSERT_NE(view->GetLayer(0)->Rotate(), 0);
  const std::vector<TRGB> dragged = Composed();
  const TRect draggedBox = view->GetLayer(0)->ClientAreaBox;
  TRect exactBox;
  const std::vector<TRGB> exact = ComposedExactly(exactBox);
  EXPECT_TRUE(draggedBox == exactBox) << "the turned layer keeps its whole size";
  ASSERT_EQ(dragged.size(), exact.size());
  size_t differing = 0, far = 0;
  for (size_t i = 0; i < exact.size(); ++i) {
    const int d = MostChannelDifference(dragged[i], exact[i]);
    differing += d > 0;
    far += d > 3;
  }
  EXPECT_GT(differing, 0u) << "drawn from the reduced copy";
  // A pixel of the copy (every eighth) lies at most seven source pixels (under two levels of
  // the ramps) from the one the exact drawing takes; only the wraps of the ramps and the
  // edges differ more.
  EXPECT_LT(far, exact.size() / 20);

  view->MouseUp(mbLeft, {}, 260, 20);
  view->Repaint();
  const std::vector<TRGB> released = BackBuffer();
  ASSERT_FALSE(released.empty());
  TRect box;
  EXPECT_TRUE(released == ComposedExactly(box)) << "the end of the drag draws the layer's own pixels";
}

}  // namespace
