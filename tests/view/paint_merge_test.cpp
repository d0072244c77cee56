// Flattening layers: the alpha merge of two layers and drawing the stack at zoom 100.
#include <gtest/gtest.h>

#include "paint_fixture.h"

using qvpaint::PaintTest;

namespace {

constexpr TRGB kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{0, 0, 255}, kBlue{255, 0, 0};

TEST_F(PaintTest, MergingHalfTransparentWhiteOverBlackGivesOpaqueGrey) {
  SetImage(100, 100, kBlack);
  const int32_t idx = AddLayer(100, 100, kWhite, 0, 0);
  view->GetLayer(idx)->Transparency = 128;
  TQVBitmap merged;
  view->LayersMergeTo(view->GetLayer(0), view->GetLayer(idx), &merged);
  ASSERT_EQ(merged.Width(), 100);
  ASSERT_EQ(merged.Height(), 100);
  // wUp = 128/255, P = (1 - wUp) * 1, Q = 1: each channel Round(128/255 * 255) = 128.
  EXPECT_EQ(merged.Pixels(50, 50), (TRGB{128, 128, 128}));
  EXPECT_EQ(merged.Pixels(0, 99), (TRGB{128, 128, 128}));
  EXPECT_FALSE(merged.HasAlphaChannel()) << "every pixel ended opaque";
}

TEST_F(PaintTest, MergingPastTheLowerLayersRightEdgeWidensTheResult) {
  SetImage(300, 300, kBlack);
  view->SetBackground(clBlue);
  const int32_t lower = AddLayer(100, 50, kRed, 20, 30);
  const int32_t upper = AddLayer(60, 20, kWhite, 90, 40);
  TQVBitmap merged;
  // The order of the arguments does not matter: the lower index is the lower layer.
  view->LayersMergeTo(view->GetLayer(upper), view->GetLayer(lower), &merged);
  // From x = 20 to the upper layer's right edge 150; from y = 30 to the lower's bottom 80.
  ASSERT_EQ(merged.Width(), 130);
  ASSERT_EQ(merged.Height(), 50);
  ASSERT_TRUE(merged.HasAlphaChannel());
  EXPECT_EQ(merged.Pixels(0, 0), kRed);
  EXPECT_EQ(merged.Alpha(0, 0), 255);
  EXPECT_EQ(merged.Pixels(75, 15), kWhite);
  // Covered by neither: the background colour, transparent.
  EXPECT_EQ(merged.Pixels(120, 45), kBlue);
  EXPECT_EQ(merged.Alpha(120, 45), 0);
}

TEST_F(PaintTest, MergingThroughAMaskCutsTheUpperLayer) {
  SetImage(100, 100, kBlack);
  const int32_t upper = AddLayer(100, 100, kWhite, 0, 0);
  const int32_t mask = AddLayer(50, 100, kWhite, 0, 0);
  view->GetLayer(mask)->IsMask = true;
  TQVBitmap merged;
  view->LayersMergeTo(view->GetLayer(0), view->GetLayer(upper), &merged);
  EXPECT_EQ(merged.Pixels(10, 10), kWhite);
  EXPECT_EQ(merged.Pixels(80, 10), kBlack) << "outside the mask the upper layer is cut away";
}

TEST_F(PaintTest, DrawingTheStackAtFullSizeCoversLayersHangingOutside) {
  SetImage(100, 80, kBlack);
  view->SetBackground(clBlue);
  view->SetZoom(50);
  const int32_t idx = AddLayer(40, 40, kWhite, -20, 60);
  TQVBitmap flat;
  view->LayersDrawTo(&flat);
  // 20 pixels to the left of layer 0 and down to 100.
  ASSERT_EQ(flat.Width(), 120);
  ASSERT_EQ(flat.Height(), 100);
  EXPECT_EQ(flat.Pixels(0, 70), kWhite);
  EXPECT_EQ(flat.Pixels(30, 10), kBlack);
  EXPECT_EQ(flat.Pixels(110, 90), TColor2TRGB(clBlue));
  // The view keeps its zoom and geometry.
  EXPECT_EQ(view->Zoom(), 50);
  EXPECT_EQ(view->GetLayer(idx)->PosX(), -20);

  view->LayersMergeAll(false);
  EXPECT_EQ(view->LayersCount(), 1);
  EXPECT_EQ(view->GetLayer(0)->Bitmap->Width(), 120);
  EXPECT_EQ(view->GetLayer(0)->Bitmap->Pixels(10, 70), kWhite);
  EXPECT_EQ(view->GetLayer(0)->Bitmap->Pixels(50, 10), kBlack);
}

}  // namespace
