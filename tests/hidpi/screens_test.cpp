// Two screens side by side, of ratios 1 and 2 (the program started with --screens=two): a
// window moved from one to the other is painted again at the new screen's ratio.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "screen_support.h"

using namespace qvscreen;

namespace {

bool AlternatesEveryPixel(const QImage& shot, int32_t viewX, int32_t viewY) {
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (shot.pixel(x, y) != ((x + viewX + y + viewY) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255))) return false;
  return true;
}

TEST(Screens, MovingTheWindowToAScreenOfAnotherRatioPaintsAtThatRatio) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  ASSERT_EQ(screens.size(), 2) << "started without --screens=two";
  const QScreen* hidpi = screens[0]->devicePixelRatio() == 2 ? screens[0] : screens[1];
  ASSERT_EQ(hidpi->devicePixelRatio(), 2.0);
  const QRect second = hidpi->geometry();
  TViewWindow w(240, 160, true);
  TQuorvexVect* v = w.View();
  ASSERT_TRUE(v->QVBitmap()->Allocate(1000, 800, qv24RGB));
  for (int32_t y = 0; y < 800; ++y) {
    auto* row = static_cast<TRGB*>(v->QVBitmap()->Scanline(y));
    for (int32_t x = 0; x < 1000; ++x) {
      const uint8_t c = (x + y) % 2 ? 0 : 255;
      row[x] = TRGB{c, c, c};
    }
  }
  v->Update();
  v->SetViewXY(5, 2);
  w.Paint();
  int resizes = 0;
  v->OnResize = [&](TObject*) { ++resizes; };
  ASSERT_EQ(v->DevicePixelRatio(), 1.0);
  EXPECT_EQ(v->ClientWidth(), 240);
  EXPECT_TRUE(AlternatesEveryPixel(Shot(v), 5, 2));

  const struct {
    QPoint place;
    double ratio;
  } moves[] = {{second.topLeft() + QPoint(50, 40), 2.0}, {QPoint(30, 30), 1.0}};
  for (const auto& move : moves) {
    const int before = resizes;
    w.Form()->SetBounds(move.place.x(), move.place.y(), 240, 160);
    QTest::qWait(20);
    Application->ProcessMessages();
    EXPECT_EQ(v->DevicePixelRatio(), move.ratio);
    // The view hears of it as of a new client size, and paints with it.
    EXPECT_GT(resizes, before);
    EXPECT_EQ(v->ClientWidth(), 240 * move.ratio);
    EXPECT_EQ(v->ClientHeight(), 160 * move.ratio);
    const QImage shot = Shot(v);
    EXPECT_EQ(shot.width(), v->ClientWidth());
    EXPECT_TRUE(AlternatesEveryPixel(shot, 5, 2)) << "at ratio " << move.ratio;
    EXPECT_EQ(v->BackBufferBitmap()->Width(), v->ClientWidth());
  }
}

}  // namespace
