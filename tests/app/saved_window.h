// The window with a picture of our own and its layers file open, as the user finds it after
// "Open Image": what the tests of saving, of the question before changes are lost and of
// failed saves start from. Message boxes are recorded and answered from a queue.
#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

#include <deque>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "app/layers_document.h"
#include "app/main_form.h"
#include "app/save_feedback.h"
#include "io/quorvex_io.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/file_dialog.h"
#include "platform/qt_handle.h"
#include "platform/std_controls.h"
#include "raster/stream.h"
#include "tests/app/window_mouse.h"
#include "tests/support/test_support.h"
#include "tests/view/core/layers_file_support.h"
#include "view/quorvex_vect.h"

namespace qvtest {

struct TBox {
  std::string text, caption;
  uint32_t flags;
};

// A binary portable pixmap whose pixels encode their coordinates.
inline void WritePicture(const std::string& path, int32_t w, int32_t h) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << w << " " << h << "\n255\n";
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) out << char(x) << char(y) << char(x + y);
}

// The layers file of the picture: a 200 x 150 background, layer 1 of 60 x 40 at (20, 30) and
// layer 2 of 30 x 30 with alpha at (120, 80), both selected and unlocked.
inline void WriteStoredLayers(const std::string& path) {
  TQVLayerStack stored;
  stored.QVBitmap()->Assign(std::unique_ptr<TQVBitmap>(Coded(200, 150, 1, false)).get());
  const TPoint places[] = {Point(20, 30), Point(120, 80)};
  stored.LayersAdd(Coded(60, 40, 2, false), false);
  stored.LayersAdd(Coded(30, 30, 3, true), false);
  for (int32_t i = 1; i <= 2; ++i) {
    stored.GetLayer(i)->SetPosX(places[i - 1].X);
    stored.GetLayer(i)->SetPosY(places[i - 1].Y);
    stored.GetLayer(i)->SetSelectedFlag(true);
  }
  stored.LayersSaveToFile(path, -1);
}

class TSavedWindowTest : public ::testing::Test, protected TWindowMouse {
 protected:
  void SetUp() override {
    dir = temp.Path();
    picture = dir + "/pic.ppm";
    layersFile = picture + ".lyr";
    WritePicture(picture, 200, 150);
    WriteStoredLayers(layersFile);
    previousBox =
        SetMessageBoxFunction([this](const std::string& t, const std::string& c, uint32_t f) {
          boxes.push_back({t, c, f});
          if (answers.empty()) return static_cast<int32_t>(IDOK);
          const int32_t answer = answers.front();
          answers.pop_front();
          return answer;
        });
    Application->CreateForm(Form1);
    Form1->Show();
    view = Form1->imgview1;
    mouseTarget = view;
    Form1->OpenFile(picture);
  }
  void TearDown() override {
    delete Form1;
    Form1 = nullptr;
    SetMessageBoxFunction(previousBox);
    SetFileDialogExecFunction(nullptr);
    QVSetOpenDialogFunc(nullptr);
  }

  bool SaveEnabled() const { return Form1->ButtonSaveLayers->Enabled(); }
  void Click(TControl* control) {
    QTest::mouseClick(TControlHandle::Of(control)->widget, Qt::LeftButton);
    Application->ProcessMessages();
  }
  // Keys as the user presses them in the window.
  void Keys(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget* window = TControlHandle::Of(Form1)->widget;
    QApplication::setActiveWindow(window);
    QTest::keyClick(window, key, modifiers);
    Application->ProcessMessages();
  }
  // Paints, so that the layers' boxes (what clicks hit) are where they are shown.
  void SyncBoxes() {
    view->Update();
    view->Repaint();
    Application->ProcessMessages();
  }
  TPoint Centre(int32_t i) {
    TQVLayer* l = view->GetLayer(i);
    return Point(l->ConvXBmp2Scr(l->Bitmap->Width() / 2), l->ConvYBmp2Scr(l->Bitmap->Height() / 2));
  }
  // Centre of grip g of layer i as last painted.
  TPoint Grip(int32_t i, TQVGrip g) {
    TQVGripCoords grips;
    view->CalcLayerGripCoords(i, grips);
    const TRect& r = grips[g - 1];
    return Point((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  // Press, moves in steps, release.
  void Drag(TPoint from, TPoint to) {
    Press(from);
    Walk(from, to);
    Release(to);
  }
  // "Free Rotate A", a click that makes layer 1 current, and a drag below it to the right:
  // both selected layers turn counter-clockwise.
  void TurnWithTheMouse() {
    Click(Form1->SpeedButtonA);
    view->SetZoom(100);
    SyncBoxes();
    const TPoint inside = Point(Centre(1).X + 5, Centre(1).Y + 5);
    Press(inside);
    Release(inside);
    const TPoint start = Point(Centre(1).X - 10, Centre(1).Y + 60);
    Drag(start, Point(start.X + 120, start.Y));
  }
  // The file holds exactly the layers the window shows: settings, positions, angles, flags
  // and pixels.
  void ExpectFileHoldsTheShownLayers(const std::string& file) {
    TQVLayerStack loaded;
    ASSERT_TRUE(loaded.LayersLoadFromFile(file));
    ASSERT_EQ(loaded.LayersCount(), view->LayersCount());
    for (int32_t i = 0; i < view->LayersCount(); ++i) {
      EXPECT_EQ(Describe(*loaded.GetLayer(i)), Describe(*view->GetLayer(i))) << "layer " << i;
      EXPECT_TRUE(SamePixels(loaded.GetLayer(i)->Bitmap, view->GetLayer(i)->Bitmap)) << "layer " << i;
    }
  }

  TTempDir temp;
  std::string dir, picture, layersFile;
  std::vector<TBox> boxes;
  std::deque<int32_t> answers;
  TMessageBoxFunction previousBox;
  TQuorvexVect* view = nullptr;
};

}  // namespace qvtest
