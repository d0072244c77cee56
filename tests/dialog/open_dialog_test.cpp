// The open dialog driven as a user would (the file dialog's modal loop replaced by a
// script): preview of the selected file, the zoom list, the preview check box, the
// full-size window, and what ExecuteOpenDialog returns.
#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dialog/frame_strip.h"
#include "dialog/interface_words.h"
#include "dialog/open_dialog.h"
#include "dialog/open_dialog_texts.h"
#include "io/quorvex_io.h"
#include "io/registry.h"
#include "io/io_params.h"
#include "platform/core/colors.h"
#include "platform/forms.h"
#include "platform/qt_handle.h"
#include "platform/std_controls.h"
#include "raster/bitmap.h"
#include "raster/stream.h"
#include "tests/app/window_mouse.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/codec_writer.h"
#include "tests/support/gif_writer.h"
#include "tests/support/ico_writer.h"
#include "tests/support/test_support.h"
#include "tests/support/tiff_writer.h"
#include "view/quorvex_vect.h"

namespace fs = std::filesystem;

namespace {

// Fixture shared by the dialog tests: SetUp gives each test its own folder with two 127 x 64
// bitmaps, one 24-bit and one 8-bit palette, and TearDown undoes everything SetUp and the tests
// changed, so no test depends on the order tests run in.
struct OpenDialogTest : ::testing::Test {
  void SetUp() override {
    temp = std::make_unique<qvtest::TTempDir>();
    dir = temp->Path();
    rgb24 = qvtest::WritePictureBmp((dir / "rgb24.bmp").string(), qvtest::TPictureKind::kRgb24);
    pal8 = qvtest::WritePictureBmp((dir / "pal8.bmp").string(), qvtest::TPictureKind::kPalette8);
    savedLocale = QVUserLocale();
    // The captions are compared word for word, and numbers such as "1,000 bytes" depend on the
    // locale, so a fixed English locale is set: "," as separator, in groups of three digits.
    QVSetUserLocale({"en", ",", "\3"});
  }
  void TearDown() override {
    // Both hooks are set by free functions and outlive the dialog, so they are reset here;
    // otherwise a script or modal replacement from one test would run in the next test.
    SetFileDialogExecFunction(nullptr);
    SetShowModalFunction(nullptr);
    QVSetUserLocale(savedLocale);
    temp.reset();
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    return temp->Write(name, bytes);
  }
  // Runs the dialog with `script` standing in for the user.
  bool Run(TOpenQuorvexDialog& dialog, std::function<void(TQVFileDialog&)> script) {
    // Execute calls the installed script where the file dialog's modal loop would run; Run returns
    // Execute's result, which is true after the script accepts.
    SetFileDialogExecFunction(std::move(script));
    return dialog.Execute();
  }

