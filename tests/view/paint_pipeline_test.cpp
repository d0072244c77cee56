// The painting pipeline seen from the back buffer: when it is composed, what the first layer
// spares, the delayed filtered repaint, the hint box and failures that must not escape.
#include <gtest/gtest.h>

#include <stdexcept>

#include "paint_fixture.h"

using qvpaint::PaintTest;

namespace {

constexpr TRGB kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{0, 0, 255}, kGreen{0, 255, 0};

TEST_F(PaintTest, OneCompositionServesExposuresUntilSomethingMarksTheBufferStale) {
  SetImage(400, 300, kRed);
  int composed = 0;
  view->OnDrawBackBuffer = [&](TObject*) { ++composed; };
  view->Update();
  Flush();
  ASSERT_EQ(composed, 1);
  EXPECT_FALSE(view->BackBufferStale());
  // An exposure of part of the window copies from the buffer without composing.
  view->InvalidateRect(Rect(10, 10, 50, 50));
  view->Repaint();
  EXPECT_EQ(composed, 1);
  view->UpdateRect(Rect(10, 10, 50, 50));
  view->Repaint();
  EXPECT_EQ(composed, 2);
  EXPECT_EQ(At(20, 20), kRed);
}

TEST_F(PaintTest, ResizingTheWindowReallocatesAndRecomposesTheBuffer) {
  SetImage(1000, 1000, kGreen);
  Flush();
  ASSERT_EQ(view->BackBufferBitmap()->Width(), 400);
  view->SetBounds(0, 0, 300, 200);
  Flush();
  EXPECT_EQ(view->BackBufferBitmap()->Width(), 300);
  EXPECT_EQ(view->BackBufferBitmap()->Height(), 200);
  EXPECT_EQ(view->BackBufferBitmap()->PixelFormat(), qv24RGB);
  EXPECT_EQ(At(299, 199), kGreen);
}

// The background is drawn under the first layer unless that layer covers every pixel.
TEST_F(PaintTest, FirstLayerSkipsTheBackgroundOnlyWhenItCoversTheBufferOpaquely) {
  struct Case {
    const char* name;
    int32_t w, h;
    void (*change)(TQVLayer*);
    bool backgroundDrawn;
  };
  const Case cases[] = {
      {"covers", 500, 400, [](TQVLayer*) {}, false},
      {"smaller than the client", 100, 100, [](TQVLayer*) {}, true},
      {"half transparent", 500, 400, [](TQVLayer* l) { l->Transparency = 128; }, true},
      {"opacity below one", 500, 400, [](TQVLayer* l) { l->Opacity = 0.5; }, true},
      {"blend operation", 500, 400, [](TQVLayer* l) { l->Operation = qvlAdd; }, true},
      {"alpha not full", 500, 400,
       [](TQVLayer* l) {
         l->Bitmap->AlphaChannel()->SetPixels_qv8(3, 3, 0);
         l->Bitmap->AlphaChannel()->SetFull(false);
       },
       true},
      {"alpha full", 500, 400, [](TQVLayer* l) { l->Bitmap->AlphaChannel()->SetFull(true); }, false},
      {"moved", 500, 400, [](TQVLayer* l) { l->SetPosX(1); }, true},
      {"shown smaller", 500, 400, [](TQVLayer* l) { l->SetWidth(100); }, true},
      {"feathered", 500, 400, [](TQVLayer* l) { l->AlphaEdgeFeathering = 4; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetImage(c.w, c.h, kRed);
    c.change(view->GetLayer(0));
    int backgrounds = 0;
    view->OnDrawBackground = [&](TObject*, TCanvas*, const TRect&, bool&) { ++backgrounds; };
    view->Update();
    Flush();
    EXPECT_EQ(backgrounds > 0, c.backgroundDrawn);
    view->OnDrawBackground = nullptr;
    view->GetLayer(0)->SetDefaults();
    view->GetLayer(0)->Bitmap->RemoveAlphaChannel();
  }
}

TEST_F(PaintTest, HalfTransparentLayerOverAKnownBackgroundMixesBoth) {
  SetImage(400, 300, kBlack);
  const int32_t top = AddLayer(100, 100, kWhite, 10, 10);
  view->GetLayer(top)->Transparency = 128;
  view->Update();
  // Each channel moves 128/256 of the way from black to white, truncated.
  const uint8_t mixed = (128 * 255) >> 8;
  EXPECT_EQ(At(50, 50), (TRGB{mixed, mixed, mixed}));
  EXPECT_EQ(At(5, 5), kBlack);
  EXPECT_EQ(At(110, 110), kBlack);
  EXPECT_EQ(At(109, 109), (TRGB{mixed, mixed, mixed}));
}

// While Stable runs, zoomed layers are drawn without their filter; the timer's ticks count
// it down and the last one repaints filtered.
TEST_F(PaintTest, DelayedFilteredRepaintFollowsOnlyWhenStableRunsOut) {
  // Vertical stripes of one pixel: filtered enlargement shows mixtures, nearest pixel never.
  TQVBitmap* b = view->GetLayer(0)->Bitmap;
  ASSERT_TRUE(b->Allocate(400, 300, qv24RGB));
  for (int32_t y = 0; y < 300; ++y)
    for (int32_t x = 0; x < 400; ++x) b->SetPixels(x, y, x % 2 ? kWhite : kBlack);
  view->DelayZoomFilter = true;
  view->ZoomFilter = rfBilinear;
  view->SetZoom(200);
  Flush();
  auto mixedColumns = [&] {
    int mixed = 0;
    for (int32_t x = 0; x < 400; ++x) {
      const TRGB p = At(x, 150);
      if (p.r != 0 && p.r != 255) ++mixed;
    }
    return mixed;
  };
  view->SetViewX(100);
  Flush();
  ASSERT_EQ(view->DelayStable(), 3) << "the direct paint counts down from DelayZoomTime (4)";
  EXPECT_EQ(mixedColumns(), 0) << "drawn unfiltered while the view moves";
  EXPECT_TRUE(view->AnimationTimerRunning());
  for (int tick = 0; tick < 2; ++tick) view->TimerEvent(TQuorvexView::kAnimationTimerId);
  Flush();
  EXPECT_EQ(mixedColumns(), 0);
  view->TimerEvent(TQuorvexView::kAnimationTimerId);
  EXPECT_EQ(view->DelayStable(), 0);
  Flush();
  EXPECT_GT(mixedColumns(), 100) << "redrawn with the bilinear filter";
  // Nothing is pending any more: the timer stops.
  view->TimerEvent(TQuorvexView::kAnimationTimerId);
  EXPECT_FALSE(view->AnimationTimerRunning());
}

TEST_F(PaintTest, HintBoxPlacedAtNegativeCoordinatesIsDrawnFromTheOrigin) {
  auto draw = [&](int32_t x, int32_t y) {
    auto surface = std::make_unique<TQVBitmap>();
    surface->SetLocation(qvTBitmap);
    EXPECT_TRUE(surface->Allocate(120, 60, qv24RGB));
    surface->Fill(qvpaint::Opaque(kBlack));
    view->SetInteractionHint("45", x, y, "0000\xC2\xB0");
    view->DrawInteractionHint(surface->Canvas());
    return surface;
  };
  auto negative = draw(-50, -30);
  auto origin = draw(0, 0);
  int differing = 0, touched = 0;
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 0; x < 120; ++x) {
      if (negative->Pixels(x, y) != origin->Pixels(x, y)) ++differing;
      if (origin->Pixels(x, y) != kBlack) ++touched;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(touched, 200);
  // The 6-pixel margin stays clear, the frame starts white at (6, 6), and the inside is
  // light yellow at half opacity over black.
  EXPECT_EQ(origin->Pixels(5, 5), kBlack);
  EXPECT_EQ(origin->Pixels(6, 20), kWhite);
  EXPECT_EQ(origin->Pixels(20, 6), kWhite);
  const TRGB inside = origin->Pixels(7, 7);
  EXPECT_NEAR(inside.r, 128, 2);
  EXPECT_NEAR(inside.g, 128, 2);
  EXPECT_NEAR(inside.b, 48, 2);
  // The minimum text keeps the box as wide as "0000°" for a two-digit value.
  int32_t frameRight = 0;
  for (int32_t x = 119; x > 0 && !frameRight; --x)
    if (origin->Pixels(x, 8) != kBlack) frameRight = x;
  view->SetInteractionHint("45", 0, 0, "");
  auto narrow = std::make_unique<TQVBitmap>();
  narrow->SetLocation(qvTBitmap);
  ASSERT_TRUE(narrow->Allocate(120, 60, qv24RGB));
  narrow->Fill(qvpaint::Opaque(kBlack));
  view->DrawInteractionHint(narrow->Canvas());
  int32_t narrowRight = 0;
  for (int32_t x = 119; x > 0 && !narrowRight; --x)
    if (narrow->Pixels(x, 8) != kBlack) narrowRight = x;
  EXPECT_GT(frameRight, narrowRight);
  EXPECT_EQ(origin->Pixels(frameRight, 8), (TRGB{128, 128, 128}));
}

TEST_F(PaintTest, PaintingErrorsNeverLeaveThePaintAndKeepThePreviousBuffer) {
  SetImage(400, 300, kRed);
  Flush();
  view->OnDrawLayer = [](TObject*, TQVBitmap*, int32_t) { throw std::runtime_error("layer hook"); };
  view->Update();
  EXPECT_NO_THROW(Flush());
  view->OnDrawLayer = nullptr;

  // An empty current image, or one with an alpha channel of another size, draws nothing.
  SetImage(400, 300, kGreen);
  ASSERT_EQ(At(200, 150), kGreen);
  TQVBitmap* b = view->GetLayer(0)->Bitmap;
  b->Fill(qvpaint::Opaque(kRed));
  b->AlphaChannel()->Allocate(10, 10, qv8g);
  view->BackBufferBitmap();
  view->UpdateRect(Rect(0, 0, 400, 300));
  EXPECT_EQ(At(200, 150), kGreen);
  b->RemoveAlphaChannel();
  b->Allocate(0, 0, qv24RGB);
  view->UpdateRect(Rect(0, 0, 400, 300));
  EXPECT_EQ(At(200, 150), kGreen);
}

TEST_F(PaintTest, LayersWithoutUsablePixelsAreSkipped) {
  SetImage(400, 300, kBlack);
  const int32_t mismatched = AddLayer(100, 100, kWhite, 0, 0);
  view->GetLayer(mismatched)->Bitmap->AlphaChannel()->Allocate(3, 3, qv8g);
  const int32_t empty = view->LayersAdd(0, 0, qv24RGB, 0, 0);
  (void)empty;
  view->SetLayersCurrent(0);
  view->Update();
  EXPECT_EQ(At(50, 50), kBlack);
  // A layer too small on both sides is not drawn either.
  const int32_t tiny = AddLayer(1, 1, kWhite, 200, 200);
  view->SetLayersCurrent(0);
  (void)tiny;
  view->Update();
  EXPECT_EQ(At(200, 200), kBlack);
}

TEST_F(PaintTest, VersionTextSitsInTheBottomRightCornerOnWhite) {
  EXPECT_FALSE(view->DrawVersion);
  auto surface = std::make_unique<TQVBitmap>();
  surface->SetLocation(qvTBitmap);
  ASSERT_TRUE(surface->Allocate(400, 300, qv24RGB));
  surface->Fill(qvpaint::Opaque(kRed));
  view->DrawVersionText(surface->Canvas());
  EXPECT_EQ(surface->Pixels(399, 299), kWhite);
  EXPECT_EQ(surface->Pixels(0, 0), kRed);
  EXPECT_EQ(surface->Pixels(399, 0), kRed);
  int dark = 0;
  for (int32_t y = 250; y < 300; ++y)
    for (int32_t x = 200; x < 400; ++x)
      if (surface->Pixels(x, y).r < 100) ++dark;
  EXPECT_GT(dark, 20) << "black text on the white box";
}

}  // namespace
