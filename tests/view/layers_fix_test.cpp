// Baking layer geometry: display sizes, angles (with the position that keeps the layer where
// it was seen) and transparent borders, for one layer, all and the selected ones.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "geometry/crop_border.h"
#include "raster/bitmap.h"
#include "raster/storage.h"
#include "view/quorvex_vect.h"

namespace {

// A bitmap whose pixels encode their position, so that moved content can be recognised.
TQVBitmap* Coded(int32_t w, int32_t h) {
  // Returns a new bitmap for the caller to hand on. The first colour field, read back as b, holds
  // x*3 cut to 8 bits, so x = 199 gives 597 mod 256 = 85. The g field holds y*5, which is 0 along
  // row 0.
  auto* b = new TQVBitmap(w, h, qv24RGB);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      b->SetPixels_qv24RGB(x, y, TRGB{static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 5), 200});
  return b;
}

// Each test starts with a black 300 x 200 layer 0 that is not a legacy bitmap. Layers come from
// Add, so their pixels encode where they came from.
class LayersFixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view.SetLegacyBitmap(false);
    ASSERT_TRUE(view.QVBitmap()->Allocate(300, 200, qv24RGB));
    view.QVBitmap()->Fill(0.0);
  }
  // Puts a Coded layer at (x, y) with the given angle and returns its index. Nothing is baked yet.
  int32_t Add(int32_t w, int32_t h, int32_t x, int32_t y, double angle) {
    const int32_t idx = view.LayersAdd(Coded(w, h), false);
    TQVLayer* layer = view.GetLayer(idx);
    layer->SetPosX(x);
    layer->SetPosY(y);
    layer->SetRotate(angle);
    return idx;
  }
  TQuorvexVect view;
};

TEST_F(LayersFixTest, QuarterTurnMovesTheBoxAndKeepsTheBackgroundCorner) {
  // Turning a 200 x 100 layer at (10, 20) keeps its centre at (110, 70). The 100 x 200 box then
  // starts at (110 - 50, 70 - 100) = (60, -30).
  const int32_t idx = Add(200, 100, 10, 20, 90);
  view.LayersFixRotations(idx);
  TQVLayer* layer = view.GetLayer(idx);
  EXPECT_EQ(layer->Bitmap->Width(), 100);
  EXPECT_EQ(layer->Bitmap->Height(), 200);
  EXPECT_EQ(layer->PosX(), 60);
  EXPECT_EQ(layer->PosY(), -30);
  EXPECT_EQ(layer->Rotate(), 0);
  EXPECT_EQ(layer->RotateCenterX, 0.5) << "the rotation centre is not changed";
  ASSERT_TRUE(layer->Bitmap->HasAlphaChannel());
  // Counter-clockwise: the old top-right pixel is now at the top-left.
  EXPECT_EQ(layer->Bitmap->Pixels_qv24RGB(0, 0).b, 199 * 3 % 256);
  EXPECT_EQ(layer->Bitmap->Pixels_qv24RGB(0, 0).g, 0);

  // Layer 0 keeps its corner and is not cropped.
  TQVLayer* background = view.GetLayer(0);
  view.SetLayersCurrent(0);
  // Layer 0 is current, so reallocating QVBitmap resizes the background's own bitmap to 200 x 100
  // before it is turned.
  view.QVBitmap()->Allocate(200, 100, qv24RGB);
  background->SetPosX(10);
  background->SetPosY(20);
  background->SetRotate(90);
  view.LayersFixRotations(0);
  EXPECT_EQ(background->Bitmap->Width(), 100);
  EXPECT_EQ(background->Bitmap->Height(), 200);
  EXPECT_EQ(background->PosX(), 10);
  EXPECT_EQ(background->PosY(), 20);
  EXPECT_EQ(background->Rotate(), 0);
}