  std::unique_ptr<qvtest::TTempDir> temp;
  fs::path dir;
  std::string rgb24, pal8;
  TQVUserLocale savedLocale;
};

// Collects the entries in order, so a whole list can be compared with one expectation.
std::vector<std::string> Items(TComboBox* box) {
  std::vector<std::string> items;
  for (int32_t i = 0; i < box->ItemCount(); ++i) items.push_back(box->ItemText(i));
  return items;
}

TEST_F(OpenDialogTest, SelectedFileIsPreviewedFittedWithItsThreeLines) {
  TOpenQuorvexDialog dialog(nullptr);
  const int64_t size = static_cast<int64_t>(fs::file_size(rgb24));
  bool ran = false;
  // `ran` shows that the script was really called; if it never ran, none of the expectations
  // inside it would be checked.
  EXPECT_TRUE(Run(dialog, [&](TQVFileDialog& w) {
    ran = true;
    // Before any selection: the zoom list is ready, "Fit" chosen, nothing previewed.
    EXPECT_EQ(Items(dialog.ZoomCombo()), (std::vector<std::string>{"Fit", "25%", "50%", "75%", "100%", "125%",
                                                                   "150%", "175%", "200%", "300%", "400%"}));
    // Index 0 is "Fit".
    EXPECT_EQ(dialog.ZoomCombo()->ItemIndex(), 0);
    EXPECT_FALSE(dialog.PreviewButton()->Enabled());
    EXPECT_TRUE(dialog.PreviewCheckBox()->Visible());
    EXPECT_EQ(dialog.PreviewCheckBox()->Caption(), "Preview");

    w.SelectPath(rgb24);
    EXPECT_EQ(dialog.PicLabel(1)->Caption(), "Windows Bitmap (BMP) ver.3");
    EXPECT_EQ(dialog.PicLabel(2)->Caption(), "127 x 64 pixels, 16M Colors");
    // Mem counts rows padded to 4 bytes: 127 x 3 = 381 bytes per row, padded to 384, and 384 x 64
    // = 24576 bytes, exactly 24 KB. File size is divided by 1024 with integer division.
    EXPECT_EQ(dialog.PicLabel(3)->Caption(), std::to_string(size / 1024) + " KB (File), 24 KB (Mem)");
    EXPECT_EQ(dialog.InfoLabel(1)->Caption(), "");
    EXPECT_EQ(dialog.InfoLabel(2)->Caption(), "");
    TQuorvexVect* view = dialog.PreviewView();
    EXPECT_EQ(view->QVBitmap()->Width(), 127);
    EXPECT_EQ(view->QVBitmap()->Height(), 64);
    EXPECT_TRUE(view->AutoFit());
    EXPECT_TRUE(dialog.PreviewButton()->Enabled());
    EXPECT_TRUE(dialog.ZoomCombo()->Enabled());
    EXPECT_FALSE(dialog.PlayButton()->Enabled());
    // A single-image file has one frame, so Play stays disabled.
    EXPECT_EQ(dialog.PreviewFrames(), 1);

    // An explicit zoom, then back to "Fit".
    dialog.ZoomCombo()->Select(8);
    // Index 8 of the list checked above is "200%"; picking it turns auto-fit off and sets that
    // exact zoom.
    EXPECT_FALSE(view->AutoFit());
    EXPECT_DOUBLE_EQ(view->Zoom(), 200);
    dialog.ZoomCombo()->Select(0);
    EXPECT_TRUE(view->AutoFit());
    // With "Fit" the zoom is worked out from the view's size, so the test only checks that it is
    // no longer 200.
    EXPECT_NE(view->Zoom(), 200);

    // Another file replaces the lines.
    w.SelectPath(pal8);
    EXPECT_EQ(dialog.PicLabel(2)->Caption(), "127 x 64 pixels, 256 Colors");
    w.Accept();
  }));
  EXPECT_TRUE(ran);
  // The last selection before Accept wins, so the result is pal8 and not rgb24.
  EXPECT_EQ(dialog.FileName, pal8);
  EXPECT_EQ(dialog.Files, std::vector<std::string>{pal8});
}

TEST_F(OpenDialogTest, JpegPreviewIsReadReducedAndReloadedLargerForAnExplicitZoom) {
  qvtest::TJpegSpec landscape;
  landscape.width = 1800;
  landscape.height = 1200;
  const std::string photo = Write("landscape.jpg", qvtest::EncodeJpeg(landscape));
  {
    // JPEG is a required reader: without it this test fails rather than skips.
    TQuorvexIO probe;
    // ASSERT stops the test here, so a broken reader shows up as its own failure rather than as
    // wrong sizes further on.
    ASSERT_TRUE(probe.LoadFromFile(photo, ioJPEG)) << "the JPEG reader fails: " << probe.LastError();
  }
  TOpenQuorvexDialog dialog(nullptr);
  Run(dialog, [&](TQVFileDialog& w) {
    w.SelectPath(photo);
    TQVBitmap* shown = dialog.PreviewView()->QVBitmap();
    // 1800 x 1200 read at a quarter: the largest reduction still covering the 233 x 217 view.
    EXPECT_EQ(shown->Width(), 450);
    EXPECT_EQ(shown->Height(), 300);
    // The bitmap was read reduced, so it is not the full-size picture.
    EXPECT_FALSE(dialog.PreviewIsFullSize());
    // The lines report the file's own size, not the reduced 450 x 300.
    EXPECT_EQ(dialog.PicLabel(2)->Caption(), "1800 x 1200 pixels, 16M Colors");
    dialog.ZoomCombo()->Select(8);  // 200%
    // An explicit zoom needs more pixels than the reduced read holds, so the file is read again at
    // a larger size; the test only checks that the width grows past 450.
    EXPECT_GT(dialog.PreviewView()->QVBitmap()->Width(), 450);
    EXPECT_DOUBLE_EQ(dialog.PreviewView()->Zoom(), 200);
    w.Cancel();
  });
}

TEST_F(OpenDialogTest, PathsThatCannotBePreviewedClearThePreviewAndKeepTheDialogUsable) {
  const fs::path junk = dir / "junk.bmp";
  // The file starts with "BM" and has a .bmp name, so the type looks right but reading it fails;
  // the empty lines then come from a failed read, not from a rejected extension.
  std::ofstream(junk, std::ios::binary) << "BM this is not a bitmap";
  TOpenQuorvexDialog dialog(nullptr);
  Run(dialog, [&](TQVFileDialog& w) {
    // `what` tags each failure with the kind of path being checked.
    auto expectCleared = [&](const char* what) {
      for (int n = 1; n <= 3; ++n) EXPECT_EQ(dialog.PicLabel(n)->Caption(), "") << what;
      EXPECT_FALSE(dialog.ZoomCombo()->Enabled()) << what;
      EXPECT_FALSE(dialog.PlayButton()->Enabled()) << what;
    };
    w.SelectPath(rgb24);
    // The preview must be filled first, so that clearing it can be seen.
    ASSERT_NE(dialog.PicLabel(1)->Caption(), "");
    w.SelectPath((dir / "gone.bmp").string());
    expectCleared("missing file");
    EXPECT_FALSE(dialog.PreviewButton()->Enabled());
    // The preview is filled again before each bad path, so each clearing is checked from a filled
    // state.
    w.SelectPath(rgb24);
    w.SelectPath(junk.string());
    expectCleared("unreadable file");
    // A folder is selected as a path.
    w.SelectPath(dir.string());
    expectCleared("folder");
    // Still usable.
    w.SelectPath(rgb24);
    EXPECT_EQ(dialog.PicLabel(2)->Caption(), "127 x 64 pixels, 16M Colors");
    w.Cancel();
  });
  // A cancelled dialog returns no files.
  EXPECT_TRUE(dialog.Files.empty());
}

TEST_F(OpenDialogTest, PreviewCheckBoxOffShowsTheHeaderOnly) {
  TOpenQuorvexDialog dialog(nullptr);
  Run(dialog, [&](TQVFileDialog& w) {
    w.SelectPath(rgb24);
    dialog.PreviewCheckBox()->Click();
    ASSERT_FALSE(dialog.PreviewCheckBox()->Checked());
    EXPECT_EQ(dialog.PicLabel(1)->Caption(), "");
    EXPECT_FALSE(dialog.PreviewButton()->Enabled());
    EXPECT_FALSE(dialog.ZoomCombo()->Enabled());
    // With the preview off the view is reset: zoom 100 and a bitmap at most one pixel wide.
    EXPECT_DOUBLE_EQ(dialog.PreviewView()->Zoom(), 100);
    EXPECT_LE(dialog.PreviewView()->QVBitmap()->Width(), 1);

    // A new selection fills the lines from the file's header; the view stays blank.
    w.SelectPath(pal8);
    EXPECT_EQ(dialog.PicLabel(1)->Caption(), "Windows Bitmap (BMP) ver.3");
    EXPECT_EQ(dialog.PicLabel(2)->Caption(), "127 x 64 pixels, 256 Colors");
    EXPECT_LE(dialog.PreviewView()->QVBitmap()->Width(), 1);

    // Checked again: the selection is previewed again.
    dialog.PreviewCheckBox()->Click();
    // Checking the box again previews the current selection (pal8, 127 wide) without a new
    // selection.
    EXPECT_EQ(dialog.PreviewView()->QVBitmap()->Width(), 127);
    w.Cancel();
  });
}

TEST_F(OpenDialogTest, FullSizePreviewWindow) {
  TOpenQuorvexDialog dialog(nullptr);
  std::vector<std::string> seen;
  // The hook runs where the preview window's modal loop would run, and records the window's name
  // and caption so the test can check that it opened once and for which file.
  SetShowModalFunction([&](TForm& form) {
    seen.push_back(form.Name() + "|" + form.Caption());
    // The window holds only the view.
    ASSERT_EQ(form.Controls().size(), 1u);
    auto* view = dynamic_cast<TQuorvexVect*>(form.Controls()[0]);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->QVBitmap()->Width(), 127);
    EXPECT_EQ(view->QVBitmap()->Height(), 64);
    EXPECT_TRUE(view->MouseInteract().Contains(miZoom));
    EXPECT_TRUE(view->MouseInteract().Contains(miScroll));
    // 127 pixels wide: the image's width; 64 high: at least 100.
    EXPECT_EQ(form.ClientWidth(), 127);
    EXPECT_EQ(form.ClientHeight(), 100);
    // Escape closes it.
    QWidget* window = TControlHandle::Of(&form)->widget;
    ASSERT_TRUE(window->isVisible());
    // The key is sent while the window is shown, so it goes through the window's own key handling.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
  });
  Run(dialog, [&](TQVFileDialog& w) {
    w.SelectPath(rgb24);
    dialog.PreviewButton()->Click();
    w.Cancel();
  });
  // Opened exactly once, with the file's path as its caption.
  EXPECT_EQ(seen, std::vector<std::string>{"PreviewForm|" + rgb24});
}

