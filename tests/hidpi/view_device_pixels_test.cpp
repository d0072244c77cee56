// The view on a screen of the ratio the program was started for (1, 1.25, 1.5, 1.75, 2 or
// 3): pictures at the screen's own pixels, overlays at their on-screen size, mouse positions
// in device pixels, and no gap or seam where the client meets the border.
#include <gtest/gtest.h>

#include <QColor>
#include <algorithm>
#include <cmath>
#include <memory>

#include "screen_support.h"

using namespace qvscreen;

namespace {

const QRgb kWhite = qRgb(255, 255, 255), kBlack = qRgb(0, 0, 0), kRed = qRgb(255, 0, 0), kBlue = qRgb(0, 0, 255);

// A logical length that covers at least `device` device pixels.
int32_t LogicalFor(int32_t device) { return static_cast<int32_t>(std::ceil(device / StartedRatio())); }

// A view without border or scroll bars covering at least w x h device pixels, showing a
// black image of iw x ih.
std::unique_ptr<TViewWindow> BlackPictureWindow(int32_t w, int32_t h, int32_t iw, int32_t ih) {
  auto window = std::make_unique<TViewWindow>(LogicalFor(w), LogicalFor(h), true);
  TQVBitmap* image = window->View()->QVBitmap();
  if (image->Allocate(iw, ih, qv24RGB)) image->Fill(0.0);
  return window;
}

void FillChecker(TQVBitmap& b) {
  for (int32_t y = 0; y < b.Height(); ++y) {
    auto* row = static_cast<TRGB*>(b.Scanline(y));
    for (int32_t x = 0; x < b.Width(); ++x) {
      const uint8_t v = (x + y) % 2 ? 0 : 255;
      row[x] = TRGB{v, v, v};
    }
  }
}

// One-pixel vertical lines, red and blue.
void FillLines(TQVBitmap& b) {
  for (int32_t y = 0; y < b.Height(); ++y) {
    auto* row = static_cast<TRGB*>(b.Scanline(y));
    for (int32_t x = 0; x < b.Width(); ++x) row[x] = x % 2 ? TRGB{255, 0, 0} : TRGB{0, 0, 255};
  }
}

TEST(ViewDevicePixels, RunsAtTheRatioItWasStartedFor) {
  TViewWindow w(200, 150, false);
  EXPECT_DOUBLE_EQ(w.View()->DevicePixelRatio(), StartedRatio());
  // The client is measured in device pixels; the control's bounds stay logical.
  EXPECT_EQ(w.View()->Width(), 200);
  EXPECT_EQ(w.View()->ClientWidth(), std::lround((200 - 4) * StartedRatio()));
  EXPECT_EQ(w.View()->ClientHeight(), std::lround((150 - 4) * StartedRatio()));
}

TEST(ViewDevicePixels, OnePixelCheckerboardAtFullZoomAlternatesAtEveryDevicePixel) {
  TViewWindow w(301, 203, false);
  TQuorvexVect* v = w.View();
  ASSERT_TRUE(v->QVBitmap()->Allocate(1200, 900, qv24RGB));
  FillChecker(*v->QVBitmap());
  v->Update();
  v->SetViewXY(3, 8);
  w.Paint();
  ASSERT_EQ(v->Zoom(), 100);
  const QImage shot = Shot(v);
  ASSERT_EQ(shot.width(), v->ClientWidth());
  ASSERT_EQ(shot.height(), v->ClientHeight());
  int wrong = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      wrong += shot.pixel(x, y) != ((x + 3 + y + 8) % 2 ? kBlack : kWhite);
  EXPECT_EQ(wrong, 0) << "of " << shot.width() << " x " << shot.height();
}

TEST(ViewDevicePixels, FitOfALargerPictureFillsTheDeviceWidthOrHeight) {
  struct Case {
    int32_t w, h;
    bool byWidth;
  } cases[] = {{3000, 2000, true}, {2000, 3000, false}};
  for (const Case& c : cases) {
    TViewWindow w(401, 299, false, 5, 3);
    TQuorvexVect* v = w.View();
    ASSERT_TRUE(v->QVBitmap()->Allocate(c.w, c.h, qv24RGB));
    FillLines(*v->QVBitmap());
    v->Update();
    v->Fit(true);
    w.Paint();
    const int32_t side = c.byWidth ? v->ClientWidth() : v->ClientHeight();
    // Fitted on its own: no scroll bar took a strip of the client.
    EXPECT_EQ(v->ClientWidth(), std::lround((401 - 4) * StartedRatio()));
    EXPECT_EQ(std::lround(c.byWidth ? c.w * v->Zoom() / 100 : c.h * v->Zoom() / 100), side);
    const TRect box = v->GetLayer(0)->ClientAreaBox;
    EXPECT_EQ(c.byWidth ? box.Left : box.Top, 0);
    EXPECT_EQ(c.byWidth ? box.Right : box.Bottom, side);
    // The picture reaches both edges of the window in the middle row or column.
    const QImage shot = Shot(v);
    for (int i : {0, side - 1}) {
      const QRgb p = c.byWidth ? shot.pixel(i, shot.height() / 2) : shot.pixel(shot.width() / 2, i);
      EXPECT_TRUE(p == kRed || p == kBlue) << "edge pixel " << i << " is " << QColor(p).name().toStdString();
    }
  }
}

TEST(ViewDevicePixels, RotationDragTurnsByTheImagePixelsCrossedWhateverTheRatio) {
  // 420 image pixels at zoom 100, whole logical pixels at every ratio tested: 105 degrees.
  TViewWindow w(LogicalFor(400), LogicalFor(520), true);
  TQuorvexVect* v = w.View();
  ASSERT_TRUE(v->QVBitmap()->Allocate(400, 520, qv24RGB));
  FillChecker(*v->QVBitmap());
  const int32_t idx = v->LayersAdd(40, 40, qv24RGB, 20, 20);
  v->GetLayer(idx)->Bitmap->Fill(0.0);
  v->SetMouseInteract({miRotateLayers});
  v->SetLayersCurrentEx(idx, false, true);
  w.Paint();
  const int32_t x = v->XBmp2Scr(300), top = v->YBmp2Scr(40);
  PressAt(v, x, top);
  for (int32_t d = 20; d <= 420; d += 20) DragTo(v, x, top + d);
  ReleaseAt(v, x, top + 420);
  // Right of the rotation centre, moving down turns clockwise: 4 image pixels a degree.
  EXPECT_DOUBLE_EQ(v->GetLayer(idx)->Rotate(), -105.0);
}

TEST(ViewDevicePixels, GripsKeepTheirOnScreenSizeAndAreHitWhereTheyAreDrawn) {
  const double r = StartedRatio();
  const auto window = BlackPictureWindow(400, 300, 300, 250);
  TViewWindow& w = *window;
  TQuorvexVect* v = w.View();
  const int32_t idx = v->LayersAdd(100, 80, qv24RGB, 60, 50);
  v->GetLayer(idx)->Bitmap->Fill(0.0);
  v->SetMouseInteract({miMoveLayers, miResizeLayers});
  v->SetLayersCurrentEx(idx, false, true);
  w.Paint();
  const QImage shot = Shot(v);
  // The filled inside of the bottom-right grip (pale yellow) around the layer's corner.
  const int32_t cx = v->XBmp2Scr(160), cy = v->YBmp2Scr(130);
  const QRgb fill = qRgb(255, 255, 186);
  int left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
  const int reach = static_cast<int>(std::ceil(8 * r));
  for (int y = cy - reach; y <= cy + reach; ++y)
    for (int x = cx - reach; x <= cx + reach; ++x)
      if (shot.valid(x, y) && shot.pixel(x, y) == fill) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, left) << "no grip drawn at the corner";
  // Ten logical pixels across with a one-pixel outline: the fill spans about 8 of them.
  for (int span : {right - left + 1, bottom - top + 1}) {
    EXPECT_GE(span, 6 * r);
    EXPECT_LE(span, 10 * r + 1);
  }
  // A press in the middle of what is drawn takes the grip; one beyond its outline does not.
  const int32_t mx = (left + right) / 2, my = (top + bottom) / 2;
  PressAt(v, mx, my);
  EXPECT_EQ(v->DragState().ResizingGrip, qvBottomRight);
  ReleaseAt(v, mx, my);
  const int32_t outside = right + static_cast<int32_t>(std::ceil(3 * r)) + 1;
  PressAt(v, outside, my);
  EXPECT_EQ(v->DragState().ResizingGrip, qvNone);
  ReleaseAt(v, outside, my);
}

