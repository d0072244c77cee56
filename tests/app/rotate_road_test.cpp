// The whole road in the real window: an image opened with its layers file, the free-rotation
// toggles, layers turned by dragging the mouse around their centre (real mouse events through
// the windowing layer), and the bake when a toggle goes up.
#include <gtest/gtest.h>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "io/quorvex_io.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/qt_handle.h"
#include "tests/app/window_mouse.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/test_support.h"
#include "view/quorvex_vect.h"

namespace fs = std::filesystem;

namespace {

struct Event {
  int32_t layer;
  TQVLayerEvent event;
  friend bool operator==(const Event&, const Event&) = default;
};

// rgb24.bmp opened beside its layers file: a 400 x 300 background (locked, as every view's
// layer 0 starts), layer 1 of 100 x 80 at (40, 40) and layer 2 of 60 x 50 at (250, 150), both
// selected and unlocked.
class RotateRoadTest : public ::testing::Test, protected TWindowMouse {
 protected:
  void SetUp() override {
    // A folder of its own: ctest runs the tests side by side, and other checkouts test too.
    dir = temp.Path();
    image = dir / "rgb24.bmp";
    qvtest::WritePictureBmp(image.string(), qvtest::TPictureKind::kRgb24);
    {
      TQuorvexVect stored;
      stored.SetLegacyBitmap(false);
      ASSERT_TRUE(stored.QVBitmap()->Allocate(400, 300, qv24RGB));
      stored.QVBitmap()->Fill(static_cast<double>(0x808080));
      const TPoint places[] = {Point(40, 40), Point(250, 150)};
      const TPoint sizes[] = {Point(100, 80), Point(60, 50)};
      for (int i = 0; i < 2; ++i) {
        auto* b = new TQVBitmap(sizes[i].X, sizes[i].Y, qv24RGB);
        b->Fill(static_cast<double>(i ? 0x0000FF : 0x00FF00));
        const int32_t idx = stored.LayersAdd(b, false);
        stored.GetLayer(idx)->SetPosX(places[i].X);
        stored.GetLayer(idx)->SetPosY(places[i].Y);
      }
      for (int32_t i = 1; i <= 2; ++i) stored.GetLayer(i)->SetSelectedFlag(true);
      stored.LayersSaveToFile(image.string() + ".lyr", -1);
    }
    previousBox = SetMessageBoxFunction([this](const std::string& t, const std::string&, uint32_t) {
      boxes.push_back(t);
      return IDOK;
    });
    const std::string chosen = image.string();
    QVSetOpenDialogFunc([chosen](TQuorvexIO&, const TQVOpenDialogArgs&) { return chosen; });
    Application->CreateForm(Form1);
    Form1->Show();
    view = Form1->imgview1;
    mouseTarget = view;
    Click(Form1->Button3);
    view->OnLayerNotify = [this](TObject*, int32_t layer, TQVLayerEvent e) {
      events.push_back({layer, e});
    };
  }
  void TearDown() override {
    delete Form1;
    Form1 = nullptr;
    SetMessageBoxFunction(previousBox);
    QVSetOpenDialogFunc(nullptr);
  }

  void Click(TControl* button) {
    QTest::mouseClick(TControlHandle::Of(button)->widget, Qt::LeftButton);
    Application->ProcessMessages();
  }
  // Paints the window, so that compositing records where each layer was drawn (the boxes
  // the press's hit tests read), and checks that it did.
  void SyncBoxes() {
    view->Repaint();
    Application->ProcessMessages();
    for (int32_t i = 0; i < view->LayersCount(); ++i) {
      TQVLayer* l = view->GetLayer(i);
      const int32_t bw = l->Bitmap->Width(), bh = l->Bitmap->Height();
      const TRect expected =
          Rect(l->ConvXBmp2Scr(0), l->ConvYBmp2Scr(0), l->ConvXBmp2Scr(bw), l->ConvYBmp2Scr(bh));
      if (l->Rotate() == 0) {
        // Edges may move by the one-pixel alignment of the drawn box.
        EXPECT_NEAR(l->ClientAreaBox.Left, expected.Left, 1) << "layer " << i;
        EXPECT_NEAR(l->ClientAreaBox.Top, expected.Top, 1) << "layer " << i;
        EXPECT_NEAR(l->ClientAreaBox.Right, expected.Right, 1) << "layer " << i;
        EXPECT_NEAR(l->ClientAreaBox.Bottom, expected.Bottom, 1) << "layer " << i;
      }
    }
  }
  TPoint Centre(int32_t i) {
    TQVLayer* l = view->GetLayer(i);
    return Point(l->ConvXBmp2Scr(l->Bitmap->Width() / 2), l->ConvYBmp2Scr(l->Bitmap->Height() / 2));
  }
  double Angle(int32_t i) { return view->GetLayer(i)->Rotate(); }

