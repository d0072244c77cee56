// Opening a file from the desktop: named on the command line at start-up, or dropped on the
// window. Both take the road of "Open Image" after its dialog.
#include <gtest/gtest.h>
#include <unistd.h>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/main_form.h"
#include "app/program.h"
#include "io/quorvex_io.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/qt_handle.h"
#include "raster/bitmap.h"
#include "raster/stream.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/test_support.h"
#include "view/quorvex_vect.h"

namespace fs = std::filesystem;

namespace {

struct OpenFileTest : ::testing::Test {
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() /
          ("qv-open-file-" + std::string(info->name()) + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    previousBox =
        SetMessageBoxFunction([this](const std::string& text, const std::string&, uint32_t) {
          boxes.push_back(text);
          return IDOK;
        });
  }
  void TearDown() override {
    SetMessageBoxFunction(previousBox);
    delete Form1;
    Form1 = nullptr;
    fs::remove_all(dir);
  }

  // A picture of our own under a name of the test's choosing.
  fs::path CopyImage(const std::string& name,
                     qvtest::TPictureKind kind = qvtest::TPictureKind::kRgb24) {
    const fs::path target = dir / fs::u8path(name);
    qvtest::WritePictureBmp(target.string(), kind);
    return target;
  }

  // Two small layers saved as the layers file of `image`.
  static void SaveTwoLayers(const fs::path& image) {
    TQuorvexVect stored;
    stored.SetLegacyBitmap(false);
    ASSERT_TRUE(stored.QVBitmap()->Allocate(30, 20, qv24RGB));
    stored.LayersAdd(new TQVBitmap(8, 6, qv24RGB), false);
    stored.LayersSaveToFile(image.string() + ".lyr", -1);
  }

  // Runs the loop long enough for the window to come up and the queued work to run.
  static void Settle() {
    for (int i = 0; i < 40; ++i) {
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  static void Drop(const std::vector<fs::path>& files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const fs::path& f : files)
      urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f.string())));
    data.setUrls(urls);
    QWidget* window = TControlHandle::Of(Form1)->widget;
    QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    ASSERT_TRUE(enter.isAccepted()) << "the window refuses the drag";
    QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
  }

  fs::path dir;
  std::vector<std::string> boxes;
  TMessageBoxFunction previousBox;
};

TEST_F(OpenFileTest, StartUpWithAFileShowsItWithItsLayersFitted) {
  const fs::path image = CopyImage("photo with spaces.bmp");
  SaveTwoLayers(image);
  StartProgram(image.string());
  Form1->Show();
  // Nothing is read before the loop turns: the window comes first.
  EXPECT_EQ(Form1->imgview1->LayersCount(), 1);
  Settle();

  TQuorvexVect* view = Form1->imgview1;
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(view->IO()->Params().FileName, image.string());
  ASSERT_EQ(view->LayersCount(), 2);
  EXPECT_EQ(view->GetLayer(0)->Bitmap->Width(), 30);
  EXPECT_EQ(view->GetLayer(1)->Bitmap->Width(), 8);
  EXPECT_DOUBLE_EQ(view->Zoom(), view->GetFitValue());
  EXPECT_GT(view->Zoom(), 100);
}

TEST_F(OpenFileTest, StartUpWithoutALayersFileShowsTheImageAndReportsTheMissingFileOnce) {
  const fs::path image = CopyImage("ünïcødé.bmp");
  StartProgram(image.string());
  Form1->Show();
  Settle();

  EXPECT_EQ(Form1->imgview1->QVBitmap()->Width(), 127);
  EXPECT_EQ(Form1->imgview1->QVBitmap()->Height(), 64);
  EXPECT_EQ(qvtest::PictureDifference(*Form1->imgview1->QVBitmap(), qvtest::TPictureKind::kRgb24), "");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "Cannot open file \"" + image.string() + ".lyr\". No such file or directory.");
}