TEST(ViewDevicePixels, HintBoxKeepsItsOnScreenSize) {
  const double r = StartedRatio();
  const auto window = BlackPictureWindow(300, 200, 600, 400);
  TViewWindow& w = *window;
  TQuorvexVect* v = w.View();
  v->SetInteractionHint("12.5\xC2\xB0", 20, 20, "0000\xC2\xB0");
  w.Paint();
  const QImage shot = Shot(v);
  // The box starts 6 logical pixels right of and below the hint's position; measure its
  // height down the column a few pixels inside its left edge.
  const int32_t x = 20 + std::lround(9 * r);
  int32_t rows = 0;
  for (int32_t y = 0; y < shot.height(); ++y) rows += shot.pixel(x, y) != kBlack;
  // The box covers the text (12 logical pixels high, a line of about 14) with 3 logical
  // pixels above and 3 below it.
  EXPECT_GE(rows, 16 * r);
  EXPECT_LE(rows, 28 * r);
}

TEST(ViewDevicePixels, ClientMeetsTheBorderWithoutGapOrSeam) {
  // Odd logical places and sizes put the client's edges between device pixels at
  // fractional ratios; at 1.25 these give the client one device column and row more on the
  // window than its own size.
  TViewWindow w(202, 150, false, 7, 3);
  TQuorvexVect* v = w.View();
  ASSERT_TRUE(v->QVBitmap()->Allocate(2000, 2000, qv24RGB));
  v->QVBitmap()->Fill(static_cast<double>(0x0000FF));  // red
  v->Update();
  w.Paint();
  const QImage client = Shot(v);
  int wrong = 0;
  for (int y = 0; y < client.height(); ++y)
    for (int x = 0; x < client.width(); ++x) wrong += client.pixel(x, y) != kRed;
  EXPECT_EQ(wrong, 0);
  // On the window, every device pixel the toolkit gives the client is red, up to the border
  // and the scroll bars.
  QWidget* widget = ClientOf(v);
  const double r = widget->devicePixelRatioF();
  const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
  const int x0 = std::lround(at.x() * r), x1 = std::lround((at.x() + widget->width()) * r);
  const int y0 = std::lround(at.y() * r), y1 = std::lround((at.y() + widget->height()) * r);
  const QImage window = FormShot(w.Form());
  for (int y : {y0, (y0 + y1) / 2, y1 - 1})
    for (int x = x0; x < x1; ++x) wrong += window.pixel(x, y) != kRed;
  for (int x : {x0, (x0 + x1) / 2, x1 - 1})
    for (int y = y0; y < y1; ++y) wrong += window.pixel(x, y) != kRed;
  EXPECT_EQ(wrong, 0);
}

}  // namespace