// A picture larger than the preview window: dragging it with the mouse scrolls it, as the hand
// cursor of the press promises.
TEST_F(OpenDialogTest, DraggingInTheFullSizePreviewWindowScrollsThePicture) {
  // TDragger makes the protected mouse helpers public so the lambda below can call them.
  struct TDragger : TWindowMouse {
    using TWindowMouse::mouseTarget;
    using TWindowMouse::Move;
    using TWindowMouse::Press;
    using TWindowMouse::Release;
  } mouse;
  const std::string big =
      qvtest::WritePictureBmp((dir / "big.bmp").string(), qvtest::TPictureKind::kRgb24, 3000, 2400);
  TOpenQuorvexDialog dialog(nullptr);
  bool shown = false;
  SetShowModalFunction([&](TForm& form) {
    shown = true;
    auto* view = dynamic_cast<TQuorvexVect*>(form.Controls()[0]);
    ASSERT_NE(view, nullptr);
    mouse.mouseTarget = view;
    // Scrolling starts at the origin, so the expected offsets are absolute.
    view->SetViewXY(0, 0);
    mouse.Press(Point(100, 100));
    EXPECT_EQ(view->CurrentCursor(), 1782) << "the hand";
    mouse.Move(Point(70, 60));
    mouse.Move(Point(40, 20));
    // The press was at (100, 100) and the last move at (40, 20), a drag of (-60, -80), so the view
    // scrolls by (60, 80). The move to (70, 60) in between must not add to that total.
    EXPECT_EQ(view->ViewX(), 60);
    EXPECT_EQ(view->ViewY(), 80);
    mouse.Release(Point(40, 20));
    // After the release the cursor is no longer the hand, and releasing at the last point does not
    // scroll further.
    EXPECT_NE(view->CurrentCursor(), 1782);
    EXPECT_EQ(view->ViewX(), 60);
    // Closes the window so the modal hook returns.
    QTest::keyClick(TControlHandle::Of(&form)->widget, Qt::Key_Escape);
  });
  Run(dialog, [&](TQVFileDialog& w) {
    w.SelectPath(big);
    dialog.PreviewButton()->Click();
    w.Cancel();
  });
  EXPECT_TRUE(shown);
}

