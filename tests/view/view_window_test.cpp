// The view in a real (offscreen) window: fitting, the wheel, the scroll bars and what the
// back buffer shows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "platform/application.h"
#include "platform/core/colors.h"
#include "platform/core/platform_bitmap.h"
#include "platform/forms.h"
#include "view/quorvex_vect.h"

namespace {

constexpr TRGB kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0}, kWhite{255, 255, 255};

// The view with its platform handlers reachable, as the windowing layer calls them.
class TTestView : public TQuorvexVect {
 public:
  using TQuorvexVect::TQuorvexVect;
  using TQuorvexView::HScroll;
  using TQuorvexView::MouseWheel;
};

// The main window's arrangement: a 185-pixel panel's place on the left, the view filling
// the remaining 800 x 711 pixels.
class ViewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm>();
    form->SetBounds(0, 0, 985, 711);
    view = new TTestView(form.get());
    view->BeginLoading();
    view->SetBounds(185, 0, 800, 711);
    view->SetBackground(clBtnFace);
    view->Loaded();
    form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override { form.reset(); }

  // A w x h image in four coloured quadrants (red, green / blue, white).
  void LoadQuadrants(int32_t w, int32_t h) {
    TQVBitmap* b = view->QVBitmap();
    ASSERT_TRUE(b->Allocate(w, h, qv24RGB));
    for (int32_t y = 0; y < h; ++y) {
      auto* row = static_cast<TRGB*>(b->Scanline(y));
      for (int32_t x = 0; x < w; ++x)
        row[x] = y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kWhite);
    }
    view->Update();
  }
  TRGB BackBufferAt(int32_t x, int32_t y) {
    Application->ProcessMessages();
    TPlatformBitmap* buffer = view->BackBuffer();
    EXPECT_NE(buffer, nullptr);
    if (!buffer) return TRGB{};
    return reinterpret_cast<const TRGB*>(buffer->ScanLine(y))[x];
  }
  // The bitmap point shown at the centre of the client area.
  TPoint CentrePoint() {
    return Point(view->XScr2Bmp(view->ClientWidth() / 2), view->YScr2Bmp(view->ClientHeight() / 2));
  }

  std::unique_ptr<TForm> form;
  TTestView* view = nullptr;
};

TEST_F(ViewWindowTest, FreshViewHoldsAnImageOfItsOwnSizeInTheBackgroundColour) {
  ASSERT_EQ(view->QVBitmap()->Width(), 800);
  ASSERT_EQ(view->QVBitmap()->Height(), 711);
  EXPECT_EQ(view->QVBitmap()->Pixels(400, 300), TColor2TRGB(clBtnFace));
  EXPECT_EQ(BackBufferAt(10, 10), TColor2TRGB(clBtnFace));
  EXPECT_FALSE(view->HScrollBarShown());
  EXPECT_FALSE(view->VScrollBarShown());
}

