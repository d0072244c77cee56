// What reaches an ordinary screen (one device pixel per logical pixel) stays as it was: the
// overlay scene in both mouse modes, grabbed from the window, equals the pictures kept in
// tests/fixtures/view/, which the view drew before it learnt device pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "tests/support/overlay_scene.h"
#include "tests/support/test_support.h"

namespace {

struct Case {
  const char* name;
  TQVMouseInteract mode;
};

TEST(ScreenOutputTest, OverlaySceneAtRatioOneEqualsTheKeptPictures) {
  const Case cases[] = {{"overlay_scene_rotate.png", {miRotateLayers}},
                        {"overlay_scene_resize.png", {miMoveLayers, miResizeLayers}}};
  for (const Case& c : cases) {
    qvtest::TOverlayScene scene(c.mode);
    ASSERT_EQ(scene.View()->DevicePixelRatio(), 1.0) << "this program runs on an ordinary screen";
    const QImage shot = scene.Shot();
    const QImage kept = QImage(QString::fromStdString(qvtest::FixturePath(std::string("view/") + c.name)))
                            .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(kept.isNull()) << c.name;
    ASSERT_EQ(shot.size(), kept.size()) << c.name;
    int differing = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (shot.pixel(x, y) != kept.pixel(x, y) && differing++ == 0) first = QPoint(x, y);
    EXPECT_EQ(differing, 0) << c.name << ": first at " << first.x() << "," << first.y();
  }
}

}  // namespace