TEST_F(OpenDialogTest, FilterIndexFollowsTheInitialNameAndTheDefaultType) {
  QVInitFileFormats();
  struct Case {
    std::string fileName;
    TIOFileType filterDefault;
    int32_t filterIndex;
    int32_t expected;
  };
  const std::string bmpEntryPrefix = "Windows Bitmap (";
  int32_t bmpIndex = 0;
  {
    // Finds BMP's entry in the default list as a 1-based index, which is how the dialog counts
    // filter entries.
    const auto pairs = SplitDialogFilter(QVBuildOpenFilter(-1, qvsfImagesAndVideos, ""));
    for (size_t i = 0; i < pairs.size(); ++i)
      if (pairs[i].first.rfind(bmpEntryPrefix, 0) == 0) bmpIndex = static_cast<int32_t>(i + 1);
  }
  // Entries 1 to 3 are the common list, All Files and JPEG, so BMP's entry must come after them;
  // otherwise the cases could not tell BMP's entry from those fixed ones.
  ASSERT_GT(bmpIndex, 3);
  const Case cases[] = {
      {"", -1, 0, 1},               // 0 becomes 1
      {"", -1, 2, 2},               // as given
      {"", ioBMP, 0, bmpIndex},     // the default type's entry
      {rgb24, -1, 2, 1},            // the first entry holding the extension
      {rgb24, ioBMP, 0, bmpIndex},  // the name has the default type
      {rgb24, ioPNG, 0, 1},         // it has not: the extension decides
  };
  // Each case uses a fresh dialog, so nothing carries over between cases.
  for (const Case& c : cases) {
    TOpenQuorvexDialog dialog(nullptr);
    dialog.FileName = c.fileName;
    dialog.FilterDefault = c.filterDefault;
    dialog.FilterIndex = c.filterIndex;
    // A script that never ran leaves -1, which matches no expected index.
    int32_t seen = -1;
    Run(dialog, [&](TQVFileDialog& w) {
      // Reads the index as Execute prepared it for the file dialog, before any selection.
      seen = w.FilterIndex;
      w.Cancel();
    });
    EXPECT_EQ(seen, c.expected) << c.fileName << " " << c.filterDefault << " " << c.filterIndex;
  }
}

TEST_F(OpenDialogTest, ChangingTheFileTypeTellsTheOwnerAndSetsTheDefaultExtension) {
  TOpenQuorvexDialog dialog(nullptr);
  std::vector<int32_t> changes;
  // The handler reads dialog.FilterIndex, so each recorded value shows the index already updated
  // when the notice comes.
  dialog.OnTypeChange = [&](TObject*) { changes.push_back(dialog.FilterIndex); };
  std::string defaultExt;
  Run(dialog, [&](TQVFileDialog& w) {
    // Entries 1 to 3 are the common list, All Files and JPEG, so 3 is JPEG.
    w.SelectFilter(3);  // JPEG
    defaultExt = w.DefaultExt;
    w.SelectFilter(3);  // unchanged: no notification
    w.SelectFilter(2);  // all files: "*.*" gives no extension
    w.Cancel();
  });
  // Only real changes are notified: 3 and then 2; picking 3 a second time adds nothing.
  EXPECT_EQ(changes, (std::vector<int32_t>{3, 2}));
  // Read right after JPEG was picked: its first pattern "*.jpg" gives "jpg".
  EXPECT_EQ(defaultExt, "jpg");
}

TEST_F(OpenDialogTest, PlacesBarAndListModeReachTheWindow) {
  for (const bool places : {true, false}) {
    TOpenQuorvexDialog dialog(nullptr);
    dialog.ShowPlacesBar = places;
    dialog.FileListViewMode = places ? qvlvList : qvlvDetails;
    Run(dialog, [&](TQVFileDialog& w) {
      // While the script runs, the file dialog window is the active modal widget.
      auto* window = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(window, nullptr);
      // The side bar is found by its object name inside the file dialog.
      QWidget* sidebar = window->findChild<QWidget*>("sidebar");
      ASSERT_NE(sidebar, nullptr);
      EXPECT_EQ(sidebar->isVisible(), places);
      EXPECT_EQ(window->viewMode(), places ? QFileDialog::List : QFileDialog::Detail);
      w.Cancel();
    });
  }
}

// ---------------------------------------------------------------------------
// The strip of the multi-image view inside a dialog's picture pane.
TQVFrameStrip* FindStrip(TWinControl* control) {
  // Depth first: a direct child strip is returned before any nested one, only TWinControl children
  // are searched into, and nullptr means there is no strip anywhere below.
  for (TControl* child : control->Controls()) {
    if (auto* strip = dynamic_cast<TQVFrameStrip*>(child)) return strip;
    if (auto* win = dynamic_cast<TWinControl*>(child))
      if (TQVFrameStrip* found = FindStrip(win)) return found;
  }
  return nullptr;
}

TEST_F(OpenDialogTest, ExecuteOpenDialogReturnsTheFullNameOrEmptyAndTheSelectedFrame) {
  TQuorvexIO io;
  struct Case {
    const char* name;
    std::function<void(TQVFileDialog&)> script;
    std::string result;
    int32_t imageIndex;
  };
  const std::string typed = (dir / "typed-not-there.png").string();
  const Case cases[] = {
      {"ok", [&](TQVFileDialog& w) { w.SelectPath(rgb24); w.Accept(); }, rgb24, 0},
      {"cancel", [&](TQVFileDialog& w) { w.SelectPath(rgb24); w.Cancel(); }, "", 7},
      {"closed by the user", [&](TQVFileDialog&) {}, "", 7},
      // The dialog does not demand an existing file.
      {"typed name", [&](TQVFileDialog& w) { w.SelectPath(typed); w.Accept(); }, typed, 0},
  };
  for (const Case& c : cases) {
    // The index is set to 7 before each case, so the results show who wrote it: an accepted
    // single-image file sets 0, while a cancel or a script that just returns leaves 7.
    io.Params().SetImageIndex(7);
    SetFileDialogExecFunction(c.script);
    const std::string result =
        QVExecuteOpenQuorvexDialog(io, dir.string(), "", false, 0, "", "", "", -1, -1);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(io.Params().ImageIndex(), c.imageIndex) << c.name;
  }
}

