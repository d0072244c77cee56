// Keeping the work in the real window: turning layers with the mouse, baking them, Ctrl+S, and
// the file loading back into exactly those layers; "Save Layers" enabled exactly while there
// are unsaved changes, whatever the view changed; saving under another name; the hourglass and
// the progress of a save.
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/app/saved_window.h"

namespace {

using namespace qvtest;

using TSaveLayersTest = TSavedWindowTest;

TEST_F(TSaveLayersTest, TurnBakeAndCtrlSSaveWhatALoadGivesBack) {
  ASSERT_TRUE(boxes.empty());
  ASSERT_EQ(view->LayersCount(), 3);
  EXPECT_EQ(Form1->Document().FileName(), layersFile);
  EXPECT_FALSE(SaveEnabled()) << "nothing changed yet";

  TurnWithTheMouse();
  const double angle = view->GetLayer(1)->Rotate();
  ASSERT_NE(angle, 0);
  EXPECT_EQ(view->GetLayer(2)->Rotate(), angle);
  EXPECT_TRUE(SaveEnabled()) << "a turn is a change";

  // Raising the toggle bakes: the turned bitmaps grow.
  Click(Form1->SpeedButtonA);
  EXPECT_EQ(view->GetLayer(1)->Rotate(), 0);
  EXPECT_GT(view->GetLayer(1)->Bitmap->Width(), 60);
  EXPECT_TRUE(SaveEnabled());

  const std::vector<uint8_t> before = ReadFileBytes(layersFile);
  Keys(Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(SaveEnabled()) << "saved: no unsaved changes";
  EXPECT_FALSE(ReadFileBytes(layersFile) == before);
  ExpectFileHoldsTheShownLayers(layersFile);

  // The angles themselves are kept too when a save comes before the bake.
  TurnWithTheMouse();
  Keys(Qt::Key_S, Qt::ControlModifier);
  EXPECT_NE(view->GetLayer(1)->Rotate(), 0);
  ExpectFileHoldsTheShownLayers(layersFile);

  // And the saved file opens as the window opened the first one.
  Click(Form1->SpeedButtonA);
  Keys(Qt::Key_S, Qt::ControlModifier);
  Form1->OpenFile(picture);
  EXPECT_TRUE(boxes.empty());
  ExpectFileHoldsTheShownLayers(layersFile);
}

TEST_F(TSaveLayersTest, TheButtonIsEnabledExactlyWhileThereAreUnsavedChanges) {
  struct Case {
    const char* what;
    std::function<void()> change;
    bool changes;
  } cases[] = {
      {"a click that selects a layer",
       [&] {
         Click(Form1->SpeedButtonA);
         SyncBoxes();
         Press(Centre(2));
         Release(Centre(2));
         Click(Form1->SpeedButtonA);
       },
       false},
      {"a layer moved with the mouse",
       [&] {
         Click(Form1->SpeedButtonA);
         SyncBoxes();
         Drag(Centre(1), Point(Centre(1).X + 40, Centre(1).Y + 8));
       },
       true},
      {"a layer resized by a grip",
       [&] {
         view->SetMouseInteract({miMoveLayers, miResizeLayers});
         view->SetLayersCurrentEx(1, false, true);
         SyncBoxes();
         const TPoint grip = Grip(1, qvBottomRight);
         Drag(grip, Point(grip.X + 30, grip.Y + 20));
       },
       true},
      {"the rotation centre dragged",
       [&] {
         Click(Form1->SpeedButtonA);
         view->SetLayersCurrentEx(1, false, true);
         SyncBoxes();
         const TPoint centre = Grip(1, qvRotationCenter);
         Drag(centre, Point(centre.X + 12, centre.Y));
       },
       true},
      // Baked, the background's settings read as stored again: only its pixels turned.
      {"\"Free Rotate B\" baking a half turn of the background",
       [&] {
         view->GetLayer(0)->SetRotate(180);
         Click(Form1->SpeedButtonB);
         EXPECT_EQ(view->GetLayer(0)->Rotate(), 0);
       },
       true},
      {"a layer added", [&] { view->LayersAdd(); }, true},
      {"a layer removed", [&] { view->LayersRemove(2); }, true},
      {"the order changed", [&] { view->LayersMove(1, TQVLayerStack::kLayerUp); }, true},
      {"the layers merged", [&] { view->LayersMergeAll(true); }, true},
  };
  for (const Case& c : cases) {
    // Each change starts from the file as it is on disk, both toggles up.
    for (TSpeedButton* toggle : {Form1->SpeedButtonA, Form1->SpeedButtonB})
      if (toggle->Down()) Click(toggle);
    view->SetMouseInteract({});
    answers = {IDNO};
    Form1->OpenFile(picture);
    ASSERT_FALSE(SaveEnabled()) << c.what;
    boxes.clear();
    c.change();
    EXPECT_EQ(SaveEnabled(), c.changes) << c.what;
    EXPECT_EQ(Form1->Document().Modified(), c.changes) << c.what;
    EXPECT_TRUE(boxes.empty()) << c.what;
  }

  // A setting written directly (a layer locked) is a change the document sees, and the
  // button follows as soon as the window looks.
  answers = {IDNO};
  Form1->OpenFile(picture);
  boxes.clear();
  view->GetLayer(1)->Locked = true;
  EXPECT_TRUE(Form1->Document().Modified());
  view->GetLayer(1)->Locked = false;
  EXPECT_FALSE(Form1->Document().Modified()) << "back as stored";

  // Without changes Ctrl+S writes nothing.
  struct stat st {};
  ASSERT_EQ(::stat(layersFile.c_str(), &st), 0);
  ASSERT_EQ(::chmod(layersFile.c_str(), 0640), 0);
  const std::vector<uint8_t> bytes = ReadFileBytes(layersFile);
  Keys(Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(ReadFileBytes(layersFile) == bytes);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(TSaveLayersTest, CtrlShiftSAsksForANameAndLaterSavesGoThere) {
  const std::string copy = dir + "/copy";
  std::vector<std::string> seen;
  SetFileDialogExecFunction([&](TQVFileDialog& dialog) {
    seen.push_back(dialog.Filter);
    EXPECT_TRUE(dialog.ForSave);
    dialog.SelectPath(copy);
    dialog.Accept();
  });
  view->LayersRemove(2);
  const std::vector<uint8_t> original = ReadFileBytes(layersFile);
  Keys(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(seen, std::vector<std::string>{"Layers files (*.lyr)|*.lyr"});
  EXPECT_TRUE(boxes.empty());
  // The extension is added to a name without one.
  const std::string saved = copy + ".lyr";
  EXPECT_EQ(Form1->Document().FileName(), saved);
  ExpectFileHoldsTheShownLayers(saved);
  EXPECT_TRUE(ReadFileBytes(layersFile) == original) << "the first file is left alone";
  EXPECT_FALSE(SaveEnabled());

  // Later saves go to the new name.
  view->LayersAdd();
  Click(Form1->ButtonSaveLayers);
  ExpectFileHoldsTheShownLayers(saved);
  EXPECT_TRUE(ReadFileBytes(layersFile) == original);
  EXPECT_EQ(seen.size(), 1u) << "no second question for the name";

  // Choosing a file that exists asks first; "No" keeps the dialog, which is then cancelled.
  SetFileDialogExecFunction([&](TQVFileDialog& dialog) {
    dialog.SelectPath(layersFile);
    dialog.Accept();
    EXPECT_TRUE(dialog.Visible()) << "not replaced without a yes";
    dialog.Cancel();
  });
  view->LayersAdd();
  answers = {IDNO};
  Keys(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "pic.ppm.lyr already exists.\nDo you want to replace it?");
  EXPECT_EQ(boxes[0].flags, MB_YESNO | MB_ICONWARNING);
  EXPECT_TRUE(ReadFileBytes(layersFile) == original);
  EXPECT_EQ(Form1->Document().FileName(), saved);
  EXPECT_TRUE(SaveEnabled()) << "cancelled: the changes are still unsaved";
}

TEST_F(TSaveLayersTest, ASaveShowsTheHourglassAndALargeStackItsProgress) {
  std::vector<int32_t> steps;
  bool fedBack = true;
  Form1->OnSaveProgress = [&](TObject*, int32_t percent) {
    steps.push_back(percent);
    TSaveFeedback* feedback = Form1->SaveFeedback();
    fedBack = fedBack && feedback != nullptr && ScreenCursor() == crHourGlass &&
              feedback->ProgressWindow() != nullptr && feedback->ProgressWindow()->Visible() &&
              feedback->ProgressBar()->Position() == percent;
  };
  // Every stack counts as large here.
  Form1->SaveProgressFromBytes = 0;
  view->LayersRemove(1);
  Keys(Qt::Key_S, Qt::ControlModifier);
  ASSERT_FALSE(steps.empty());
  EXPECT_TRUE(fedBack) << "the hourglass and the window show each step";
  EXPECT_EQ(steps.back(), 100);
  EXPECT_EQ(Form1->SaveFeedback(), nullptr) << "taken down";
  EXPECT_EQ(ScreenCursor(), crDefault);
  ExpectFileHoldsTheShownLayers(layersFile);

  // A stack below the mark: the hourglass alone.
  Form1->SaveProgressFromBytes = int64_t{1} << 40;
  bool windowShown = false, hourglass = true;
  Form1->OnSaveProgress = [&](TObject*, int32_t) {
    windowShown = windowShown || Form1->SaveFeedback()->ProgressWindow() != nullptr;
    hourglass = hourglass && ScreenCursor() == crHourGlass;
  };
  view->LayersAdd();
  Keys(Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(windowShown);
  EXPECT_TRUE(hourglass);
  EXPECT_EQ(ScreenCursor(), crDefault);
  Form1->OnSaveProgress = nullptr;
}

}  // namespace