  qvtest::TTempDir temp;
  fs::path dir, image;
  std::vector<std::string> boxes;
  TMessageBoxFunction previousBox;
  TQuorvexVect* view = nullptr;
  std::vector<Event> events;
};

TEST_F(RotateRoadTest, FreeRotateADragTurnsTheSelectedLayersAndRaisingTheToggleBakesThem) {
  ASSERT_TRUE(boxes.empty());
  ASSERT_EQ(view->LayersCount(), 3);
  // Fitted: the 400 x 300 background enlarged to the view.
  EXPECT_GT(view->Zoom(), 100);

  Click(Form1->SpeedButtonA);
  ASSERT_TRUE(view->MouseInteract().Contains(miRotateLayers));
  EXPECT_EQ(view->LayersCurrent(), 0);
  view->SetZoom(50);
  SyncBoxes();

  // A click inside layer 1 makes it current and keeps layer 2 selected.
  Press(Point(Centre(1).X + 10, Centre(1).Y + 10));
  Release(Point(Centre(1).X + 10, Centre(1).Y + 10));
  ASSERT_EQ(view->LayersCurrent(), 1);
  ASSERT_TRUE(view->GetLayer(2)->Selected());
  events.clear();

  // A counter-clockwise square around the centre, 180 screen pixels a side: at zoom 50 that
  // is 360 layer pixels, 90 degrees a side (twice the rate at zoom 100).
  const TPoint c = Centre(1);
  const TPoint path[] = {Point(c.X - 90, c.Y - 90), Point(c.X - 90, c.Y + 90),
                         Point(c.X + 90, c.Y + 90), Point(c.X + 90, c.Y - 90),
                         Point(c.X - 90, c.Y - 90)};
  Press(path[0]);
  Walk(path[0], path[1]);
  EXPECT_DOUBLE_EQ(Angle(1), 90);
  EXPECT_DOUBLE_EQ(Angle(2), 90);
  EXPECT_EQ(view->InteractionHintText(), "90\xC2\xB0");
  for (int i = 1; i < 4; ++i) Walk(path[i], path[i + 1]);
  // Exactly one turn reads 0.
  EXPECT_EQ(Angle(1), 0);
  EXPECT_EQ(Angle(2), 0);
  Release(path[4]);

  // Zoom 100, layer 2 at another angle: Shift snaps 100 degrees down to 90 for both.
  view->SetZoom(100);
  view->GetLayer(2)->SetRotate(30);
  SyncBoxes();
  const TPoint d = Centre(1);
  // Below the layer, within its columns, moving right: counter-clockwise.
  const TPoint start = Point(d.X - 30, d.Y + 100);
  Press(start);
  Walk(start, Point(start.X + 400, start.Y), Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(Angle(1), 90);
  EXPECT_DOUBLE_EQ(Angle(2), 90);
  // Shift let go: the next move shows the unsnapped value.
  Move(Point(start.X + 402, start.Y));
  EXPECT_DOUBLE_EQ(Angle(1), 100.5);
  EXPECT_EQ(view->InteractionHintText(), "100.5\xC2\xB0");
  Release(Point(start.X + 402, start.Y));
  EXPECT_EQ(view->InteractionHintText(), "");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (Event{1, qvlRotated}));

  // Press and release in place outside every layer: nothing reported, nothing selected.
  events.clear();
  const int32_t selected = view->LayersSelCount();
  Press(Point(3, 3));
  Release(Point(3, 3));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(view->LayersSelCount(), selected);
  EXPECT_EQ(view->LayersCurrent(), 1);

  // Raising the toggle bakes: angle 0, the bitmap the rotated bounding box, corners clear.
  Click(Form1->SpeedButtonA);
  EXPECT_TRUE(view->MouseInteract().Empty());
  TQVLayer* l1 = view->GetLayer(1);
  EXPECT_EQ(l1->Rotate(), 0);
  const double a = 100.5 * M_PI / 180;
  const double bw = std::abs(100 * std::cos(a)) + std::abs(80 * std::sin(a));
  const double bh = std::abs(100 * std::sin(a)) + std::abs(80 * std::cos(a));
  EXPECT_NEAR(l1->Bitmap->Width(), bw, 2.0);
  EXPECT_NEAR(l1->Bitmap->Height(), bh, 2.0);
  ASSERT_TRUE(l1->Bitmap->HasAlphaChannel());
  EXPECT_EQ(l1->Bitmap->Alpha(0, 0), 0);
  EXPECT_EQ(l1->Bitmap->Alpha(l1->Bitmap->Width() / 2, l1->Bitmap->Height() / 2), 255);
  EXPECT_EQ(view->GetLayer(2)->Rotate(), 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(RotateRoadTest, FreeRotateBBakesLayerZeroFirstAndItsSettingsStayInModeA) {
  // A pending turn of the background.
  view->GetLayer(0)->SetRotate(30);
  const int32_t w0 = view->GetLayer(0)->Bitmap->Width();
  Click(Form1->SpeedButtonB);
  EXPECT_TRUE(Form1->SpeedButtonB->Down());
  EXPECT_TRUE(view->MouseInteract().Contains(miRotateLayers));
  EXPECT_EQ(view->GetLayer(0)->Rotate(), 0);
  EXPECT_GT(view->GetLayer(0)->Bitmap->Width(), w0);
  EXPECT_FALSE(view->AutoFixRotationBorders);
  EXPECT_TRUE(view->LayersRotationAntialias);
  EXPECT_TRUE(view->LayersRotationUseFilterOnPreview);
  EXPECT_FALSE(view->LayersRotationDelayFilterOnPreview);

  // A after B: B goes up without its handler, the settings stay.
  view->GetLayer(1)->SetRotate(45);
  Click(Form1->SpeedButtonA);
  EXPECT_TRUE(Form1->SpeedButtonA->Down());
  EXPECT_FALSE(Form1->SpeedButtonB->Down());
  EXPECT_TRUE(view->MouseInteract().Contains(miRotateLayers));
  EXPECT_EQ(view->GetLayer(1)->Rotate(), 45);
  EXPECT_TRUE(view->LayersRotationAntialias);
  EXPECT_FALSE(view->AutoFixRotationBorders);
  // Raising A bakes with the antialiased quality B chose.
  Click(Form1->SpeedButtonA);
  EXPECT_EQ(view->GetLayer(1)->Rotate(), 0);
  EXPECT_GT(view->GetLayer(1)->Bitmap->Width(), 100);
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
