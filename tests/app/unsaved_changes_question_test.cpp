// The question before unsaved changes are lost: closing the window or opening another picture
// asks "Save changes to NAME?"; Save saves first, Don't Save goes on, Cancel leaves everything
// as it was. Without changes nothing is asked.
#include <string>
#include <vector>

#include "tests/app/saved_window.h"

namespace {

using namespace qvtest;

struct TUnsavedChangesTest : TSavedWindowTest {
  bool WindowShown() const { return TControlHandle::Of(Form1)->widget->isVisible(); }
  // Layer 2 removed: a change the file does not hold.
  void Change() {
    view->LayersRemove(2);
    ASSERT_TRUE(SaveEnabled());
  }
  void ExpectTheQuestion(const std::string& what) {
    ASSERT_EQ(boxes.size(), 1u) << what;
    EXPECT_EQ(boxes[0].text, "Save changes to pic.ppm.lyr?") << what;
    EXPECT_EQ(boxes[0].caption, Application->Title()) << what;
    EXPECT_EQ(boxes[0].flags, MB_SAVEDONTSAVECANCEL | MB_ICONWARNING) << what;
    boxes.clear();
  }
};

TEST_F(TUnsavedChangesTest, CancelAtTheCloseQuestionKeepsTheWindowAndItsLayers) {
  const std::vector<uint8_t> stored = ReadFileBytes(layersFile);
  Change();
  answers = {IDCANCEL};
  Form1->Close();
  ExpectTheQuestion("close, Cancel");
  EXPECT_TRUE(WindowShown());
  EXPECT_EQ(view->LayersCount(), 2);
  EXPECT_TRUE(SaveEnabled()) << "still unsaved";
  EXPECT_TRUE(ReadFileBytes(layersFile) == stored);

  // Save: written, then closed.
  answers = {IDYES};
  Form1->Close();
  ExpectTheQuestion("close, Save");
  EXPECT_FALSE(WindowShown());
  ExpectFileHoldsTheShownLayers(layersFile);
}

TEST_F(TUnsavedChangesTest, DontSaveClosesAndLeavesTheFileAndNoChangesAskNothing) {
  const std::vector<uint8_t> stored = ReadFileBytes(layersFile);
  Change();
  answers = {IDNO};
  Form1->Close();
  ExpectTheQuestion("close, Don't Save");
  EXPECT_FALSE(WindowShown());
  EXPECT_TRUE(ReadFileBytes(layersFile) == stored);

  // Unchanged layers close without a word.
  Form1->Show();
  answers = {IDNO};
  Form1->OpenFile(picture);
  boxes.clear();
  Form1->Close();
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(WindowShown());
}

TEST_F(TUnsavedChangesTest, OpeningAnotherPictureAsksFirst) {
  int dialogs = 0;
  const std::string other = dir + "/other.ppm";
  WritePicture(other, 50, 40);
  QVSetOpenDialogFunc([&](TQuorvexIO&, const TQVOpenDialogArgs&) {
    ++dialogs;
    return other;
  });
  const std::vector<uint8_t> stored = ReadFileBytes(layersFile);
  Change();

  // Cancel: no dialog, nothing opened, the changes kept.
  answers = {IDCANCEL};
  Click(Form1->Button3);
  ExpectTheQuestion("\"Open Image\", Cancel");
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(view->LayersCount(), 2);
  EXPECT_TRUE(SaveEnabled());
  // Dropped files ask the same.
  answers = {IDCANCEL};
  Form1->OpenFile(other);
  ExpectTheQuestion("a dropped file, Cancel");
  EXPECT_EQ(view->LayersCount(), 2);

  // Save: the layers are written, then the dialog's picture opens (its layers file is
  // missing, which is said as before).
  answers = {IDYES};
  Click(Form1->Button3);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Save changes to pic.ppm.lyr?");
  EXPECT_NE(boxes[1].text.find("other.ppm.lyr"), std::string::npos) << boxes[1].text;
  EXPECT_EQ(dialogs, 1);
  TQVLayerStack saved;
  ASSERT_TRUE(saved.LayersLoadFromFile(layersFile));
  EXPECT_EQ(saved.LayersCount(), 2);
  EXPECT_EQ(Form1->Document().FileName(), other + ".lyr");
  EXPECT_FALSE(SaveEnabled()) << "the new picture is unchanged";
  EXPECT_FALSE(ReadFileBytes(layersFile) == stored);
}

TEST_F(TUnsavedChangesTest, ASaveThatFailsAtTheQuestionStopsTheRoad) {
  Change();
  // The layers file's folder went away: the save cannot be made.
  std::filesystem::rename(dir, dir + ".moved");
  answers = {IDYES};
  Form1->Close();
  std::filesystem::rename(dir + ".moved", dir);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, QVFileCreateErrorMessage(layersFile, ENOENT) + ".");
  EXPECT_TRUE(WindowShown()) << "nothing lost: the window stays";
  EXPECT_TRUE(SaveEnabled());
  EXPECT_EQ(view->LayersCount(), 2);
}

}  // namespace
