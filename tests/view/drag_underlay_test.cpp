// Drag steps start from what lies under the dragged layers, kept from the drag's first paint:
// after every step of a turn, a move, a resize and a rotation-centre drag, the back buffer
// equals a composition of every layer from scratch, and the layers under the dragged ones
// were not drawn again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/application.h"
#include "tests/support/view_window.h"
#include "view/quorvex_vect.h"

namespace {

class TCountingView : public TQuorvexVect {
 public:
  using TQuorvexVect::MouseDown;
  using TQuorvexVect::MouseMove;
  using TQuorvexVect::MouseUp;
  using TQuorvexVect::TQuorvexVect;
  void AfterDrawLayer(int32_t layerIndex, TQVBitmap* ABitmap, const TRect* UpdRect) override {
    drawn.push_back(layerIndex);
    TQuorvexVect::AfterDrawLayer(layerIndex, ABitmap, UpdRect);
  }
  std::vector<int32_t> drawn;
};

void FillPattern(TQVBitmap& b, int seed, bool withAlpha) {
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x)
      b.SetPixels_qv24RGB(x, y, TRGB{uint8_t(x * 3 + seed), uint8_t(y * 5 + seed * 7), uint8_t((x ^ y) + seed)});
  if (!withAlpha) return;
  TQVBitmap* alpha = b.AlphaChannel();
  for (int32_t y = 0; y < alpha->Height(); ++y)
    for (int32_t x = 0; x < alpha->Width(); ++x) alpha->SetPixels_qv8(x, y, uint8_t((x * 9 + y * 4) % 256));
  alpha->SetFull(false);
}

class DragUnderlayTest : public ::testing::Test {
 protected:
  // Layer 0 (locked), an unselected half-transparent layer 1, selected layers 2 and 3 (3 a
  // mask of 2 when asked), at zoom 80 in a 420 x 320 view with a border and scroll bars.
  void Build(TQVMouseInteract mode, bool maskAbove) {
    window = std::make_unique<qvtest::TViewWindowOf<TCountingView>>(420, 320, false, 10, 5);
    view = window->View();
    ASSERT_TRUE(view->QVBitmap()->Allocate(600, 450, qv24RGB));
    FillPattern(*view->QVBitmap(), 0, false);
    view->GetLayer(0)->Locked = true;
    const TPoint places[] = {Point(40, 30), Point(200, 150), Point(230, 170)};
    for (int i = 0; i < 3; ++i) {
      auto* b = new TQVBitmap(120 - 20 * i, 90, qv24RGB);
      FillPattern(*b, i + 1, i < 2);
      const int32_t idx = view->LayersAdd(b, false);
      view->GetLayer(idx)->SetPosX(places[i].X);
      view->GetLayer(idx)->SetPosY(places[i].Y);
    }
    view->GetLayer(3)->IsMask = maskAbove;
    view->SetMouseInteract(mode);
    view->SetZoom(80);
    Current(2);
    view->GetLayer(3)->SetSelectedFlag(true);
    window->Paint();
  }
  void Current(int32_t i) { view->SetLayersCurrentEx(i, false, true); }
  std::vector<TRGB> Buffer() {
    std::vector<TRGB> pixels;
    TQVBitmap* b = view->BackBufferBitmap();
    for (int32_t y = 0; y < b->Height(); ++y)
      for (int32_t x = 0; x < b->Width(); ++x) pixels.push_back(b->Pixels_qv24RGB(x, y));
    return pixels;
  }
  TPoint OnScreen(int32_t layer, double fx, double fy) {
    TQVLayer* l = view->GetLayer(layer);
    return Point(l->ConvXBmp2Scr(static_cast<int32_t>(l->Bitmap->Width() * fx)),
                 l->ConvYBmp2Scr(static_cast<int32_t>(l->Bitmap->Height() * fy)));
  }
  // Presses at `from`, then moves by (dx, dy) a step at a time; after each step the buffer
  // as composed equals the buffer composed from scratch, and `lowest` and the layers above
  // it were the only ones drawn.
  // `between` runs before each step.
  void Drag(TPoint from, int32_t dx, int32_t dy, int32_t steps, int32_t lowest,
            const std::function<void(int32_t step)>& between = {}) {
    view->MouseDown(mbLeft, {ssLeft}, from.X, from.Y);
    for (int32_t k = 1; k <= steps; ++k) {
      if (between) between(k);
      view->drawn.clear();
      view->MouseMove({ssLeft}, from.X + dx * k, from.Y + dy * k);
      view->Repaint();
      Application->ProcessMessages();
      const std::vector<TRGB> stepped = Buffer();
      if (k > 1 && !between) {
        ASSERT_FALSE(view->drawn.empty()) << "step " << k;
        EXPECT_EQ(view->drawn.front(), lowest) << "step " << k;
      }
      view->drawn.clear();
      view->UpdateRect(Rect(0, 0, view->ClientWidth(), view->ClientHeight()));
      view->Repaint();
      Application->ProcessMessages();
      ASSERT_EQ(view->drawn.front(), 0) << "the composition from scratch draws every layer";
      EXPECT_TRUE(stepped == Buffer()) << "step " << k;
    }
    view->MouseUp(mbLeft, {}, from.X + dx * steps, from.Y + dy * steps);
  }

  std::unique_ptr<qvtest::TViewWindowOf<TCountingView>> window;
  TCountingView* view = nullptr;
};

TEST_F(DragUnderlayTest, TurningSelectedLayers) {
  Build({miRotateLayers}, false);
  const TPoint far = OnScreen(2, 1.6, -0.2);
  Drag(far, 0, 7, 6, 2);
  EXPECT_NE(view->GetLayer(2)->Rotate(), 0);
}

TEST_F(DragUnderlayTest, ChangesUnderTheDraggedLayersDuringADragAreDrawn) {
  Build({miRotateLayers}, false);
  Drag(OnScreen(2, 1.6, -0.2), 0, 7, 6, 2, [this](int32_t step) {
    if (step % 2 != 0) return;
    view->GetLayer(1)->Bitmap->Fill(static_cast<double>(0x102030 * step));
    view->Update();
  });
}

TEST_F(DragUnderlayTest, MovingAMaskLayerRedrawsTheLayerItCuts) {
  Build({miMoveLayers}, true);
  Current(3);
  view->GetLayer(2)->SetSelectedFlag(false);
  window->Paint();
  Drag(OnScreen(3, 0.5, 0.5), 5, -3, 5, 2);
}

TEST_F(DragUnderlayTest, ResizingByAGrip) {
  Build({miMoveLayers, miResizeLayers}, false);
  TQVGripCoords grips;
  view->CalcLayerGripCoords(2, grips);
  const TRect& g = grips[qvBottomRight - 1];
  Drag(Point((g.Left + g.Right) / 2, (g.Top + g.Bottom) / 2), 6, 4, 5, 2);
  EXPECT_NE(view->GetLayer(2)->ResizedWidth(), 0);
}

TEST_F(DragUnderlayTest, MovingTheRotationCentreOfATurnedLayerWithTheOutsideDimmed) {
  Build({miRotateLayers}, false);
  view->GetLayer(2)->SetRotate(25);
  view->GetLayer(2)->DrawOuter = true;
  view->SoftCrop = qvsfAdd;
  window->Paint();
  TQVGripCoords grips;
  view->CalcLayerGripCoords(2, grips);
  const TRect& c = grips[kRotationCenterGrip];
  Drag(Point((c.Left + c.Right) / 2, (c.Top + c.Bottom) / 2), 4, 3, 5, 2);
}

}  // namespace