TEST_F(OpenDialogTest, CanCloseRefusalKeepsTheDialogOpen) {
  TOpenQuorvexDialog dialog(nullptr);
  int asked = 0;
  // The first request is refused (1 > 1 is false) and the second is allowed (2 > 1), so the first
  // Accept must leave the dialog open.
  dialog.OnCanClose = [&](TObject*, bool& canClose) { canClose = ++asked > 1; };
  bool stillOpen = false;
  EXPECT_TRUE(Run(dialog, [&](TQVFileDialog& w) {
    w.SelectPath(rgb24);
    w.Accept();
    // Read between the two Accepts, so it shows the state after the refusal.
    stillOpen = w.Visible();
    w.Accept();
  }));
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(dialog.FileName, rgb24);
}

// ---------------------------------------------------------------------------
// A multi-frame format of the test's own, registered as a plug-in under the video type:
// "QVMF", the frame count, then nothing; frame i is (4 + i) x 2 pixels of grey i x 40.
struct MultiFrameFormat {
  // Registered under the AVI type, so it takes part in the dialog's multi-frame handling; the
  // destructor removes it again at the end of each test that uses it.
  MultiFrameFormat() {
    TQVFileFormatInfo row;
    row.FileType = ioAVI;
    row.FullName = "Test frames";
    row.Extensions = "AVI";
    row.InternalFormat = false;
    // Only the 4 magic bytes are checked here; the frame count is checked by the read.
    row.TryFunction = [](TStream& stream, TIOFileType) {
      char magic[4] = {};
      return stream.Read(magic, 4) == 4 && std::string(magic, 4) == "QVMF";
    };
    row.ReadFunction = [](TStream& stream, TQVBitmap& bitmap, TIOParams& params, TProgressRec& progress, bool preview) {
      uint8_t header[5] = {};
      if (stream.Read(header, 5) != 5 || std::string(reinterpret_cast<char*>(header), 4) != "QVMF") {
        progress.Fail("not a test clip");
        return;
      }
      // The fifth byte is the frame count; the wanted frame comes from the I/O parameters.
      const int32_t count = header[4], index = params.ImageIndex();
      // An index outside the file fails the read the same way a wrong header does.
      if (index < 0 || index >= count) {
        progress.Fail("not a test clip");
        return;
      }
      params.SetImageCount(count);
      // Frame i is 4 + i pixels wide: in a 3-frame clip frame 0 is 4 wide and frame 2 is 6 wide,
      // which is how the tests tell frames apart.
      params.Width = params.OriginalWidth = 4 + index;
      params.Height = params.OriginalHeight = 2;
      params.SamplesPerPixel = 3;
      params.BitsPerSample = 8;
      // A preview read sets only the parameters and allocates no bitmap.
      if (preview) return;
      bitmap.Allocate(4 + index, 2, qv24RGB);
      // The grey is index x 40, so frame 2 is filled with 80.
      bitmap.Fill(static_cast<double>(RGBColor(uint8_t(index * 40), uint8_t(index * 40), uint8_t(index * 40))));
    };
    QVFileFormatAdd(row);
  }
  ~MultiFrameFormat() { QVFileFormatRemove(ioAVI); }
};

