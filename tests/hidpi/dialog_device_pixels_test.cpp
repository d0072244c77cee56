// The open dialog on a screen of the ratio the program was started for: the preview pane,
// the frame strip and the full-size preview window show pictures at device pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <string>

#include "dialog/frame_strip.h"
#include "dialog/open_dialog.h"
#include "platform/file_dialog.h"
#include "platform/std_controls.h"
#include "screen_support.h"
#include "tests/support/test_support.h"

using namespace qvscreen;

namespace {

bool IsCheckerPixel(QRgb p, int32_t x, int32_t y) { return p == ((x + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255)); }

// Pixels of the w x h area at (left, top) of the shot that do not continue a one-pixel
// checkerboard starting with its top-left pixel.
int CheckerMisses(const QImage& shot, int32_t left, int32_t top, int32_t w, int32_t h) {
  const int first = shot.pixel(left, top) == qRgb(255, 255, 255) ? 0 : 1;
  int misses = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) misses += !IsCheckerPixel(shot.pixel(left + x, top + y), x + y + first, 0);
  return misses;
}

bool FillChecker(TQVBitmap& frame, int32_t w, int32_t h) {
  if (!frame.Allocate(w, h, qv24RGB)) return false;
  for (int32_t y = 0; y < h; ++y) {
    auto* row = static_cast<TRGB*>(frame.Scanline(y));
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t c = (x + y) % 2 ? 0 : 255;
      row[x] = TRGB{c, c, c};
    }
  }
  return true;
}

TEST(DialogDevicePixels, FrameStripDrawsThumbnailsAtDevicePixelsAndTakesClicksThere) {
  TForm host;
  host.SetBounds(0, 0, 420, 220);
  auto* strip = new TQVFrameStrip(&host);
  strip->SetBounds(0, 0, 400, 200);
  host.Show();
  strip->SetFrames(3, [](int32_t, TQVBitmap& frame) { return FillChecker(frame, 60, 40); });
  strip->Invalidate();
  strip->Repaint();
  const QImage shot = Shot(strip);
  ASSERT_EQ(shot.width(), strip->ClientWidth());
  // Cells keep their on-screen width (175 + 2 x 4 logical pixels); a frame smaller than its
  // cell is drawn one image pixel per device pixel, centred.
  const int32_t cell = strip->DeviceLength(175) + 2 * strip->DeviceLength(4);
  const int32_t cellHeight = std::min(strip->ClientHeight(), strip->DeviceLength(189) + 2 * strip->DeviceLength(4));
  EXPECT_EQ(CheckerMisses(shot, (cell - 60) / 2, (cellHeight - 40) / 2, 60, 40), 0);
  EXPECT_EQ(strip->FrameAt(cell + 5, 10), 1);
  PressAt(strip, cell + 5, 10);
  ReleaseAt(strip, cell + 5, 10);
  EXPECT_EQ(strip->SelectedFrame(), 1);
}

TEST(DialogDevicePixels, PreviewAtFullZoomAndTheFullSizeWindowShowEveryImagePixel) {
  qvtest::TTempDir temp;
  const std::string file = temp.Path() + "/checker.png";
  QImage picture(150, 90, QImage::Format_RGB32);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 150; ++x) picture.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  ASSERT_TRUE(picture.save(QString::fromStdString(file)));

  const double r = StartedRatio();
  TOpenQuorvexDialog dialog(nullptr);
  bool windowShown = false;
  SetShowModalFunction([&](TForm& form) {
    windowShown = true;
    ASSERT_EQ(form.Controls().size(), 1u);
    auto* view = dynamic_cast<TQuorvexVect*>(form.Controls()[0]);
    ASSERT_NE(view, nullptr);
    // A client area that covers the image's pixels on the screen, and at least 100 logical
    // pixels.
    EXPECT_EQ(form.ClientWidth(), std::max(100, static_cast<int32_t>(std::ceil(150 / r))));
    EXPECT_EQ(view->Zoom(), 100);
    view->SetViewXY(0, 0);
    const QImage shot = Shot(view);
    const int32_t w = std::min(view->ClientWidth(), 150), h = std::min(view->ClientHeight(), 90);
    EXPECT_EQ(CheckerMisses(shot, view->OffsetX(), view->OffsetY(), w, h), 0);
  });
  SetFileDialogExecFunction([&](TQVFileDialog& w) {
    w.SelectPath(file);
    TQuorvexVect* view = dialog.PreviewView();
    ASSERT_EQ(view->QVBitmap()->Width(), 150);
    // Fitted: the picture fills the pane's device width or height, less its margins.
    const double fitted = view->Zoom() / 100;
    EXPECT_GE(std::max(150 * fitted / view->ClientWidth(), 90 * fitted / view->ClientHeight()), 0.9);
    dialog.ZoomCombo()->Select(4);  // 100%
    ASSERT_EQ(view->Zoom(), 100);
    const QImage shot = Shot(view);
    EXPECT_EQ(CheckerMisses(shot, view->OffsetX(), view->OffsetY(), std::min(view->ClientWidth(), 150),
                            std::min(view->ClientHeight(), 90)),
              0);
    dialog.PreviewButton()->Click();
    w.Cancel();
  });
  dialog.Execute();
  SetFileDialogExecFunction(nullptr);
  SetShowModalFunction(nullptr);
  EXPECT_TRUE(windowShown);
}

}  // namespace
