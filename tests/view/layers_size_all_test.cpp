// Moving and sizing layers by program: which layers take part, the negated move, sizes about
// the centre, baking, and factors far outside any sensible range.
#include <gtest/gtest.h>

#include "view/mouse_resize_math.h"
#include "view/quorvex_vect.h"

namespace {

// Layer 0 of 400 x 300 (locked, as it starts), layer 1 of 200 x 100 at (100, 50), selected,
// and layer 2 of 60 x 40 at (10, 20), not selected.
class LayersSizeAllTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(view.QVBitmap()->Allocate(400, 300, qv24RGB));
    view.LayersAdd(200, 100, qv24RGB, 100, 50);
    view.LayersAdd(60, 40, qv24RGB, 10, 20);
    view.SetLayersCurrentEx(1, false, true);
  }
  TQVLayer* L(int32_t i) { return view.GetLayer(i); }

  TQuorvexVect view;
};

TEST_F(LayersSizeAllTest, RepositionMovesEveryUnlockedLayerByTheNegatedAmounts) {
  view.LayersRepositionAll(5, -3, false);
  EXPECT_EQ(L(1)->PosX(), 95);
  EXPECT_EQ(L(1)->PosY(), 53);
  EXPECT_EQ(L(2)->PosX(), 5);
  EXPECT_EQ(L(2)->PosY(), 23);
  EXPECT_EQ(L(0)->PosX(), 0);  // locked
  // Only the selected ones.
  view.LayersRepositionAll(5, 0, true);
  EXPECT_EQ(L(1)->PosX(), 90);
  EXPECT_EQ(L(2)->PosX(), 5);
  // Fractions of float positions survive a move.
  L(2)->SetPosXF(0.25);
  view.LayersRepositionAll(-1, 0, false);
  EXPECT_DOUBLE_EQ(L(2)->PosXF(), 1.25);
}

TEST_F(LayersSizeAllTest, SizeAllKeepsCentresAndStaysADisplaySize) {
  view.LayersSizeAll(0.5, 0.5, false, false);
  EXPECT_EQ(L(1)->Width(), 100);
  EXPECT_EQ(L(1)->Height(), 50);
  EXPECT_EQ(L(1)->PosX(), 150);
  EXPECT_EQ(L(1)->PosY(), 75);
  EXPECT_EQ(L(2)->Width(), 30);
  EXPECT_EQ(L(2)->PosX(), 25);
  EXPECT_EQ(L(2)->PosY(), 30);
  EXPECT_EQ(L(1)->Bitmap->Width(), 200);
  EXPECT_EQ(L(0)->ResizedWidth(), 0);  // locked
  // Selected only, baked: the bitmap takes the size and the display size is cleared.
  view.LayersSizeAll(3, 2, true, true);
  EXPECT_EQ(L(1)->Bitmap->Width(), 300);
  EXPECT_EQ(L(1)->Bitmap->Height(), 100);
  EXPECT_EQ(L(1)->ResizedWidth(), 0);
  EXPECT_EQ(L(1)->PosX(), 50);
  EXPECT_EQ(L(1)->PosY(), 50);
  EXPECT_EQ(L(2)->Width(), 30);  // not selected
  EXPECT_EQ(view.LayersCurrent(), 1);
}

TEST_F(LayersSizeAllTest, ExtremeFactorsAndEmptyLayers) {
  L(2)->Bitmap->FreeImage(true);
  view.LayersSizeAll(1e-12, 0, false, false);
  EXPECT_EQ(L(1)->Width(), 1);
  EXPECT_EQ(L(1)->Height(), 1);
  EXPECT_EQ(L(1)->PosX(), 100);
  EXPECT_EQ(L(1)->PosY(), 50);
  // A layer without pixels has nothing to size.
  EXPECT_EQ(L(2)->ResizedWidth(), 0);
  EXPECT_EQ(L(2)->ResizedHeight(), 0);
  view.LayersSizeAll(1e12, 1e12, false, false);
  EXPECT_EQ(L(1)->Width(), kQVMaxLayerDisplaySize);
  EXPECT_EQ(L(1)->Height(), kQVMaxLayerDisplaySize);
  // Not a number changes nothing.
  view.LayersSizeAll(NAN, NAN, false, false);
  EXPECT_EQ(L(1)->Width(), kQVMaxLayerDisplaySize);
}

}  // namespace
