// "Open Image" with a layers file beside the image that is not what it should be: a damaged
// one is reported in the error box and changes nothing, the window goes on working; one
// without the layers magic is ignored.
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "dialog/open_dialog.h"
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

class DamagedLayersFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qv-app-damaged-layers-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    previousBox_ = SetMessageBoxFunction([this](const std::string& text, const std::string&, uint32_t) {
      boxes_.push_back(text);
      return IDOK;
    });
    QVInstallOpenQuorvexDialog();
    Application->CreateForm(Form1);
    Form1->Show();
  }
  void TearDown() override {
    SetFileDialogExecFunction(nullptr);
    SetMessageBoxFunction(previousBox_);
    delete Form1;
    Form1 = nullptr;
    fs::remove_all(dir_);
  }
  // An image of our own in the folder, with `layers` as its layers file.
  fs::path Image(const std::string& name, const std::vector<uint8_t>& layers) {
    const fs::path image = dir_ / name;
    qvtest::WritePictureBmp(image.string(), qvtest::TPictureKind::kRgb24);
    std::ofstream(image.string() + ".lyr", std::ios::binary)
        .write(reinterpret_cast<const char*>(layers.data()), static_cast<std::streamsize>(layers.size()));
    return image;
  }
  // Clicks "Open Image" and picks the file in the dialog.
  void Open(const fs::path& image) {
    SetFileDialogExecFunction([image](TQVFileDialog& w) {
      w.SelectPath(image.string());
      w.Accept();
    });
    QTest::mouseClick(TControlHandle::Of(Form1->Button3)->widget, Qt::LeftButton);
  }
  static std::vector<uint8_t> GoodStack() {
    TQuorvexVect stored;
    stored.SetLegacyBitmap(false);
    stored.QVBitmap()->Allocate(30, 20, qv24RGB);
    stored.LayersAdd(new TQVBitmap(8, 6, qv24RGB), false);
    const fs::path path = fs::temp_directory_path() / ("qv-good-stack-" + std::to_string(::getpid()) + ".lyr");
    stored.LayersSaveToFile(path.string(), -1);
    std::vector<uint8_t> bytes = qvtest::ReadFileBytes(path.string());
    fs::remove(path);
    return bytes;
  }

  fs::path dir_;
  std::vector<std::string> boxes_;
  TMessageBoxFunction previousBox_;
};

TEST_F(DamagedLayersFile, IsReportedAndChangesNothing) {
  std::vector<uint8_t> cut = GoodStack();
  cut.resize(cut.size() - 40);
  Open(Image("cut.bmp", cut));
  TQuorvexVect* view = Form1->imgview1;
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].rfind("The layers file is damaged (", 0), 0u) << boxes_[0];
  EXPECT_EQ(view->LayersCount(), 1) << "the image just opened stays, alone";
  EXPECT_EQ(view->QVBitmap()->Width(), 127);
  EXPECT_EQ(view->Zoom(), 100) << "not fitted: the error left the handler";

  // The window goes on: the next image with a sound layers file loads and is fitted.
  Open(Image("good.bmp", GoodStack()));
  EXPECT_EQ(boxes_.size(), 1u);
  ASSERT_EQ(view->LayersCount(), 2);
  EXPECT_EQ(view->GetLayer(0)->Bitmap->Width(), 30);
  EXPECT_DOUBLE_EQ(view->Zoom(), view->GetFitValue());
}

TEST_F(DamagedLayersFile, WithoutTheMagicItIsIgnored) {
  std::vector<uint8_t> other = GoodStack();
  other[0] = 'X';
  Open(Image("other.bmp", other));
  TQuorvexVect* view = Form1->imgview1;
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(view->LayersCount(), 1);
  EXPECT_EQ(view->QVBitmap()->Width(), 127);
  EXPECT_DOUBLE_EQ(view->Zoom(), view->GetFitValue()) << "the handler went on to fit the image";
}

}  // namespace
