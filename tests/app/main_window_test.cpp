// The main window as the user meets it: its controls, the toggles, "Open Image" and errors.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "io/quorvex_io.h"
#include "platform/application.h"
#include "platform/core/colors.h"
#include "platform/dialogs.h"
#include "platform/qt_handle.h"
#include "raster/bitmap.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/test_support.h"
#include "view/quorvex_vect.h"

namespace fs = std::filesystem;

namespace {

struct Box {
  std::string text, caption;
  uint32_t flags;
};

// Each test gets a fresh Form1. Message boxes are recorded in boxes and answered IDOK instead of
// being shown. TearDown restores the previous box function and clears the open dialog function, so
// later tests see the defaults.
struct MainWindowTest : ::testing::Test {
  void SetUp() override {
    previousBox = SetMessageBoxFunction([this](const std::string& t, const std::string& c, uint32_t f) {
      boxes.push_back({t, c, f});
      return IDOK;
    });
    Application->CreateForm(Form1);
  }
  void TearDown() override {
    delete Form1;
    SetMessageBoxFunction(previousBox);
    QVSetOpenDialogFunc(nullptr);
  }

  // Clicks go to the toolkit widget behind the control, so they reach OnClick through the same
  // event path as a user's click.
  void Click(TSpeedButton* button) { QTest::mouseClick(TControlHandle::Of(button)->widget, Qt::LeftButton); }
  void Click(TButton* button) { QTest::mouseClick(TControlHandle::Of(button)->widget, Qt::LeftButton); }