TEST_F(ViewWindowTest, FittedLargeImageIsWholeAndCentred) {
  LoadQuadrants(3000, 2000);
  view->Fit(true);
  const int32_t edge = GetSystemMetrics(SM_CXEDGE);
  const double expected =
      std::min((800.0 - 2 * edge) / 30.0, (711.0 - 2 * GetSystemMetrics(SM_CYEDGE)) / 20.0);
  EXPECT_NEAR(view->Zoom(), expected, 1e-9);
  EXPECT_FALSE(view->HScrollBarShown());
  EXPECT_FALSE(view->VScrollBarShown());
  EXPECT_FALSE(view->ScrollBarVisible(sbHorizontal));
  const int32_t cw = view->ClientWidth(), ch = view->ClientHeight();
  const int32_t zw = static_cast<int32_t>(std::nearbyint(3000 * expected / 100));
  const int32_t zh = static_cast<int32_t>(std::nearbyint(2000 * expected / 100));
  EXPECT_EQ(view->ExtentX(), zw);
  EXPECT_EQ(view->ExtentY(), zh);
  EXPECT_EQ(view->OffsetX(), (cw - zw) / 2);
  EXPECT_EQ(view->OffsetY(), (ch - zh) / 2);
  const TRect visible = view->VisibleBitmapRect();
  EXPECT_EQ(visible.Left, 0);
  EXPECT_EQ(visible.Top, 0);
  EXPECT_GE(visible.Right, 2990);
  // The back buffer shows the four corners of the image and the background around it.
  const int32_t left = view->OffsetX(), top = view->OffsetY();
  EXPECT_EQ(BackBufferAt(left, top), kRed);
  EXPECT_EQ(BackBufferAt(left + zw - 1, top), kGreen);
  EXPECT_EQ(BackBufferAt(left, top + zh - 1), kBlue);
  EXPECT_EQ(BackBufferAt(left + zw - 1, top + zh - 1), kWhite);
  EXPECT_EQ(BackBufferAt(left + zw / 2 - 2, top + zh / 2 - 2), kRed);
  EXPECT_EQ(BackBufferAt(left + zw / 2 + 2, top + zh / 2 + 2), kWhite);
  ASSERT_GT(top, 0);
  EXPECT_EQ(BackBufferAt(left, top - 1), TColor2TRGB(clBtnFace));
  // Fit without enlarging keeps a small image at 100 %.
  LoadQuadrants(300, 200);
  view->Fit(false);
  EXPECT_EQ(view->Zoom(), 100);
  view->Fit(true);
  EXPECT_NEAR(view->Zoom(), std::min((800.0 - 2 * edge) / 3.0, (711.0 - 2 * edge) / 2.0), 1e-9);
}

TEST_F(ViewWindowTest, WheelZoomsByEightPercentAboutTheCentre) {
  LoadQuadrants(3000, 2000);
  view->SetZoom(100);
  view->SetViewXY(1000, 600);
  // Each notch keeps the bitmap point at the centre within a pixel (the scroll position is
  // truncated to whole pixels at every step).
  TPoint before = CentrePoint();
  const struct {
    int16_t delta;
    double zoom;
  } steps[] = {{-120, 108}, {-120, 117}, {120, 108}, {120, 99}, {120, 91}};
  for (const auto& s : steps) {
    view->MouseWheel(TShiftState{}, s.delta, 10, 10);
    EXPECT_EQ(view->Zoom(), s.zoom);
    const TPoint centre = CentrePoint();
    EXPECT_LE(std::abs(centre.X - before.X), 1) << s.zoom;
    EXPECT_LE(std::abs(centre.Y - before.Y), 1) << s.zoom;
    before = centre;
  }
  // At a small zoom the step is at least one point.
  view->SetZoom(5);
  view->MouseWheel(TShiftState{}, 120, 0, 0);
  EXPECT_EQ(view->Zoom(), 4);
  // Listeners may change the target zoom; with automatic fitting the wheel does nothing.
  view->OnZoomIn = [](TObject*, double& zoom) { zoom = 50; };
  view->MouseWheel(TShiftState{}, -120, 0, 0);
  EXPECT_EQ(view->Zoom(), 50);
  view->SetAutoFit(true);
  const double fitted = view->Zoom();
  view->MouseWheel(TShiftState{}, -120, 0, 0);
  EXPECT_EQ(view->Zoom(), fitted);
}