TEST_F(OpenDialogTest, MultiFrameFileGoesToTheStripAndThePickedFrameIsLoaded) {
  QVInitFileFormats();
  MultiFrameFormat format;
  const fs::path clip = dir / "clip.avi";
  // "QVMF" followed by the byte 3: a clip of three frames.
  std::ofstream(clip, std::ios::binary) << "QVMF" << char(3);

  TQuorvexIO io;
  io.Params().SetImageIndex(0);
  int shown = 0;
  SetShowModalFunction([&](TForm& form) {
    ++shown;
    auto* view = dynamic_cast<TQuorvexVect*>(form.Controls().at(0));
    ASSERT_NE(view, nullptr);
    // Frame 2 is picked in the strip before the preview button is clicked, so the window shows
    // that frame, 6 wide.
    EXPECT_EQ(view->QVBitmap()->Width(), 6);  // the selected frame
  });
  SetFileDialogExecFunction([&](TQVFileDialog& w) {
    w.SelectPath(clip.string());
    TQVFrameStrip* strip = FindStrip(w.SidePane());
    ASSERT_NE(strip, nullptr);
    auto* panel = strip->Parent();
    TLabel* size = nullptr;
    TSpeedButton *preview = nullptr, *play = nullptr;
    TQuorvexVect* view = nullptr;
    // The lines, buttons and view are found by name among the strip's siblings.
    for (TControl* c : panel->Controls()) {
      if (c->Name() == "PicLabel2") size = dynamic_cast<TLabel*>(c);
      if (c->Name() == "PreviewButton") preview = dynamic_cast<TSpeedButton*>(c);
      if (c->Name() == "PlayButton") play = dynamic_cast<TSpeedButton*>(c);
      if (c->Name() == "QuorvexView") view = dynamic_cast<TQuorvexVect*>(c);
    }
    ASSERT_TRUE(size && preview && play && view);
    EXPECT_TRUE(strip->Visible());
    // For a multi-frame file the strip is shown and the single-image view is hidden.
    EXPECT_FALSE(view->Visible());
    EXPECT_EQ(strip->FrameCount(), 3);
    EXPECT_EQ(strip->SelectedFrame(), 0);
    // Frame 0 is 4 wide, and the line adds the frame count.
    EXPECT_EQ(size->Caption(), "4 x 2 pixels, 3 frames, 16M Colors");
    EXPECT_TRUE(play->Enabled());
    EXPECT_TRUE(preview->Enabled());

    // Picking a frame shows its parameters.
    strip->SetSelectedFrame(2);
    EXPECT_EQ(size->Caption(), "6 x 2 pixels, 3 frames, 16M Colors");
    ASSERT_NE(strip->Frame(2), nullptr);
    EXPECT_EQ(strip->Frame(2)->Width(), 6);

    // Playing: one frame fills the view, the preview button waits.
    play->Click();
    EXPECT_TRUE(strip->Playing());
    EXPECT_FALSE(preview->Enabled());
    // While playing, each thumbnail takes the strip's width less 4 with no border; stopping brings
    // back 175-pixel thumbnails.
    EXPECT_EQ(strip->ThumbWidth, strip->Width() - 4);
    EXPECT_EQ(strip->ThumbBorder, 0);
    play->Click();
    EXPECT_FALSE(strip->Playing());
    EXPECT_TRUE(preview->Enabled());
    EXPECT_EQ(strip->ThumbWidth, 175);
    // Frame 2 is picked again after stopping, so the preview and the accepted result use it.
    strip->SetSelectedFrame(2);
    preview->Click();
    w.Accept();
  });
  EXPECT_EQ(QVExecuteOpenQuorvexDialog(io, "", "", false, 0, "", "", "", -1, -1), clip.string());
  // The frame picked in the strip is written to the caller's parameters.
  EXPECT_EQ(io.Params().ImageIndex(), 2);
  EXPECT_EQ(shown, 1);
  // The window's load then reads that frame.
  TQVBitmap target;
  io.SetAttachedQVBitmap(&target);
  // The load uses ImageIndex 2, so it reads the 6-pixel-wide frame.
  ASSERT_TRUE(io.LoadFromFile(clip.string(), true));
  EXPECT_EQ(target.Width(), 6);
}

// Five frames over a 10 x 8 screen that show every disposal: kept (1), restored to the
// background (2) and restored to what was there before (3), with a transparent index.
std::vector<uint8_t> AnimatedGif() {
  // Each frame is 5 x 4 placed at (i, i % 3); the last one ends at column 4 + 5 = 9 and row 2 + 4
  // = 6, inside the 10 x 8 screen.
  qvtest::TGifFile gif;
  gif.width = 10;
  gif.height = 8;
  // 18 bytes give 6 colours of 3 bytes each; the frame indices below are taken modulo 6, so they
  // always fall inside the table.
  gif.globalTable = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 255, 255, 255};
  const int disposals[] = {1, 3, 2, 1, 0};
  for (int i = 0; i < 5; ++i) {
    qvtest::TGifFrame f;
    f.left = i;
    f.top = i % 3;
    f.width = 5;
    f.height = 4;
    for (int k = 0; k < f.width * f.height; ++k) f.indices.push_back(static_cast<uint8_t>((i + k) % 6));
    f.control = true;
    f.delay = 10;
    f.disposal = disposals[i];
    // Frames 1 and 3 use index 0 as transparent.
    f.transparent = i % 2 == 1;
    f.transparentIndex = 0;
    gif.frames.push_back(f);
  }
  return gif.Build();
}

// Pixels and alpha of a bitmap, row after row.
std::vector<uint32_t> Argb(TQVBitmap& b) {
  // Packs alpha, red, green and blue into one value per pixel. A bitmap with no alpha channel
  // counts as alpha 255, so it compares equal to one that is fully opaque.
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) {
      const TRGB c = b.Pixels(x, y);
      const uint32_t a = b.HasAlphaChannel() ? b.AlphaChannel()->Pixels_qv8(x, y) : 255;
      out.push_back(a << 24 | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b);
    }
  return out;
}

TEST_F(OpenDialogTest, AnimatedGifFillsTheStripWithItsComposedFrames) {
  QVInitFileFormats();
  const std::string anim = Write("anim.gif", AnimatedGif());
  TQuorvexIO io;
  SetFileDialogExecFunction([&](TQVFileDialog& w) {
    w.SelectPath(anim);
    TQVFrameStrip* strip = FindStrip(w.SidePane());
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->Visible());
    ASSERT_EQ(strip->FrameCount(), 5);
    // Each thumbnail is the frame as the window would show it.
    for (int32_t i = 0; i < strip->FrameCount(); ++i) {
      TQVBitmap alone;
      TQuorvexIO reader;
      reader.SetAttachedQVBitmap(&alone);
      reader.Params().SetImageIndex(i);
      ASSERT_TRUE(reader.LoadFromFile(anim, ioGIF));
      TQVBitmap* frame = strip->Frame(i);
      ASSERT_NE(frame, nullptr) << "frame " << i;
      EXPECT_EQ(Argb(*frame), Argb(alone)) << "frame " << i;
    }
    strip->SetSelectedFrame(3);
    w.Accept();
  });
  EXPECT_EQ(QVExecuteOpenQuorvexDialog(io, "", "", false, 0, "", "", "", -1, -1), anim);
  // The accepted result is the GIF, and the frame picked in the strip goes back as its image
  // index.
  EXPECT_EQ(io.Params().ImageIndex(), 3);
}