  std::vector<Box> boxes;
  TMessageBoxFunction previousBox;
};

TEST_F(MainWindowTest, WindowTreeMatchesItsDescription) {
  EXPECT_EQ(Form1->Caption(), "Form1");
  EXPECT_EQ(Form1->ClientWidth(), 985);
  EXPECT_EQ(Form1->ClientHeight(), 711);
  EXPECT_EQ(Form1->WindowState(), wsMaximized);
  EXPECT_EQ(Form1->Color(), clBtnFace);
  EXPECT_EQ(Form1->Font.Name, "Tahoma");
  EXPECT_EQ(Form1->Font.Height, -11);
  EXPECT_EQ(Form1->Font.Size(), 8);
  EXPECT_EQ(Form1->Controls(), (std::vector<TControl*>{Form1->Panel1, Form1->imgview1}));
  EXPECT_EQ(Form1->Panel1->Controls(),
            (std::vector<TControl*>{Form1->Button3, Form1->SpeedButtonA, Form1->SpeedButtonB,
                                    Form1->ButtonSaveLayers}));

  // Bounds are Rect(left, top, right, bottom). For example, Button3 at Rect(16, 16, 169, 41) is
  // 153 by 25, which the QRect check below compares as x 16, y 16, width 153, height 25.
  struct Expect { TControl* control; TRect bounds; const char* caption; } table[] = {
      {Form1->Panel1, Rect(0, 0, 185, 711), ""},
      {Form1->Button3, Rect(16, 16, 169, 41), "Open Image"},
      {Form1->SpeedButtonA, Rect(16, 112, 169, 153), "Free Rotate A"},
      {Form1->SpeedButtonB, Rect(16, 208, 169, 249), "Free Rotate B"},
      {Form1->ButtonSaveLayers, Rect(16, 304, 169, 329), "Save Layers"},
      {Form1->imgview1, Rect(185, 0, 985, 711), ""},
  };
  for (const Expect& e : table) {
    EXPECT_EQ(e.control->BoundsRect(), e.bounds) << e.control->Name();
    EXPECT_EQ(e.control->Caption(), e.caption) << e.control->Name();
    EXPECT_EQ(e.control->Font.Name, "Tahoma") << e.control->Name();
    // The toolkit's widgets sit where the controls say.
    const QRect g = TControlHandle::Of(e.control)->widget->geometry();
    EXPECT_EQ(g, QRect(e.bounds.Left, e.bounds.Top, e.bounds.Width(), e.bounds.Height())) << e.control->Name();
  }
  EXPECT_EQ(Form1->Panel1->Align(), alLeft);
  EXPECT_EQ(Form1->imgview1->Align(), alClient);
  for (TSpeedButton* s : {Form1->SpeedButtonA, Form1->SpeedButtonB}) {
    // Both toggles start raised, and both may be up at once.
    EXPECT_EQ(s->GroupIndex(), -1);
    EXPECT_TRUE(s->AllowAllUp());
    EXPECT_FALSE(s->Down());
  }
  // Nothing to save in an empty window.
  EXPECT_FALSE(Form1->ButtonSaveLayers->Enabled());
  EXPECT_EQ(Form1->ButtonSaveLayers->TabOrder(), 1);
  EXPECT_EQ(Form1->imgview1->Background(), clBtnFace);
  EXPECT_TRUE(Form1->imgview1->LegacyBitmap());
  EXPECT_TRUE(Form1->imgview1->EnableInteractionHints);
}

TEST_F(MainWindowTest, FormCreateConfiguresTheViewOnce) {
  TQuorvexVect* view = Form1->imgview1;
  EXPECT_TRUE(view->IO()->Params().BMP_HandleTransparency);
  // These are the selection options set when the form is created. The set is compared as a whole,
  // so one extra or missing option fails.
  EXPECT_EQ(view->SelectionOptions(), (TQVSelectionOptions{qvsoAnimated, qvsoSizeable, qvsoMoveable,
                                                           qvsoCanScroll, qvsoSelectTranspLayers}));
  EXPECT_FALSE(view->LayersSync());
  // No mouse interaction is set until a rotate toggle is pressed.
  EXPECT_TRUE(view->MouseInteract().Empty());
}

TEST_F(MainWindowTest, ShownMaximisedWithAnEmptyViewInTheButtonFaceColour) {
  Form1->Show();
  QApplication::processEvents();
  // The size is read after showing, because the maximised client size depends on the screen; the
  // panel keeps its 185 width and the view fills the rest.
  const int clientWidth = Form1->ClientWidth(), clientHeight = Form1->ClientHeight();
  EXPECT_EQ(Form1->Panel1->BoundsRect(), Rect(0, 0, 185, clientHeight));
  EXPECT_EQ(Form1->imgview1->BoundsRect(), Rect(185, 0, clientWidth, clientHeight));
  QWidget* viewClient = TControlHandle::Of(Form1->imgview1)->Container();
  const QImage shot = viewClient->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // The test expects clBtnFace to paint as RGB 240, 240, 240.
  const QColor face(240, 240, 240);
  int other = 0;
  // Sampling every 7th pixel in each direction keeps the scan short; one sample off the face
  // colour fails the test.
  for (int y = 0; y < shot.height(); y += 7)
    for (int x = 0; x < shot.width(); x += 7) other += shot.pixelColor(x, y) != face;
  EXPECT_EQ(other, 0);
  const QImage panel = TControlHandle::Of(Form1->Panel1)->widget->grab().toImage();
  // The point (100, 400) lies below the last button, whose bottom is 329, so it samples bare
  // panel.
  EXPECT_EQ(panel.pixelColor(100, 400), face);
}

TEST_F(MainWindowTest, ResizingTheWindowResizesOnlyTheView) {
  // The panel is aligned left with a fixed width and the view fills the client, so only the view
  // follows the new size. At 500 by 300 that leaves the view 315 wide.
  Form1->SetBounds(0, 0, 1200, 900);
  EXPECT_EQ(Form1->Panel1->BoundsRect(), Rect(0, 0, 185, 900));
  EXPECT_EQ(Form1->Button3->BoundsRect(), Rect(16, 16, 169, 41));
  EXPECT_EQ(Form1->SpeedButtonB->BoundsRect(), Rect(16, 208, 169, 249));
  EXPECT_EQ(Form1->imgview1->BoundsRect(), Rect(185, 0, 1200, 900));
  Form1->SetBounds(0, 0, 500, 300);
  EXPECT_EQ(Form1->Panel1->Width(), 185);
  EXPECT_EQ(Form1->imgview1->BoundsRect(), Rect(185, 0, 500, 300));
}

TEST_F(MainWindowTest, TogglesAreExclusiveAndOnlyThePressedHandlerRuns) {
  std::string ran;
  for (TSpeedButton* s : {Form1->SpeedButtonA, Form1->SpeedButtonB}) {
    // Each OnClick is wrapped so the test records which handler ran, then calls the form's own
    // handler unchanged.
    const TNotifyEvent handler = s->OnClick;
    s->OnClick = [&ran, handler, s](TObject* sender) {
      ran += s == Form1->SpeedButtonA ? 'A' : 'B';
      handler(sender);
    };
  }
  Form1->Show();
  TQuorvexVect* view = Form1->imgview1;
  const TQVMouseInteract rotate{miRotateLayers};
  // Each step clicks one toggle, then states which toggles are down, whether the view is in
  // layer-rotate mode, and which handlers ran.
  struct Step { char click; bool aDown, bDown; bool rotating; const char* ran; } steps[] = {
      {'A', true, false, true, "A"},    // none -> A
      {'B', false, true, true, "B"},    // A -> B without A's handler
      {'A', true, false, true, "A"},    // B -> A
      {'A', false, false, false, "A"},  // clicking the down button raises it and runs its handler
  };
  for (const Step& step : steps) {
    ran.clear();
    Click(step.click == 'A' ? Form1->SpeedButtonA : Form1->SpeedButtonB);
    EXPECT_EQ(Form1->SpeedButtonA->Down(), step.aDown) << step.click;
    EXPECT_EQ(Form1->SpeedButtonB->Down(), step.bDown) << step.click;
    EXPECT_EQ(view->MouseInteract() == rotate, step.rotating) << step.click;
    EXPECT_EQ(ran, step.ran) << step.click;
    // The current layer stays 0 through every step.
    EXPECT_EQ(view->LayersCurrent(), 0);
  }
  // B's settings stay for the rest of the run, also in mode A.
  EXPECT_FALSE(view->AutoFixRotationBorders);
  EXPECT_TRUE(view->LayersRotationAntialias);
  EXPECT_TRUE(view->LayersRotationUseFilterOnPreview);
  EXPECT_FALSE(view->LayersRotationDelayFilterOnPreview);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, CancelledOpenReportsTheMissingLayersFileOfTheCurrentDirectory) {
  const fs::path before = fs::current_path();
  const qvtest::TTempDir temp;
  const fs::path dir = temp.Path();
  fs::current_path(dir);
  // The dialog returns an empty name, as if cancelled. The handler still goes on to a layers file
  // named ".lyr" in the current directory, so each click shows a box.
  QVSetOpenDialogFunc([](TQuorvexIO&, const TQVOpenDialogArgs&) { return std::string(); });
  Form1->Show();
  Click(Form1->Button3);
  Click(Form1->Button3);
  // The directory is put back before the ASSERT below, which could return early and leave it
  // changed.
  fs::current_path(before);
  // The loop went on: each click showed its box.
  ASSERT_EQ(boxes.size(), 2u);
  const std::string expected = "Cannot open file \"" + (dir / ".lyr").string() + "\". No such file or directory.";
  EXPECT_EQ(boxes[0].text, expected);
  // The expected caption is the test executable's name.
  EXPECT_EQ(boxes[0].caption, "app_tests");
  EXPECT_EQ(boxes[0].flags, MB_OK | MB_ICONERROR);
}

TEST_F(MainWindowTest, OpenedImageWithoutLayersFileIsShownUnfittedWithTheError) {
  const qvtest::TTempDir temp;
  const fs::path dir = temp.Path();
  const fs::path image = dir / "rgb24.bmp";
  qvtest::WritePictureBmp(image.string(), qvtest::TPictureKind::kRgb24);
  QVSetOpenDialogFunc([image](TQuorvexIO&, const TQVOpenDialogArgs&) { return image.string(); });
  Form1->Show();
  // Zoom is taken before the click, so an unchanged zoom afterwards shows that fitting was skipped
  // after the layers error.
  const double zoom = Form1->imgview1->Zoom();
  Click(Form1->Button3);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Cannot open file \"" + image.string() + ".lyr\". No such file or directory.");
  TQVBitmap* shown = Form1->imgview1->QVBitmap();
  // The kRgb24 test picture is 127 by 64, and PictureDifference returns an empty string when every
  // pixel matches it.
  EXPECT_EQ(shown->Width(), 127);
  EXPECT_EQ(shown->Height(), 64);
  EXPECT_EQ(qvtest::PictureDifference(*shown, qvtest::TPictureKind::kRgb24), "");
  // Fit never ran.
  EXPECT_EQ(Form1->imgview1->Zoom(), zoom);
}

}  // namespace
