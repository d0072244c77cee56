// "Open Image" through the real open dialog, its modal loop replaced by a script.
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "dialog/open_dialog.h"
#include "io/quorvex_io.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/file_dialog.h"
#include "platform/qt_handle.h"
#include "raster/bitmap.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/test_support.h"
#include "view/quorvex_vect.h"

namespace fs = std::filesystem;

namespace {

// The dialog hook records the first filter entry, the filter index and the title, then picks the
// BMP and accepts. The test checks that this file and frame 0 were loaded, and that the only
// message box reports the missing ".lyr" file beside it.
TEST(OpenImageDialog, ChosenFileIsLoadedIntoTheViewThenItsLayersFileIsAskedFor) {
  const qvtest::TTempDir temp;
  const fs::path dir = temp.Path();
  const fs::path image = dir / "pal8.bmp";
  qvtest::WritePictureBmp(image.string(), qvtest::TPictureKind::kPalette8);

  std::vector<std::string> boxes;
  // Message boxes are recorded instead of shown, each answered with IDOK. The previous function is
  // restored after the click.
  TMessageBoxFunction previousBox = SetMessageBoxFunction([&](const std::string& text, const std::string&, uint32_t) {
    boxes.push_back(text);
    return IDOK;
  });
  // Other tests may have replaced the dialog; the linked one is put back.
  QVInstallOpenQuorvexDialog();
  std::string firstFilter, title;
  int32_t filterIndex = 0;
  SetFileDialogExecFunction([&](TQVFileDialog& w) {
    // Filter is a '|'-separated string, and the text before the first '|' is the first entry's
    // description. With no '|', find returns npos and substr takes the whole string.
    firstFilter = w.Filter.substr(0, w.Filter.find('|'));
    filterIndex = w.FilterIndex;
    title = w.Title;
    w.SelectPath(image.string());
    w.Accept();
  });
  Application->CreateForm(Form1);
  Form1->Show();
  // Index 3 is set before the click, so the later check for 0 proves the index came from the
  // dialog's pick and not from a leftover value.
  Form1->imgview1->IO()->Params().SetImageIndex(3);
  // As the user clicks: an exception leaving the handler reaches the default handler.
  QTest::mouseClick(TControlHandle::Of(Form1->Button3)->widget, Qt::LeftButton);
  // The hooks are reset before any check runs. The ASSERT_EQ below returns early on failure, so
  // resetting them later could be skipped.
  SetFileDialogExecFunction(nullptr);
  SetMessageBoxFunction(previousBox);

  EXPECT_EQ(firstFilter, "All Common Graphic Files");
  EXPECT_EQ(filterIndex, 1);
  EXPECT_EQ(title, "");
  // The frame picked in the preview (none: 0) is the one loaded.
  EXPECT_EQ(Form1->imgview1->IO()->Params().ImageIndex(), 0);
  EXPECT_EQ(Form1->imgview1->IO()->Params().FileName, image.string());
  EXPECT_EQ(Form1->imgview1->QVBitmap()->Width(), 127);
  EXPECT_EQ(Form1->imgview1->QVBitmap()->Height(), 64);
  EXPECT_EQ(qvtest::PictureDifference(*Form1->imgview1->QVBitmap(), qvtest::TPictureKind::kPalette8), "");
  // This guards the access to boxes[0] on the next line.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Cannot open file \"" + image.string() + ".lyr\". No such file or directory.");
  delete Form1;
  // The global pointer is cleared after the delete, so no later code reaches the deleted form.
  Form1 = nullptr;
}

// The layers file holds a 30 x 20 background with an 8 x 6 layer above it. Opening the RGB image
// must end with exactly those two layers, no message box, and the zoom set by Fit.
TEST(OpenImageDialog, WithItsLayersFileTheStoredLayersReplaceTheImageAndTheViewIsFitted) {
  const qvtest::TTempDir temp;
  const fs::path dir = temp.Path();
  const fs::path image = dir / "rgb24.bmp";
  qvtest::WritePictureBmp(image.string(), qvtest::TPictureKind::kRgb24);
  {
    // A stack of two small layers saved beside the image.
    TQuorvexVect stored;
    stored.SetLegacyBitmap(false);
    ASSERT_TRUE(stored.QVBitmap()->Allocate(30, 20, qv24RGB));
    auto* top = new TQVBitmap(8, 6, qv24RGB);
    stored.LayersAdd(top, false);
    // The name is the image path plus ".lyr", the name the open path looks for beside the chosen
    // picture.
    stored.LayersSaveToFile(image.string() + ".lyr", -1);
  }

  std::vector<std::string> boxes;
  TMessageBoxFunction previousBox = SetMessageBoxFunction([&](const std::string& text, const std::string&, uint32_t) {
    boxes.push_back(text);
    return IDOK;
  });
  QVInstallOpenQuorvexDialog();
  SetFileDialogExecFunction([&](TQVFileDialog& w) {
    w.SelectPath(image.string());
    w.Accept();
  });
  Application->CreateForm(Form1);
  Form1->Show();
  QTest::mouseClick(TControlHandle::Of(Form1->Button3)->widget, Qt::LeftButton);
  SetFileDialogExecFunction(nullptr);
  SetMessageBoxFunction(previousBox);

  TQuorvexVect* view = Form1->imgview1;
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(view->LayersCount(), 2);
  EXPECT_EQ(view->GetLayer(0)->Bitmap->Width(), 30);
  EXPECT_EQ(view->GetLayer(1)->Bitmap->Width(), 8);
  // Fitted, the small image enlarged.
  EXPECT_GT(view->Zoom(), 100);
  // Equality with GetFitValue shows that Fit ran after the layers were loaded.
  EXPECT_DOUBLE_EQ(view->Zoom(), view->GetFitValue());
  delete Form1;
  Form1 = nullptr;
}

}  // namespace