TEST_F(ViewWindowTest, ScrollBarsOnlyWhenTheZoomedImageExceedsTheClientArea) {
  LoadQuadrants(3000, 2000);
  view->Fit(true);
  const int32_t fittedClientWidth = view->ClientWidth();
  EXPECT_FALSE(view->ScrollBarVisible(sbHorizontal));
  EXPECT_FALSE(view->ScrollBarVisible(sbVertical));
  view->SetZoom(100);
  EXPECT_TRUE(view->ScrollBarVisible(sbHorizontal));
  EXPECT_TRUE(view->ScrollBarVisible(sbVertical));
  EXPECT_LT(view->ClientWidth(), fittedClientWidth);
  // Maximum scroll includes the extra bitmap pixel.
  int32_t mx = 0, my = 0;
  view->GetMaxViewXY(mx, my);
  EXPECT_EQ(mx, 3001 - view->ClientWidth());
  EXPECT_EQ(my, 2001 - view->ClientHeight());
  view->SetViewXY(100000, -5);
  EXPECT_EQ(view->ViewX(), mx);
  EXPECT_EQ(view->ViewY(), 0);
  view->ZoomOut();
  view->Fit(true);
  EXPECT_FALSE(view->ScrollBarVisible(sbHorizontal));
  EXPECT_EQ(view->ClientWidth(), fittedClientWidth);
  // A wide, low image only needs the horizontal bar.
  LoadQuadrants(3000, 100);
  view->SetZoom(100);
  EXPECT_TRUE(view->ScrollBarVisible(sbHorizontal));
  EXPECT_FALSE(view->ScrollBarVisible(sbVertical));
  // Always-visible bars stay, disabled, when nothing scrolls.
  LoadQuadrants(300, 200);
  view->SetScrollBarsAlwaysVisible(true);
  EXPECT_TRUE(view->ScrollBarVisible(sbHorizontal));
  EXPECT_TRUE(view->ScrollBarVisible(sbVertical));
}

TEST_F(ViewWindowTest, StretchFitToWidthAutomaticZoomCentringAndZoomAt) {
  const int32_t edge = GetSystemMetrics(SM_CXEDGE);
  LoadQuadrants(3000, 2000);
  view->Stretch();
  EXPECT_NEAR(view->ZoomX(), (800.0 - 2 * edge) / 30.0, 1e-9);
  EXPECT_NEAR(view->ZoomY(), (711.0 - 2 * edge) / 20.0, 1e-9);
  EXPECT_FALSE(view->ScrollBarVisible(sbHorizontal));
  EXPECT_FALSE(view->ScrollBarVisible(sbVertical));

  // A tall image fitted to the width gets a vertical bar and fills the rest of the width.
  LoadQuadrants(1000, 3000);
  view->FitToWidth();
  EXPECT_TRUE(view->ScrollBarVisible(sbVertical));
  EXPECT_FALSE(view->ScrollBarVisible(sbHorizontal));
  EXPECT_NEAR(view->Zoom(), view->ClientWidth() / 10.0, 1e-9);
  EXPECT_EQ(view->ExtentX(), view->ClientWidth());
  EXPECT_EQ(view->OffsetX(), 0);
  view->FitToHeight();
  EXPECT_FALSE(view->ScrollBarVisible(sbVertical));
  EXPECT_EQ(view->ExtentY(), view->ClientHeight());

  // Automatic shrinking follows every update; a small image stays at 100 %.
  LoadQuadrants(3000, 2000);
  view->SetZoom(100);
  view->SetAutoShrink(true);
  EXPECT_NEAR(view->Zoom(), view->GetFitValue(), 1e-9);
  LoadQuadrants(300, 200);
  EXPECT_EQ(view->Zoom(), 100);
  view->SetAutoShrink(false);

  LoadQuadrants(3000, 2000);
  view->SetZoom(100);
  view->CenterImage();
  EXPECT_EQ(view->ViewX(), (3000 - view->ClientWidth()) / 2);
  EXPECT_EQ(view->ViewY(), (2000 - view->ClientHeight()) / 2);

  // Zooming at a point: to the centre, or keeping it under the mouse.
  view->SetViewXY(500, 500);
  const int32_t bx = view->XScr2Bmp(100), by = view->YScr2Bmp(120);
  view->ZoomAt(100, 120, 200, true);
  EXPECT_EQ(view->Zoom(), 200);
  EXPECT_LE(std::abs(view->XScr2Bmp(view->ClientWidth() / 2) - bx), 1);
  EXPECT_LE(std::abs(view->YScr2Bmp(view->ClientHeight() / 2) - by), 1);
  view->SetZoom(100);
  view->SetViewXY(500, 500);
  view->ZoomAt(100, 120, 300, false);
  EXPECT_LE(std::abs(view->XScr2Bmp(100) - bx), 1);
  EXPECT_LE(std::abs(view->YScr2Bmp(120) - by), 1);
}