TEST_F(OpenDialogTest, WithoutShowAllFramesAMultiFrameFileIsPreviewedAsOneImage) {
  QVInitFileFormats();
  MultiFrameFormat format;
  const fs::path clip = dir / "clip.avi";
  std::ofstream(clip, std::ios::binary) << "QVMF" << char(2);
  TOpenQuorvexDialog dialog(nullptr);
  dialog.ShowAllFrames = false;
  Run(dialog, [&](TQVFileDialog& w) {
    w.SelectPath(clip.string());
    EXPECT_FALSE(dialog.MultiView()->Visible());
    // With the option off, only the first frame is read, 4 wide, into the single view.
    EXPECT_EQ(dialog.PreviewView()->QVBitmap()->Width(), 4);
    EXPECT_EQ(dialog.PicLabel(1)->Caption(), "Test frames (AVI)");
    EXPECT_EQ(dialog.PicLabel(2)->Caption(), "4 x 2 pixels, 2 frames, 16M Colors");
    w.Cancel();
  });
}

TEST(FrameStrip, FramesAreReadOnDemandOnceAndSelectionIsClamped) {
  TForm host;
  TQVFrameStrip strip(&host);
  strip.SetBounds(0, 0, 400, 200);
  std::vector<int32_t> reads;
  // Records each read; frame 1 always fails, and the others get a bitmap 10 + index wide.
  strip.SetFrames(3, [&](int32_t index, TQVBitmap& frame) {
    reads.push_back(index);
    return index != 1 && frame.Allocate(10 + index, 10, qv24RGB);
  });
  // SetFrames reads nothing; frames are read only when asked for.
  EXPECT_TRUE(reads.empty());
  ASSERT_NE(strip.Frame(2), nullptr);
  EXPECT_EQ(strip.Frame(2)->Width(), 12);
  EXPECT_EQ(strip.Frame(1), nullptr);  // unreadable frame: nothing, no error
  EXPECT_EQ(strip.Frame(1), nullptr);
  EXPECT_EQ(strip.Frame(3), nullptr);
  EXPECT_EQ(strip.Frame(-1), nullptr);
  // Frame 1 was read once even though it was asked for twice, so a failure is remembered;
  // out-of-range indices 3 and -1 never reach the callback.
  EXPECT_EQ(reads, (std::vector<int32_t>{2, 1}));

  int selections = 0;
  strip.OnSelectFrame = [&](TObject*) { ++selections; };
  // 9 is clamped to the last frame, 2, and -4 to 0; each call fires OnSelectFrame once, which
  // makes two calls.
  strip.SetSelectedFrame(9);
  EXPECT_EQ(strip.SelectedFrame(), 2);
  strip.SetSelectedFrame(-4);
  EXPECT_EQ(strip.SelectedFrame(), 0);
  EXPECT_EQ(selections, 2);
  // Cells are 175 + 2 x 4 pixels wide.
  EXPECT_EQ(strip.FrameAt(0, 10), 0);
  EXPECT_EQ(strip.FrameAt(183, 10), 1);
  EXPECT_EQ(strip.FrameAt(399, 10), 2);
  EXPECT_EQ(strip.FrameAt(10, -1), -1);
  strip.Clear();
  EXPECT_EQ(strip.FrameCount(), 0);
  EXPECT_EQ(strip.Frame(0), nullptr);
}

}  // namespace

namespace {

// An icon of five images: 16 x 16 true colour, 24 x 24 and 32 x 32 palette, 48 x 48 with
// alpha, and a 256 x 256 PNG image.
std::vector<uint8_t> FiveImageIcon() {
  // Paletted images get 1 << bits entries (16 and 256) of value i x 0x010203, and pixels (x + y)
  // modulo the palette size; the others store x + y times 0x102030. The 32-bit image has alpha 200
  // and every AND mask is all zero.
  std::vector<qvtest::TIconEntrySpec> entries;
  for (const auto& [size, bits] : {std::pair{16, 24}, {24, 4}, {32, 8}, {48, 32}}) {
    qvtest::TIconImageSpec image;
    image.width = image.height = size;
    image.bits = bits;
    if (bits <= 8)
      for (uint32_t i = 0; i < (1u << bits); ++i) image.palette.push_back(i * 0x010203u);
    image.px.assign(size, std::vector<uint32_t>(size));
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        image.px[y][x] = bits <= 8 ? static_cast<uint32_t>(x + y) % (1u << bits) : 0x102030u * (x + y);
    if (bits == 32) image.alpha.assign(size, std::vector<int>(size, 200));
    image.andMask.assign(size, std::vector<int>(size, 0));
    entries.push_back({image});
  }
  qvtest::TPngSpec png;
  png.width = png.height = 256;
  // PNG colour type 6 is RGBA; channel 3, the alpha, is 255 everywhere.
  png.colorType = 6;
  png.sample = [](int x, int y, int c) { return c == 3 ? 255 : (x * (c + 1) + y) & 0xFF; };
  qvtest::TIconEntrySpec pngEntry;
  pngEntry.image.png = qvtest::EncodePng(png);
  pngEntry.image.width = pngEntry.image.height = 256;
  pngEntry.field2 = 32;
  entries.push_back(pngEntry);
  return qvtest::BuildIconFile(1, entries);
}

// An icon holds several images; the strip shows every one, a PNG image among them, and the
// lines say what the file is as they do for any other file.
TEST_F(OpenDialogTest, AnIconShowsOneFramePerImage) {
  QVInitFileFormats();
  const std::string icon = Write("five.ico", FiveImageIcon());
  TQuorvexIO io;
  // The modal hook is replaced with one that does nothing, so no window stays open while the test
  // runs.
  SetShowModalFunction([](TForm&) {});
  SetFileDialogExecFunction([&](TQVFileDialog& w) {
    w.SelectPath(icon);
    TQVFrameStrip* strip = FindStrip(w.SidePane());
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->Visible());
    ASSERT_EQ(strip->FrameCount(), 5);
    std::vector<int32_t> widths;
    for (int32_t i = 0; i < strip->FrameCount(); ++i) {
      ASSERT_NE(strip->Frame(i), nullptr) << i;
      widths.push_back(strip->Frame(i)->Width());
    }
    // The strip keeps the file's order, the PNG image last.
    EXPECT_EQ(widths, (std::vector<int32_t>{16, 24, 32, 48, 256}));
    strip->SetSelectedFrame(3);
    w.Accept();
  });
  EXPECT_EQ(QVExecuteOpenQuorvexDialog(io, "", "", false, 0, "", "", "", -1, -1), icon);
  EXPECT_EQ(io.Params().ImageIndex(), 3);
}

