// Operations on the alpha channel: flattening, feathering, merging, replacing.
#include <gtest/gtest.h>

#include "raster/bitmap.h"
#include "tests/raster/raster_test_util.h"

using namespace rastertest;

TEST(AlphaOps, RemoveWithMergeMovesColoursTowardTheBackground) {
  TQVBitmap b(4, 1, qv24RGB);
  b.SetPixels_qv24RGB(0, 0, CreateRGB(200, 200, 200));
  b.SetPixels_qv24RGB(1, 0, CreateRGB(0, 0, 0));
  b.SetPixels_qv24RGB(2, 0, CreateRGB(10, 20, 30));
  b.SetPixels_qv24RGB(3, 0, CreateRGB(77, 88, 99));
  TQVBitmap* alpha = b.AlphaChannel();
  alpha->SetPixels_qv8(0, 0, 128);  // 200 * 131072 >> 18 = 100 on black
  alpha->SetPixels_qv8(1, 0, 64);   // (0 - 255) * 65536 >> 18 = -63.75, shifted down to -64
  alpha->SetPixels_qv8(2, 0, 0);    // fully transparent: the background
  alpha->SetPixels_qv8(3, 0, 255);  // opaque: untouched
  TQVBitmap onBlack(&b), onWhite(&b);
  onBlack.RemoveAlphaChannel(true, clBlack);
  EXPECT_FALSE(onBlack.HasAlphaChannel());
  EXPECT_EQ(onBlack.Pixels_qv24RGB(0, 0), CreateRGB(100, 100, 100));
  EXPECT_EQ(onBlack.Pixels_qv24RGB(2, 0), CreateRGB(0, 0, 0));
  EXPECT_EQ(onBlack.Pixels_qv24RGB(3, 0), CreateRGB(77, 88, 99));
  onWhite.RemoveAlphaChannel(true, clWhite);
  EXPECT_EQ(onWhite.Pixels_qv24RGB(1, 0), CreateRGB(191, 191, 191));
  EXPECT_EQ(onWhite.Pixels_qv24RGB(2, 0), CreateRGB(255, 255, 255));
  // Without merge only the channel goes.
  b.RemoveAlphaChannel(false, clBlack);
  EXPECT_FALSE(b.HasAlphaChannel());
  EXPECT_EQ(b.Pixels_qv24RGB(0, 0), CreateRGB(200, 200, 200));
}

TEST(AlphaOps, FeatheringRampsAndSmoothsTheOpaqueEdge) {
  // 255 inside columns 10..29 of rows 10..29, 0 elsewhere.
  TQVBitmap b(40, 40, qv24RGB);
  TQVBitmap* alpha = b.AlphaChannel();
  alpha->Fill(0);
  alpha->FillRect(10, 10, 29, 29, 255);
  b.FeatherAlphaEdges(4);
  // Along row 20, far from the top and bottom: ramps of 64, 128, 192, 255 smoothed by
  // the four neighbours (the rows above and below hold the same values there).
  const uint8_t expected[] = {0, 64, 128, 191, 239, 255, 255};
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(alpha->Pixels_qv8(9 + i, 20), expected[i]) << 9 + i;
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(alpha->Pixels_qv8(30 - i, 20), expected[i]) << 30 - i;
  // Transparent pixels stay transparent.
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      if (x < 10 || x > 29 || y < 10 || y > 29) {
        ASSERT_EQ(alpha->Pixels_qv8(x, y), 0) << x << "," << y;
      }
    }
  EXPECT_FALSE(alpha->Full());
}

TEST(AlphaOps, FeatheringWithoutDepthOnlySmooths) {
  TQVBitmap alpha(5, 3, qv8g);
  alpha.SetIsAlpha(true);
  alpha.Fill(255);
  alpha.FeatherAlphaEdges(0);
  // Column 0 has no left neighbour: (0 + 255 + 255 + 255) >> 2.
  EXPECT_EQ(alpha.Pixels_qv8(0, 1), 191);
  EXPECT_EQ(alpha.Pixels_qv8(2, 1), 255);
  EXPECT_EQ(alpha.Pixels_qv8(4, 0), 191);
}

TEST(AlphaOps, MergeAlphaKeepsTheLargerValue) {
  TQVBitmap source(4, 4, qv24RGB), dest(6, 6, qv24RGB);
  source.AlphaChannel()->Fill(100);
  source.AlphaChannel()->SetPixels_qv8(3, 3, 250);
  dest.AlphaChannel()->Fill(150);
  source.MergeAlphaRectTo(&dest, 0, 0, 2, 2, 4, 4);
  EXPECT_EQ(dest.Alpha(2, 2), 150);
  EXPECT_EQ(dest.Alpha(5, 5), 250);
  EXPECT_EQ(dest.Alpha(1, 1), 150);
  // Without an alpha channel on either side nothing happens.
  TQVBitmap plain(4, 4, qv24RGB);
  plain.MergeAlphaRectTo(&dest, 0, 0, 0, 0, 4, 4);
  EXPECT_EQ(dest.Alpha(0, 0), 150);
  EXPECT_FALSE(plain.HasAlphaChannel());
}

TEST(AlphaOps, ReplaceAndDetachHandOverOwnership) {
  TQVBitmap b(3, 3, qv24RGB);
  auto* replacement = new TQVBitmap(3, 3, qv8g);
  replacement->Fill(9);
  b.ReplaceAlphaChannel(replacement);
  EXPECT_TRUE(replacement->IsAlpha());
  EXPECT_EQ(b.Alpha(1, 1), 9);
  TQVBitmap* detached = b.DetachAlphaChannel();
  EXPECT_EQ(detached, replacement);
  EXPECT_FALSE(b.HasAlphaChannel());
  delete detached;
}
