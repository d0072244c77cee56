// The layers file as the window's view reads it: the I/O component's size parameters follow
// layer 0, layers kept as platform bitmaps hold only what the platform can draw, and layers
// kept in temporary files are painted, turned and saved as layers in memory are.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "io/file_types.h"
#include "io/quorvex_io.h"
#include "raster/bitmap.h"
#include "raster/stream.h"
#include "platform/application.h"
#include "platform/forms.h"
#include "raster/settings.h"
#include "tests/raster/raster_test_util.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/test_support.h"
#include "tests/view/core/layers_file_support.h"
#include "tests/view/paint_fixture.h"
#include "tests/view/shown_view.h"
#include "view/quorvex_vect.h"

namespace {

using namespace qvtest;

TEST(LayersFileOnTheView, TheIOParametersFollowLayerZero) {
  TQuorvexVect view;
  view.SetLegacyBitmap(false);
  view.QVBitmap()->Assign(std::unique_ptr<TQVBitmap>(Coded(40, 30, 1, false)).get());
  TMemoryStream saved;
  view.LayersSaveToStream(&saved, -1);
  // A file of version 0 or below loads nothing but still sets the sizes from layer 0.
  for (int32_t version : {0, -3}) {
    Bytes bad = saved.Data();
    std::memcpy(bad.data() + 13, &version, 4);
    TMemoryStream in(bad);
    view.IO()->Params().Width = 1;
    EXPECT_FALSE(view.LayersLoadFromStream(&in));
    EXPECT_EQ(view.IO()->Params().Width, 40);
  }
  const Bytes bmp = qvtest::PictureBmp(qvtest::TPictureKind::kRgb24, 127, 64);
  RawRecord r;
  TMemoryStream in(BuildFile(10, ioBMP, {r, r}, {bmp, bmp}));
  ASSERT_TRUE(view.LayersLoadFromStream(&in));
  EXPECT_EQ(view.IO()->Params().Width, 127);
  EXPECT_EQ(view.IO()->Params().OriginalHeight, 64);
}

// Layers kept as platform bitmaps (the window's view) hold only what the platform can draw:
// stored bitmaps of other formats or row alignments arrive converted, never written into
// storage that refused them.
TEST(LayersFilePlatformBitmaps, StoredFormatsTheLayerStorageCannotHold) {
  for (TQVPixelFormat format : {qv32f, qvCMYK, qv48RGB, qvCIELab, qv16g, qv8g, qv24RGB, qv1g}) {
    SCOPED_TRACE(QVPixelFormatName(format));
    TQVBitmap stored(13, 7, format);
    stored.Fill(0.0);
    TQVBitmap aligned;
    aligned.SetBitAlignment(8);
    aligned.Allocate(13, 7, format);
    aligned.Fill(0.0);
    for (TQVBitmap* source : {&stored, &aligned}) {
      RawRecord r;
      const Bytes block = SizedBlock(RawForm(*source));
      TQuorvexVect view;
      ASSERT_TRUE(view.LegacyBitmap());
      view.QVBitmap()->Allocate(3, 3, qv24RGB);
      TMemoryStream in(BuildFile(10, -2, {r, r}, {block, block}));
      ASSERT_TRUE(view.LayersLoadFromStream(&in));
      for (int32_t i = 0; i < 2; ++i) {
        TQVBitmap* b = view.GetLayer(i)->Bitmap;
        ASSERT_EQ(b->Width(), 13);
        ASSERT_EQ(b->Height(), 7);
        ASSERT_NE(b->PixelFormat(), qvnull);
        if (b->Location() == qvTBitmap) {
          EXPECT_TRUE(b->PixelFormat() != qv32f && b->PixelFormat() != qvCMYK &&
                      b->PixelFormat() != qv48RGB && b->PixelFormat() != qvCIELab &&
                      b->PixelFormat() != qv16g)
              << "a platform bitmap holds " << QVPixelFormatName(b->PixelFormat());
        }
        const int64_t bytes = QVBitmapRowLen(13, b->BitCount(), 8);
        for (int32_t y = 0; y < 7; ++y) ASSERT_NE(b->Scanline(y), nullptr);
        EXPECT_GE(b->RowLen(), bytes);
      }
    }
  }
}

// What a shown view paints, turns and saves after loading `file`, with every bitmap larger
// than `minFileSize` bytes kept in a temporary file (-1: the automatic limit).
struct TShown {
  std::vector<Bytes> paints;
  Bytes saved;
  TQVLocation background = qvMemory;
};

TShown ShowLayers(const Bytes& file, int64_t minFileSize) {
  rastertest::SettingsGuard guard;
  QVGlobalSettings().DefMinFileSize = minFileSize;
  TShown shown;
  TShownView window(400, 300, false);
  TQuorvexVect* view = window.view;
  TMemoryStream in(file);
  EXPECT_TRUE(view->LayersLoadFromStream(&in));
  shown.background = view->GetLayer(0)->Bitmap->Location();
  view->Fit();
  shown.paints.push_back(qvpaint::BackBufferBytes(*view));
  // Layer 1 turned over the background, then baked as leaving rotation mode does.
  view->GetLayer(1)->SetRotate(30);
  view->Update();
  shown.paints.push_back(qvpaint::BackBufferBytes(*view));
  view->LayersFixRotations(-1);
  view->Update();
  shown.paints.push_back(qvpaint::BackBufferBytes(*view));
  TMemoryStream out;
  view->LayersSaveToStream(&out, -1);
  shown.saved = out.Data();
  return shown;
}

TEST(LayersFileOnTheView, LayersInTemporaryFilesPaintTurnAndSaveAsLayersInMemory) {
  TQVLayerStack stack;
  std::unique_ptr<TQVBitmap> background(Coded(300, 200, 5, false));
  stack.QVBitmap()->Assign(background.get());
  stack.LayersAdd(Coded(60, 40, 9, true), false);
  stack.GetLayer(1)->SetPosX(50);
  stack.GetLayer(1)->SetPosY(30);
  TMemoryStream file;
  stack.LayersSaveToStream(&file, -1);

  const TShown inMemory = ShowLayers(file.Data(), -1);
  const TShown inFiles = ShowLayers(file.Data(), 4096);
  EXPECT_EQ(inMemory.background, qvMemory);
  EXPECT_EQ(inFiles.background, qvFile);
  ASSERT_EQ(inFiles.paints.size(), inMemory.paints.size());
  for (size_t i = 0; i < inMemory.paints.size(); ++i) {
    EXPECT_FALSE(inMemory.paints[i].empty());
    EXPECT_TRUE(inFiles.paints[i] == inMemory.paints[i]) << "paint " << i;
  }
  EXPECT_FALSE(inMemory.paints[0] == inMemory.paints[1]) << "the turn shows";
  EXPECT_TRUE(inFiles.saved == inMemory.saved);
}

}  // namespace