TEST_F(OpenFileTest, StartUpWithABadPathKeepsAnEmptyViewAndReportsOnce) {
  const fs::path notImage = dir / "notes.txt";
  std::ofstream(notImage) << "these are notes, not a picture\n";
  fs::create_directories(dir / "folder.jpg");
  struct Case {
    fs::path path;
    std::string message;
  } cases[] = {
      {dir / "missing.jpg",
       "Cannot open file \"" + (dir / "missing.jpg").string() + "\". No such file or directory."},
      {dir / "missing.xyz",
       "Cannot open file \"" + (dir / "missing.xyz").string() + "\". No such file or directory."},
      {dir / "folder.jpg",
       "Cannot open file \"" + (dir / "folder.jpg").string() + "\". Is a directory."},
      {notImage,
       "Cannot open \"" + notImage.string() + "\" as an image: unrecognised image format."},
  };
  for (const Case& c : cases) {
    boxes.clear();
    StartProgram(c.path.string());
    Form1->Show();
    TQuorvexVect* view = Form1->imgview1;
    const int32_t emptyWidth = view->QVBitmap()->Width(), emptyHeight = view->QVBitmap()->Height();
    Settle();
    ASSERT_EQ(boxes.size(), 1u) << c.path;
    EXPECT_EQ(boxes[0], c.message);
    EXPECT_EQ(view->LayersCount(), 1);
    // The empty view's working bitmap is untouched by the failure.
    EXPECT_EQ(view->QVBitmap()->Width(), emptyWidth) << c.path;
    EXPECT_EQ(view->QVBitmap()->Height(), emptyHeight) << c.path;
    delete Form1;
    Form1 = nullptr;
  }
}

TEST_F(OpenFileTest, ALayersFileOpensOnItsOwn) {
  const fs::path image = dir / "gone.bmp";
  SaveTwoLayers(image);
  StartProgram(image.string() + ".lyr");
  Form1->Show();
  Settle();

  EXPECT_TRUE(boxes.empty()) << boxes.front();
  ASSERT_EQ(Form1->imgview1->LayersCount(), 2);
  EXPECT_EQ(Form1->imgview1->GetLayer(0)->Bitmap->Width(), 30);
  EXPECT_DOUBLE_EQ(Form1->imgview1->Zoom(), Form1->imgview1->GetFitValue());
}

TEST_F(OpenFileTest, ADroppedFileOpensAndABadDropLeavesTheWindowWorking) {
  const fs::path first = CopyImage("first one.bmp", qvtest::TPictureKind::kPalette8);
  const fs::path second = CopyImage("second.bmp", qvtest::TPictureKind::kRgb24);
  SaveTwoLayers(first);
  Application->CreateForm(Form1);
  Form1->Show();

  // Of several files dropped at once, the first is opened.
  Drop({first, second});
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  ASSERT_EQ(Form1->imgview1->LayersCount(), 2);
  EXPECT_EQ(Form1->imgview1->GetLayer(0)->Bitmap->Width(), 30);

  // A file that vanished between the drag and the drop: one message, the view unchanged.
  const fs::path vanished = CopyImage("vanished.bmp");
  fs::remove(vanished);
  Drop({vanished});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Cannot open file \"" + vanished.string() + "\". No such file or directory.");
  ASSERT_EQ(Form1->imgview1->LayersCount(), 2);
  EXPECT_EQ(Form1->imgview1->GetLayer(0)->Bitmap->Width(), 30);

  // The window goes on working: the next drop opens (into the current layer, as the road
  // does after a layers file), then reports its missing layers file.
  boxes.clear();
  Drop({second});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "Cannot open file \"" + second.string() + ".lyr\". No such file or directory.");
  EXPECT_EQ(Form1->imgview1->IO()->Params().FileName, second.string());
}

TEST_F(OpenFileTest, TheWindowRefusesDragsWithoutFiles) {
  Application->CreateForm(Form1);
  Form1->Show();
  QMimeData text;
  text.setText("just words");
  QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(TControlHandle::Of(Form1)->widget, &enter);
  EXPECT_FALSE(enter.isAccepted());
}

}  // namespace
