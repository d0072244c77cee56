// Opening a picture with its layers file while the window stays alive: a reduced picture
// first, the reads on the cores, and in the end exactly the state the one-after-the-other
// road ("Open Image": the picture, its layers file, Fit) leaves. Another file opened, or the
// window closed, while a file loads cancels that load and leaves nothing of it.
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/main_form.h"
#include "app/open_road.h"
#include "io/quorvex_io.h"
#include "platform/application.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/qt_handle.h"
#include "platform/std_controls.h"
#include "raster/bitmap.h"
#include "raster/settings.h"
#include "raster/storage.h"
#include "raster/storage_prefault.h"
#include "tests/raster/raster_test_util.h"
#include "tests/support/gif_writer.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/test_support.h"
#include "tests/app/saved_window.h"
#include "view/quorvex_vect.h"

namespace {

// FNV-1a over the pixel bytes of every row (and the alpha channel's).
uint64_t PixelHash(TQVBitmap& b) {
  uint64_t h = 1469598103934665603ull;
  auto rows = [&h](TQVBitmap& bitmap) {
    const int64_t bytes = (static_cast<int64_t>(bitmap.Width()) * bitmap.BitCount() + 7) / 8;
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
      const auto* row = static_cast<const uint8_t*>(bitmap.Scanline(y));
      for (int64_t i = 0; i < bytes; ++i) h = (h ^ row[i]) * 1099511628211ull;
    }
  };
  rows(b);
  if (b.HasAlphaChannel()) rows(*b.AlphaChannel());
  return h;
}

// Everything the road leaves that a user or a later road can see: the layers with their
// pixels, the I/O parameters, the reason of a failure, the zoom and the scroll position.
std::string Snapshot(TQuorvexVect& view) {
  TIOParams& p = view.IO()->Params();
  std::string s = "file=" + p.FileName + " type=" + std::to_string(p.FileType) +
                  " size=" + std::to_string(p.Width) + "x" + std::to_string(p.Height) +
                  " original=" + std::to_string(p.OriginalWidth) + "x" + std::to_string(p.OriginalHeight) +
                  " bits=" + std::to_string(p.BitsPerSample) + "/" + std::to_string(p.SamplesPerPixel) +
                  " dpi=" + std::to_string(p.DpiX()) + "," + std::to_string(p.DpiY()) +
                  " frame=" + std::to_string(p.ImageIndex()) + "/" + std::to_string(p.ImageCount()) +
                  " jpegScale=" + std::to_string(p.JPEG_Scale) + "/" + std::to_string(p.JPEG_Scale_Used) +
                  " warnings=" + std::to_string(p.JPEG_WarningTot) +
                  " orientation=" + std::to_string(p.EXIF_Orientation) +
                  " gif=" + std::to_string(p.GIF_XPos) + "," + std::to_string(p.GIF_YPos) +
                  " error=" + view.IO()->LastError() + " aborting=" + std::to_string(view.IO()->Aborting()) +
                  "\nzoom=" + std::to_string(view.Zoom()) + " at " + std::to_string(view.ViewX()) + "," +
                  std::to_string(view.ViewY()) + " current=" + std::to_string(view.LayersCurrent()) + "\n";
  for (int32_t i = 0; i < view.LayersCount(); ++i) {
    TQVLayer& layer = *view.GetLayer(i);
    TQVBitmap& b = *layer.Bitmap;
    s += "layer " + std::to_string(i) + ": " + std::to_string(b.Width()) + "x" + std::to_string(b.Height()) +
         " format=" + std::to_string(b.PixelFormat()) + " pixels=" + std::to_string(PixelHash(b)) + " " +
         qvtest::Describe(layer) + "\n";
  }
  return s;
}

class OpenRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = temp.Path();
    previousBox = SetMessageBoxFunction([this](const std::string& text, const std::string&, uint32_t) {
      boxes.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    CloseWindow();
    // No road, ended, cancelled or closed, leaves the page-faulting helper held.
    EXPECT_FALSE(QVPrefaultHeld());
    SetMessageBoxFunction(previousBox);
    QVSetOpenDialogFunc(nullptr);
  }
  void NewWindow() {
    CloseWindow();
    Application->CreateForm(Form1);
    Form1->Show();
    view = Form1->imgview1;
    // The window takes its final size (maximised) once the loop turns; both roads start
    // from there.
    for (int i = 0; i < 20; ++i) {
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  void CloseWindow() {
    if (Form1 != nullptr) Form1->OnOpenStep = nullptr;
    delete Form1;
    Form1 = nullptr;
    view = nullptr;
  }

  // The dialog answers `name`, with `frame` picked in its frame strip.
  static void Answer(const std::string& name, int32_t frame) {
    QVSetOpenDialogFunc([name, frame](TQuorvexIO& io, const TQVOpenDialogArgs&) {
      io.Params().SetImageIndex(frame);
      return name;
    });
  }
  // "Open Image" as the user clicks it; what leaves the handler reaches the default handler.
  void ClickOpen(const std::string& name, int32_t frame = 0) {
    Answer(name, frame);
    QTest::mouseClick(TControlHandle::Of(Form1->Button3)->widget, Qt::LeftButton);
  }
  // The road as the window took it before its reads ran on the cores: each step after the
  // other on the window's thread.
  void SequentialOpen(const std::string& name, int32_t frame = 0) {
    Answer(name, frame);
    TQuorvexIO& io = *view->IO();
    const std::string chosen = io.ExecuteOpenDialog("", "", false, 0, "", "", "", -1, -1);
    try {
      io.LoadFromFile(chosen, true);
      view->LayersLoadFromFile(io.Params().FileName + ".lyr");
      view->Fit(true);
    } catch (const std::exception& e) {
      boxes.push_back(e.what());
    }
  }
  // Opens with the road in a new window, then sequentially in another: both end alike,
  // with the same messages.
  void ExpectSameEnd(const std::string& name, int32_t frame, const std::string& label,
                     void (*prepare)(TQuorvexVect&) = nullptr) {
    NewWindow();
    if (prepare) prepare(*view);
    SequentialOpen(name, frame);
    const std::string expected = Snapshot(*view);
    const std::vector<std::string> expectedBoxes = boxes;
    boxes.clear();
    NewWindow();
    if (prepare) prepare(*view);
    ClickOpen(name, frame);
    EXPECT_EQ(Snapshot(*view), expected) << label;
    ASSERT_EQ(boxes.size(), expectedBoxes.size()) << label;
    // The default handler ends a message with a full stop.
    for (size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(boxes[i].rfind(expectedBoxes[i], 0), 0u) << label;
    EXPECT_FALSE(Form1->Opening());
    EXPECT_EQ(view->LoadingPicture(), nullptr);
    boxes.clear();
  }

  // Layers files of our own: a stack of three layers, and the same cut short in its last
  // layer's pixels.
  void WriteLayers(const std::string& picture) { qvtest::WriteStoredLayers(picture + ".lyr"); }
  void WriteDamagedLayers(const std::string& picture) {
    WriteLayers(picture);
    std::vector<uint8_t> bytes = qvtest::ReadFileBytes(picture + ".lyr");
    bytes.resize(bytes.size() - 40);
    std::ofstream(picture + ".lyr", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::string Jpeg(const std::string& name, int w, int h, int orientation = 0) {
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(qvtest::WriteJpeg(path, w, h, orientation));
    return path;
  }
  // Three frames of 20 x 10 in a 40 x 30 canvas, each at its own place and colour.
  std::string Gif(const std::string& name) {
    qvtest::TGifFile gif;
    gif.width = 40;
    gif.height = 30;
    gif.globalTable = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    for (int k = 0; k < 3; ++k) {
      qvtest::TGifFrame f;
      f.left = 5 * k;
      f.top = 4 * k;
      f.width = 20;
      f.height = 10;
      f.indices.assign(200, static_cast<uint8_t>(k + 1));
      f.control = true;
      f.disposal = 1;
      gif.frames.push_back(f);
    }
    const std::vector<uint8_t> bytes = gif.Build();
    return temp.Write(name, bytes);
  }

  qvtest::TTempDir temp;
  std::string dir;
  std::vector<std::string> boxes;
  TMessageBoxFunction previousBox;
  TQuorvexVect* view = nullptr;
};

TEST_F(OpenRoad, EndsAsTheSequentialRoadWithAndWithoutLayersFiles) {
  // Large enough for a reduced first read in the view.
  const std::string big = Jpeg("big.jpg", 2600, 2400);
  const std::string bigWithLayers = Jpeg("layered.jpg", 2600, 2400);
  WriteLayers(bigWithLayers);
  const std::string bigDamaged = Jpeg("damaged.jpg", 2600, 2400);
  WriteDamagedLayers(bigDamaged);
  const std::string small = Jpeg("small.jpg", 40, 30);
  WriteLayers(small);
  const std::string upright = Jpeg("upright.jpg", 2600, 2400, 6);
  WriteLayers(upright);
  const std::string gif = Gif("frames.gif");
  const std::string gifWithLayers = Gif("layered frames.gif");
  WriteLayers(gifWithLayers);
  const std::string notPicture = temp.Write("notes.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'g'});
  const std::string noMagic = Jpeg("no magic.jpg", 2600, 2400);
  temp.Write("no magic.jpg.lyr", {'n', 'o', 't', ' ', 'l', 'a', 'y', 'e', 'r', 's'});
  struct Case {
    std::string name;
    int32_t frame;
    const char* label;
  } cases[] = {
      {big, 0, "a large JPEG without a layers file"},
      {bigWithLayers, 0, "a large JPEG whose layers file replaces it"},
      {bigDamaged, 0, "a large JPEG with a damaged layers file"},
      {noMagic, 0, "a large JPEG with a file that is no layers file"},
      {small, 0, "a small JPEG with its layers file"},
      {gif, 2, "the third frame of a GIF without a layers file"},
      {gifWithLayers, 1, "the second frame of a GIF with its layers file"},
      {notPicture, 0, "a file that is no picture"},
      {dir + "/missing.jpg", 0, "a file that is not there"},
      {"", 0, "the dialog cancelled"},
  };
  for (const Case& c : cases) ExpectSameEnd(c.name, c.frame, c.label);
  // A picture turned upright as it is read: its reduced read cannot stand in for the whole.
  ExpectSameEnd(upright, 0, "an upright JPEG with its layers file", [](TQuorvexVect& v) {
    v.IO()->Params().JPEG_EnableAdjustOrientation = true;
  });
}

TEST_F(OpenRoad, AfterAnEarlierLayersFileThePictureGoesIntoTheCurrentLayerAsBefore) {
  const std::string first = Jpeg("first.jpg", 300, 200);
  WriteLayers(first);
  const std::string second = Jpeg("second.jpg", 2600, 2400);
  NewWindow();
  SequentialOpen(first);
  SequentialOpen(second);
  const std::string expected = Snapshot(*view);
  NewWindow();
  ClickOpen(first);
  ClickOpen(second);
  EXPECT_EQ(Snapshot(*view), expected);
}

TEST_F(OpenRoad, ShowsAReducedPictureFirstAndReadsTheWholeOnlyWhenItIsKept) {
  const std::string bare = Jpeg("bare.jpg", 2600, 2400);
  const std::string layered = Jpeg("layered.jpg", 2600, 2400);
  WriteLayers(layered);
  for (const bool withLayers : {false, true}) {
    NewWindow();
    int32_t firstWidth = 0, steps = 0;
    bool waited = true, readWhole = false;
    Form1->OnOpenStep = [&](TOpenRoad& road) {
      ++steps;
      // The hourglass shows and the rotation toggles wait while the road runs.
      waited = waited && ScreenCursor() == crHourGlass && !Form1->SpeedButtonA->Enabled() &&
               !Form1->SpeedButtonB->Enabled();
      firstWidth = road.FirstShownWidth();
      if (view->LoadingPicture() != nullptr) {
        // Shown fitted: the picture's shape, filling the view one way.
        const TRect place = view->LoadingPictureRect();
        EXPECT_NEAR(place.Width() * 2400.0 / 2600, place.Height(), 2);
        EXPECT_TRUE(place.Width() == view->GetClientWidth() || place.Height() == view->GetClientHeight());
      }
      readWhole = road.ReadWholePicture();
    };
    ClickOpen(withLayers ? layered : bare);
    EXPECT_GT(steps, 0);
    EXPECT_TRUE(waited);
    EXPECT_GT(firstWidth, 0);
    EXPECT_LT(firstWidth, 2600) << "the first picture is reduced (layers file: " << withLayers << ")";
    // The whole decode runs only where its pixels are kept.
    EXPECT_EQ(readWhole, !withLayers);
    EXPECT_EQ(view->LoadingPicture(), nullptr);
    EXPECT_TRUE(Form1->SpeedButtonA->Enabled());
    EXPECT_TRUE(Form1->SpeedButtonB->Enabled());
    EXPECT_NE(ScreenCursor(), crHourGlass);
    EXPECT_EQ(view->GetLayer(0)->Bitmap->Width(), withLayers ? 200 : 2600);
  }
}

TEST_F(OpenRoad, OpeningAnotherFileMeanwhileLeavesOnlyThatFile) {
  const std::string first = Jpeg("first.jpg", 2600, 2400);
  WriteLayers(first);
  const std::string second = Jpeg("second.jpg", 320, 240);
  NewWindow();
  SequentialOpen(second);
  const std::string expected = Snapshot(*view);
  const std::vector<std::string> expectedBoxes = boxes;
  boxes.clear();

  NewWindow();
  bool reopened = false;
  Form1->OnOpenStep = [&](TOpenRoad& road) {
    // Once the first file's reduced picture shows, the second is opened from the desktop
    // (the missing layers file of the second raises once it is in place).
    if (reopened || road.Plan().pictureName != first || road.FirstShownWidth() == 0) return;
    reopened = true;
    try {
      Form1->OpenFile(second);
    } catch (const std::exception& e) {
      boxes.push_back(e.what());
    }
  };
  ClickOpen(first);
  EXPECT_TRUE(reopened);
  EXPECT_EQ(Snapshot(*view), expected);
  EXPECT_EQ(boxes, expectedBoxes);
  EXPECT_FALSE(Form1->Opening());
  EXPECT_EQ(view->LoadingPicture(), nullptr);
}

TEST_F(OpenRoad, ClosingTheWindowMeanwhileCancelsTheLoad) {
  const std::string big = Jpeg("big.jpg", 2600, 2400);
  WriteLayers(big);
  NewWindow();
  const std::string before = Snapshot(*view);
  bool closed = false;
  Form1->OnOpenStep = [&](TOpenRoad& road) {
    if (closed || road.FirstShownWidth() == 0) return;
    closed = true;
    Form1->Close();
  };
  ClickOpen(big);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(Form1->Opening());
  EXPECT_EQ(view->LoadingPicture(), nullptr);
  // Nothing of the file was put in place, and no question was asked.
  EXPECT_EQ(Snapshot(*view), before);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(OpenRoad, ALoadThatRunsOutOfMemoryHalfWayLeavesWhatWasShown) {
  const std::string shown = Jpeg("shown.jpg", 300, 200);
  WriteLayers(shown);
  // The reduced picture fits in memory, the whole one does not. The view's own layers are
  // platform bitmaps, which the limit spares; the reads' bitmaps are not.
  const std::string big = Jpeg("big.jpg", 2600, 2400);
  NewWindow();
  ClickOpen(shown);
  ASSERT_TRUE(boxes.empty());
  const std::string before = Snapshot(*view);
  const std::string layersBefore = before.substr(before.find("\nzoom="));
  {
    // Memory runs out for any bitmap of more than 2 MiB: no fragments, no temporary file.
    rastertest::SettingsGuard restored;
    QVGlobalSettings().AutoFragmentBitmap = false;
    QVGlobalSettings().AutoLocateOnDisk = false;
    QVSetOneBlockLimit(int64_t{2} << 20);
    ClickOpen(big);
  }
  // The whole read ran out of memory (its first, reduced picture may have shown by then, as
  // the two reads race); the dialog's road reports it as the read's error, and then the
  // missing layers file.
  EXPECT_NE(view->IO()->LastError().find("cannot allocate"), std::string::npos) << view->IO()->LastError();
  EXPECT_EQ(boxes.size(), 1u);
  // The layers, their pixels and the view are those of the picture shown before.
  const std::string after = Snapshot(*view);
  EXPECT_EQ(after.substr(after.find("\nzoom=")), layersBefore);
  EXPECT_FALSE(Form1->Opening());
  EXPECT_EQ(view->LoadingPicture(), nullptr);
}

}  // namespace