namespace {

// The shown view keeps its layers and its picture when memory runs out half-way through a
// layers file: layer 0 of the file fits, its layer 1 cannot be allocated.
TEST(LayersFileOnTheView, MemoryRunningOutHalfWayLeavesTheShownLayersAndPicture) {
  TQVLayerStack stack;
  std::unique_ptr<TQVBitmap> small(Coded(60, 40, 3, false));
  stack.QVBitmap()->Assign(small.get());
  stack.LayersAdd(Coded(500, 400, 4, true), false);
  TMemoryStream file;
  stack.LayersSaveToStream(&file, -1);

  rastertest::SettingsGuard guard;
  TShownView window(400, 300, false);
  TQuorvexVect* view = window.view;
  std::unique_ptr<TQVBitmap> shownPicture(Coded(200, 150, 7, false));
  view->QVBitmap()->Assign(shownPicture.get());
  view->LayersAdd(Coded(30, 20, 8, true), false);
  view->Fit();
  const Bytes before = qvpaint::BackBufferBytes(*view);
  ASSERT_FALSE(before.empty());

  QVGlobalSettings().AutoFragmentBitmap = false;
  QVGlobalSettings().AutoLocateOnDisk = false;
  QVSetOneBlockLimit(100000);
  TMemoryStream in(file.Data());
  bool loaded = true;
  try {
    loaded = view->LayersLoadFromStream(&in);
  } catch (const EQVException&) {
    loaded = false;
  }
  QVSetOneBlockLimit(-1);
  EXPECT_FALSE(loaded);
  ASSERT_EQ(view->LayersCount(), 2);
  EXPECT_EQ(view->GetLayer(0)->Bitmap->Width(), 200);
  EXPECT_EQ(view->GetLayer(1)->Bitmap->Width(), 30);
  TQVBitmap* shown = view->GetLayer(0)->Bitmap;
  ASSERT_EQ(shown->PixelFormat(), shownPicture->PixelFormat());
  for (int32_t y = 0; y < 150; ++y)
    ASSERT_EQ(0, std::memcmp(shown->Scanline(y), shownPicture->Scanline(y),
                             static_cast<size_t>(shownPicture->BitCount() / 8 * 200)))
        << "row " << y;
  view->Update();
  EXPECT_TRUE(qvpaint::BackBufferBytes(*view) == before) << "the view paints what it showed";
}

}  // namespace