TEST_F(LayersFixTest, BakedLayersStayWhereTheyWereSeen) {
  // The rotation centre (the bitmap centre here) is at the same view position afterwards,
  // and the rotation's transparent margins are cropped off.
  for (double angle : {30.0, 45.0, 135.0, -60.0, 200.0, 271.5}) {
    SCOPED_TRACE(angle);
    const int32_t idx = Add(81, 40, 100, 70, angle);
    TQVLayer* layer = view.GetLayer(idx);
    // The bitmap centre in view coordinates before the bake. The checks below compare the baked
    // box's centre with it.
    const double centreX = layer->PosX() + 81 / 2.0, centreY = layer->PosY() + 40 / 2.0;
    view.LayersFixRotations(idx);
    EXPECT_EQ(layer->Rotate(), 0);
    TQVBitmap* b = layer->Bitmap;
    // If the visible area spans the whole bitmap, no fully transparent row or column is left at
    // any edge.
    const TRect area = QVGetVisibleArea(b);
    EXPECT_EQ(area.Left, 0);
    EXPECT_EQ(area.Top, 0);
    EXPECT_EQ(area.Right, b->Width() - 1);
    EXPECT_EQ(area.Bottom, b->Height() - 1);
    const double rad = angle * M_PI / 180;
    // The turned box width is |81 cos a| + |40 sin a|. For 30 degrees that is 70.1 + 20 = 90.1.
    EXPECT_NEAR(b->Width(), std::abs(81 * std::cos(rad)) + std::abs(40 * std::sin(rad)), 2.5);
    EXPECT_NEAR(layer->PosX() + b->Width() / 2.0, centreX, 1.5);
    EXPECT_NEAR(layer->PosY() + b->Height() / 2.0, centreY, 1.5);
    // Every listed angle is off a multiple of 90. So one of two opposite corners must be uncovered
    // and have alpha 0.
    EXPECT_EQ(b->Alpha(0, 0) == 0 || b->Alpha(b->Width() - 1, b->Height() - 1) == 0,
              std::fmod(std::abs(angle), 90.0) != 0)
        << "the uncovered corners are transparent";
  }
}

TEST_F(LayersFixTest, RotationQualityFollowsTheSettings) {
  // Baked with qvrNone unless LayersRotationAntialias, then with LayersRotationFilter.
  auto expected = [](TQVAntialiasMode mode) {
    std::unique_ptr<TQVBitmap> b(Coded(60, 30));
    b->AlphaChannel();
    b->RotateEx(45, mode, clBlack);
    TQVBitmap cropped(b.get(), QVGetVisibleArea(b.get()));
    return std::make_unique<TQVBitmap>(&cropped);
  };
  auto same = [](TQVBitmap* a, TQVBitmap* b) {
    if (a->Width() != b->Width() || a->Height() != b->Height()) return false;
    for (int32_t y = 0; y < a->Height(); ++y)
      for (int32_t x = 0; x < a->Width(); ++x)
        if (!(a->Pixels_qv24RGB(x, y) == b->Pixels_qv24RGB(x, y)) || a->Alpha(x, y) != b->Alpha(x, y)) return false;
    return true;
  };
  const auto none = expected(qvrNone), fast = expected(qvrFast);
  ASSERT_FALSE(same(none.get(), fast.get())) << "the two qualities must differ for this test to tell them apart";
  // Black matches the clBlack the reference passes to RotateEx.
  view.SetBackground(clBlack);
  // With LayersRotationAntialias left off, the bake should match the qvrNone reference.
  const int32_t plain = Add(60, 30, 0, 0, 45);
  view.LayersFixRotations(plain);
  EXPECT_TRUE(same(view.GetLayer(plain)->Bitmap, none.get()));
  view.LayersRotationAntialias = true;
  view.LayersRotationFilter = qvrFast;
  const int32_t smooth = Add(60, 30, 0, 0, 45);
  view.LayersFixRotations(smooth);
  EXPECT_TRUE(same(view.GetLayer(smooth)->Bitmap, fast.get()));
}

TEST_F(LayersFixTest, SizesAreBakedOnlyBySizeFixing) {
  const int32_t idx = Add(100, 50, 7, 9, 0);
  TQVLayer* layer = view.GetLayer(idx);
  layer->SetResizedWidth(300);
  // The angle is 0, so rotation fixing leaves both the bitmap and its display width of 300 alone.
  view.LayersFixRotations(idx);
  EXPECT_EQ(layer->Bitmap->Width(), 100) << "an unrotated layer is left to size fixing";
  EXPECT_EQ(layer->ResizedWidth(), 300);
  layer->SetResizedWidth(150);
  // Size fixing resamples the bitmap to 150 wide. The height stays 50 and the display width is
  // cleared to 0, without moving the layer.
  view.LayersFixSizes(idx);
  EXPECT_EQ(layer->Bitmap->Width(), 150);
  EXPECT_EQ(layer->Bitmap->Height(), 50) << "a resized height of 0 keeps the bitmap height";
  EXPECT_EQ(layer->ResizedWidth(), 0);
  EXPECT_EQ(layer->PosX(), 7);
  EXPECT_EQ(layer->PosY(), 9);

  // A rotated and resized layer is resampled first, then turned.
  layer->SetResizedWidth(40);
  layer->SetResizedHeight(20);
  layer->SetRotate(90);
  // The bitmap is resampled to 40 x 20 and then turned to 20 x 40. If the order were reversed, the
  // result would be 40 x 20.
  view.LayersFixRotations(idx);
  EXPECT_EQ(layer->Bitmap->Width(), 20);
  EXPECT_EQ(layer->Bitmap->Height(), 40);
  EXPECT_EQ(layer->ResizedWidth(), 0);
}