TEST_F(OpenDialogTest, AnIconsLinesSayItsFormatSizeAndImageCount) {
  QVInitFileFormats();
  const std::string icon = Write("five.ico", FiveImageIcon());
  const int64_t size = static_cast<int64_t>(fs::file_size(icon));
  TOpenQuorvexDialog dialog(nullptr);
  Run(dialog, [&](TQVFileDialog& w) {
    w.SelectPath(icon);
    ASSERT_TRUE(dialog.MultiView()->Visible());
    EXPECT_EQ(dialog.PicLabel(1)->Caption(), "Windows Icon (ICO)");
    EXPECT_EQ(dialog.PicLabel(2)->Caption(), "16 x 16 pixels, 5 frames, 16M Colors");
    // Mem is for the first image: 16 x 3 = 48 bytes per row, already a multiple of 4, times 16
    // rows gives 768.
    EXPECT_EQ(dialog.PicLabel(3)->Caption(), QVByteSizeText(size) + " (File), 768 bytes (Mem)");
    // Another image picked in the strip: the lines follow it.
    FindStrip(w.SidePane())->SetSelectedFrame(2);
    // Image 2 is the 32 x 32 8-bit one, so it counts 256 colours.
    EXPECT_EQ(dialog.PicLabel(2)->Caption(), "32 x 32 pixels, 5 frames, 256 Colors");
    // With the preview switched off, a new selection still says what the file is.
    dialog.PreviewCheckBox()->Click();
    ASSERT_FALSE(dialog.PreviewCheckBox()->Checked());
    w.SelectPath(rgb24);
    // Selecting another file and then the icon again makes the lines come from a fresh selection
    // made with the preview off.
    w.SelectPath(icon);
    EXPECT_EQ(dialog.PicLabel(1)->Caption(), "Windows Icon (ICO)");
    // With the preview off the line is built from the header only: the first image's size with no
    // frame count.
    EXPECT_EQ(dialog.PicLabel(2)->Caption(), "16 x 16 pixels, 16M Colors");
    w.Cancel();
  });
}

// A multi-page TIFF goes to the frame strip, one thumbnail per page, each read on demand.
TEST_F(OpenDialogTest, MultiPageTiffGoesToTheFrameStrip) {
  QVInitFileFormats();
  // Three 16 x 16 grey pages, each a ramp of its own.
  tifftest::TFile tiff;
  for (int page = 0; page < 3; ++page) {
    tifftest::Bytes rows;
    // Values wrap in uint8_t: on row 15 the first pixel is 240 on page 0 and (240 + 160) mod 256 =
    // 144 on page 2.
    for (int i = 0; i < 256; ++i) rows.push_back(static_cast<uint8_t>(i + 80 * page));
    tiff.pages.push_back(tifftest::Page(16, 16, 1, 8, 1, 1, {rows}));
  }
  const std::string pages = Write("pages.tif", tiff.Build());
  TOpenQuorvexDialog dialog(nullptr);
  Run(dialog, [&](TQVFileDialog& w) {
    w.SelectPath(pages);
    EXPECT_TRUE(dialog.MultiView()->Visible());
    TQVFrameStrip* strip = FindStrip(w.SidePane());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->FrameCount(), 3);
    for (int32_t page = 0; page < 3; ++page) {
      ASSERT_NE(strip->Frame(page), nullptr) << "page " << page;
      EXPECT_EQ(strip->Frame(page)->Width(), 16);
    }
    // The pages are different pictures.
    const auto* first = static_cast<const uint8_t*>(strip->Frame(0)->Scanline(15));
    const auto* last = static_cast<const uint8_t*>(strip->Frame(2)->Scanline(15));
    EXPECT_NE(first[0], last[0]);
    // The line is printed on failure so the whole text can be seen.
    EXPECT_NE(dialog.PicLabel(2)->Caption().find("3 frames"), std::string::npos) << dialog.PicLabel(2)->Caption();
    w.Cancel();
  });
}

}  // namespace
