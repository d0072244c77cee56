// The layers file as the window's view reads it: the I/O component's size parameters follow
// layer 0, and layers kept as platform bitmaps hold only what the platform can draw.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "io/file_types.h"
#include "io/quorvex_io.h"
#include "raster/bitmap.h"
#include "raster/stream.h"
#include "tests/support/test_support.h"
#include "tests/view/core/layers_file_support.h"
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
  const Bytes bmp = ReadFileBytes(ConformancePath("bmp/bmpsuite/g/rgb24.bmp"));
  ASSERT_FALSE(bmp.empty());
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

}  // namespace