TEST_F(LayersFixTest, BordersAreCroppedWithoutMovingTheLayer) {
  const int32_t idx = Add(50, 20, 30, 40, 0);
  TQVLayer* layer = view.GetLayer(idx);
  TQVBitmap* alpha = layer->Bitmap->AlphaChannel();
  // Clears columns 0 to 9 over all 20 rows, leaving 40 opaque columns. Column 10's b value is 10*3
  // = 30.
  alpha->FillRect(0, 0, 9, 19, 0);
  view.SetLayersCurrent(0);
  // Layer 0 is current here, so the check below shows the crop does not switch the current layer.
  view.LayersFixBorders(idx);
  EXPECT_EQ(layer->Bitmap->Width(), 40);
  EXPECT_EQ(layer->Bitmap->Pixels_qv24RGB(0, 0).b, 30) << "column 10 is now column 0";
  EXPECT_EQ(layer->PosX(), 30);
  EXPECT_EQ(layer->PosY(), 40);
  EXPECT_EQ(view.LayersCurrent(), 0) << "the current layer is not changed";

  const int32_t opaque = Add(50, 20, 0, 0, 0);
  // This layer has no alpha channel, so there are no transparent borders to find.
  view.LayersFixBorders(opaque);
  EXPECT_EQ(view.GetLayer(opaque)->Bitmap->Width(), 50) << "no alpha channel: nothing to crop";
  EXPECT_FALSE(view.GetLayer(opaque)->Bitmap->HasAlphaChannel());
}

TEST_F(LayersFixTest, ChoosingLayers) {
  // Three 90-degree layers, so the test can see which of them a bake chose.
  const int32_t a = Add(40, 20, 0, 0, 90), b = Add(40, 20, 0, 0, 90), c = Add(40, 20, 0, 0, 90);
  view.LayersDeselectAll();
  view.GetLayer(b)->SetSelected(true);
  // Only layers 0 to 3 exist.
  view.LayersFixRotations(7);
  EXPECT_EQ(view.GetLayer(a)->Rotate(), 90) << "an index outside the list chooses none";
  // -2 chooses the selected layers, and only b is selected.
  view.LayersFixRotations(-2);
  EXPECT_EQ(view.GetLayer(a)->Rotate(), 90);
  EXPECT_EQ(view.GetLayer(b)->Rotate(), 0);
  EXPECT_EQ(view.GetLayer(c)->Rotate(), 90);
  view.SetLayersCurrent(a);
  // -1 bakes every layer, which makes each one current in turn. Afterwards a is current again, and
  // QVBitmap is its bitmap.
  view.LayersFixRotations(-1);
  EXPECT_EQ(view.GetLayer(a)->Rotate(), 0);
  EXPECT_EQ(view.GetLayer(c)->Rotate(), 0);
  EXPECT_EQ(view.GetLayer(c)->Bitmap->Width(), 20);
  EXPECT_EQ(view.LayersCurrent(), a) << "the remembered layer is current again";
  EXPECT_EQ(view.QVBitmap(), view.GetLayer(a)->Bitmap);
}

// The layer is baked while layer 0 stays current.
TEST_F(LayersFixTest, UnselectableLayerIsBakedInItsOwnBitmap) {
  // Making an unselectable layer current normally hands the role to the layer below; the
  // bake must still turn this layer's bitmap, not its neighbour's.
  const int32_t below = Add(40, 20, 0, 0, 0);
  const int32_t idx = Add(60, 10, 0, 0, 90);
  view.GetLayer(idx)->Selectable = false;
  view.SetLayersCurrent(0);
  view.LayersFixRotations(-1);
  EXPECT_EQ(view.GetLayer(idx)->Bitmap->Width(), 10);
  EXPECT_EQ(view.GetLayer(idx)->Bitmap->Height(), 60);
  EXPECT_EQ(view.GetLayer(below)->Bitmap->Width(), 40);
  // The selection constraint stays on after the bake.
  EXPECT_TRUE(view.LayersSelectConstrains);
  EXPECT_EQ(view.LayersCurrent(), 0);
}

TEST_F(LayersFixTest, InvisibleRotatedLayerStaysInPlace) {
  const int32_t idx = Add(40, 20, 15, 25, 30);
  // An alpha of 0 everywhere leaves no visible area for a crop.
  view.GetLayer(idx)->Bitmap->AlphaChannel()->Fill(0.0);
  view.LayersFixRotations(idx);
  EXPECT_EQ(view.GetLayer(idx)->Rotate(), 0);
  // The turned box is wider than 40, so keeping the centre moves PosX below 15. Because there is
  // no crop, it stays above 0.
  EXPECT_LT(view.GetLayer(idx)->PosX(), 15) << "moved to the rotated box only, not by a crop of nothing";
  EXPECT_GT(view.GetLayer(idx)->PosX(), 0);
}