TEST_F(ViewWindowTest, ThumbPositionsScaleOntoHugeImages) {
  LoadQuadrants(200000, 20);
  view->SetZoom(100);
  int32_t mx = 0, my = 0;
  view->GetMaxViewXY(mx, my);
  const double rx = (view->ClientWidth() + static_cast<double>(mx)) / 65536;
  EXPECT_DOUBLE_EQ(view->RXScroll(), rx);
  for (int32_t p : {0, 1, 1000, 32768, 65535}) {
    view->HScroll(SB_THUMBPOSITION, p);
    EXPECT_EQ(view->ViewX(), std::min<int32_t>(static_cast<int32_t>(std::nearbyint(p * rx)), mx))
        << p;
  }
  view->HScroll(SB_TOP, 0);
  EXPECT_EQ(view->ViewX(), 0);
  view->HScroll(SB_LINEDOWN, 0);
  EXPECT_EQ(view->ViewX(), 1);
  view->HScroll(SB_PAGEDOWN, 0);
  EXPECT_EQ(view->ViewX(), 1 + view->ClientWidth());
  view->HScrollBarParams.Tracking = false;
  view->HScroll(SB_THUMBTRACK, 30000);
  EXPECT_EQ(view->ViewX(), 1 + view->ClientWidth());
  view->HScroll(SB_BOTTOM, 0);
  EXPECT_EQ(view->ViewX(), mx);
}

TEST_F(ViewWindowTest, BadAndUnchangedZoomsChangeNothing) {
  LoadQuadrants(300, 200);
  view->SetZoom(150);
  int changing = 0, changed = 0, composed = 0;
  view->OnViewChanging = [&](TObject*, int32_t what, double) { changing += what == 2; };
  view->OnViewChange = [&](TObject*, int32_t) { ++changed; };
  view->OnDrawBackBuffer = [&](TObject*) { ++composed; };
  Application->ProcessMessages();
  composed = 0;
  for (double bad : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity(), 150.0}) {
    view->SetZoom(bad);
    Application->ProcessMessages();
    EXPECT_EQ(view->Zoom(), 150);
  }
  EXPECT_EQ(changing, 5);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(composed, 0);
}

TEST_F(ViewWindowTest, LockedPaintChangesGeometryWithoutDrawingUntilTheLastUnlock) {
  LoadQuadrants(300, 200);
  Application->ProcessMessages();
  int composed = 0;
  view->OnDrawBackBuffer = [&](TObject*) { ++composed; };
  view->LockPaint();
  view->LockPaint();
  view->SetZoom(200);
  Application->ProcessMessages();
  EXPECT_EQ(view->Zoom(), 200);
  EXPECT_EQ(view->ExtentX(), 600);
  EXPECT_EQ(composed, 0);
  view->UnLockPaint();
  Application->ProcessMessages();
  EXPECT_EQ(composed, 0);
  view->UnLockPaint();
  Application->ProcessMessages();
  EXPECT_EQ(composed, 1);
}

TEST_F(ViewWindowTest, ZoomedPaintCopiesTheNearestPixel) {
  // Columns alternate red and green, rows are all alike.
  TQVBitmap* b = view->QVBitmap();
  ASSERT_TRUE(b->Allocate(400, 300, qv24RGB));
  for (int32_t y = 0; y < 300; ++y) {
    auto* row = static_cast<TRGB*>(b->Scanline(y));
    for (int32_t x = 0; x < 400; ++x) row[x] = x % 2 ? kGreen : kRed;
  }
  view->Update();
  view->SetZoom(400);
  // Scrolled to zoomed column 6, painting starts on the whole bitmap column 1 (zoomed 4 to
  // 7): every bitmap column then covers four screen columns.
  view->SetViewXY(6, 0);
  for (int32_t s = 0; s < 40; ++s) {
    const int32_t column = 1 + s / 4;
    EXPECT_EQ(view->XScr2Bmp(s), column) << s;
    EXPECT_EQ(BackBufferAt(s, 5), column % 2 ? kGreen : kRed) << s;
  }
}

}  // namespace