TEST_F(LayersFixTest, CentresStoredFarAwayKeepPositionsWithin32Bits) {
  // A layers file may hold any finite centre; the position arithmetic saturates.
  for (double centre : {1e300, -1e300, 3e9}) {
    SCOPED_TRACE(centre);
    // Positions near the 32-bit limits combined with huge centres. After the bake, PosX and PosY
    // must still hold in int32.
    const int32_t idx = Add(40, 20, 2147483000, -2147483000, 45);
    view.GetLayer(idx)->RotateCenterX = centre;
    view.GetLayer(idx)->RotateCenterY = centre;
    view.LayersFixRotations(idx);
    EXPECT_EQ(view.GetLayer(idx)->Rotate(), 0);
    // A 45-degree turn widens a 40 x 20 box.
    EXPECT_GT(view.GetLayer(idx)->Bitmap->Width(), 40);
  }
}

}  // namespace

namespace {

// In the window's view every layer is a platform bitmap; baking works on those as well.
TEST(LayersFixPlatformBitmaps, QuarterTurnOfEveryLayer) {
  // A default view keeps its layers as platform bitmaps.
  TQuorvexVect view;
  ASSERT_TRUE(view.LegacyBitmap());
  ASSERT_TRUE(view.QVBitmap()->Allocate(200, 100, qv24RGB));
  // Two 200 x 100 layers, both placed at (10, 20) and turned 90 degrees.
  view.LayersAdd(Coded(200, 100), false);
  for (int32_t i = 0; i < 2; ++i) {
    view.GetLayer(i)->SetPosX(10);
    view.GetLayer(i)->SetPosY(20);
    view.GetLayer(i)->SetRotate(90);
  }
  view.LayersFixRotations(-1);
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    TQVLayer* layer = view.GetLayer(i);
    EXPECT_EQ(layer->Bitmap->Width(), 100);
    EXPECT_EQ(layer->Bitmap->Height(), 200);
    EXPECT_EQ(layer->Rotate(), 0);
    EXPECT_TRUE(layer->Bitmap->HasAlphaChannel());
  }
  // As in the fixture test, layer 0 keeps its corner while layer 1 keeps its centre.
  EXPECT_EQ(view.GetLayer(0)->PosX(), 10);
  EXPECT_EQ(view.GetLayer(1)->PosX(), 60);
  EXPECT_EQ(view.GetLayer(1)->Bitmap->Pixels_qv24RGB(0, 0).b, 199 * 3 % 256);
}

// Baking a large layer allocates its result once: the opaque alpha channel it needs, the
// turned alpha and the turned image; cropping borders allocates the cropped image and alpha.
TEST_F(LayersFixTest, LargeLayersAllocateTheirResultOnce) {
  // Bytes held by the pixel rows plus the alpha rows, one RowLen per row.
  auto held = [](TQVBitmap* b) { return b->RowLen() * b->Height() + b->AlphaChannelOpt()->RowLen() * b->Height(); };
  const int32_t turned = Add(1500, 1000, 0, 0, 30);
  int64_t before = QVSystemAllocatedTotal();
  view.LayersFixRotations(turned);
  TQVBitmap* bitmap = view.GetLayer(turned)->Bitmap;
  // The opaque alpha channel added before the turn: 8-bit rows padded to 32 bits, 1000 rows.
  const int64_t opaqueAlpha = QVBitmapRowLen(1500, 8, 32) * 1000;
  // The growth must fit the three results plus three 8192-byte allowances, so no extra full-size
  // copy is made.
  EXPECT_LE(QVSystemAllocatedTotal() - before, opaqueAlpha + held(bitmap) + 3 * 8192);

  const int32_t bordered = Add(1500, 1000, 0, 0, 0);
  TQVBitmap* b = view.GetLayer(bordered)->Bitmap;
  // Columns 0 to 99 become transparent, leaving 1400 columns after the crop.
  b->AlphaChannel()->FillRect(0, 0, 99, 999, 0);
  before = QVSystemAllocatedTotal();
  view.LayersFixBorders(bordered);
  ASSERT_EQ(b->Width(), 1400);
  // Only the cropped image and alpha may be new, plus two 8192-byte allowances.
  EXPECT_LE(QVSystemAllocatedTotal() - before, held(b) + 2 * 8192);
}

}  // namespace
