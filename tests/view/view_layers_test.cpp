// The layer model: layer properties, the view's list with its invariants, selection, groups,
// masks, hit testing and keeping layers at one size.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "view/quorvex_vect.h"

namespace {

constexpr TRGB kRed{0, 0, 255}, kGreen{0, 255, 0};

TQVBitmap* SolidBitmap(int32_t w, int32_t h, const TRGB& colour) {
  auto* b = new TQVBitmap(w, h, qv24RGB);
  b->Fill(static_cast<double>(TRGB2TColor(colour)));
  return b;
}

// A view without a window holding layer 0 of 40 x 30 pixels in memory.
class LayerViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view.SetLegacyBitmap(false);
    ASSERT_TRUE(view.QVBitmap()->Allocate(40, 30, qv24RGB));
    view.GetLayer(0)->Name = "bg";
    view.Update();
  }
  // Adds a named layer of its own bitmap and returns its index.
  int32_t Add(const std::string& name, bool isMask = false) {
    const int32_t idx = view.LayersAdd(SolidBitmap(10, 10, kGreen), false);
    view.GetLayer(idx)->Name = name;
    view.GetLayer(idx)->IsMask = isMask;
    return idx;
  }
  std::string Order() {
    std::string s;
    for (int32_t i = 0; i < view.LayersCount(); ++i) s += (i ? "," : "") + view.GetLayer(i)->Name;
    return s;
  }
  // The current layer's name, checking that the view works on its bitmap.
  std::string Current() {
    TQVLayer* layer = view.CurrentLayer();
    if (!layer) return "<none>";
    EXPECT_EQ(view.QVBitmap(), layer->Bitmap) << "working bitmap differs from the current layer's";
    return layer->Name;
  }
  TQuorvexVect view;
};

TEST(LayerProperties, RotateNormalisesWholeTurnsOnly) {
  TQVLayer layer(nullptr, nullptr, false);
  const struct {
    double set, read;
  } cases[] = {{360, 0},       {360.5, 360.5},
               {-720, 0},      {370, 370},
               {-45, -45},     {720, 0},
               {0.25, 0.25},   {-360.0, 0},
               {1e6 * 360, 0}, {std::numeric_limits<double>::quiet_NaN(), 0},
               {INFINITY, 0}};
  for (const auto& c : cases) {
    layer.SetRotate(c.set);
    EXPECT_EQ(layer.Rotate(), c.read) << c.set;
  }
}

TEST(LayerProperties, SizeRoundsHalfToEvenWithAMinimumOfOneAndPositionsTruncate) {
  TQVLayer layer(nullptr, nullptr, true);
  layer.Bitmap = new TQVBitmap(7, 5, qv24RGB);
  const struct {
    double resized;
    int32_t width;
  } cases[] = {{0.4, 1}, {2.5, 2}, {3.5, 4}, {-3, 1}, {0, 7}, {12.49, 12}};
  for (const auto& c : cases) {
    layer.SetResizedWidth(c.resized);
    EXPECT_EQ(layer.Width(), c.width) << c.resized;
  }
  layer.SetWidth(20);
  EXPECT_EQ(layer.Width(), 20);
  layer.SetWidth(0);
  EXPECT_EQ(layer.Width(), 7);
  EXPECT_EQ(layer.Height(), 5);
  layer.SetPosXF(-3.7);
  layer.SetPosYF(3.7);
  EXPECT_EQ(layer.PosX(), -3);
  EXPECT_EQ(layer.PosY(), 3);
  // A free-standing layer reads as unselected and converts nothing.
  EXPECT_FALSE(layer.Selected());
  EXPECT_EQ(layer.ConvXScr2Bmp(5), 0);
  EXPECT_EQ(layer.GetIndex(), -1);
}

TEST(LayerProperties, AssignDuplicatesOwnedUserDataAndSwapMovesPixelsOneWay) {
  TQVLayer a(nullptr, nullptr, true), b(nullptr, nullptr, true);
  a.Bitmap = SolidBitmap(3, 2, kRed);
  b.Bitmap = SolidBitmap(5, 4, kGreen);
  const char data[] = "abc";
  a.SetUserDataCopy(data, 4);
  a.Name = "a";
  a.SetRotate(30);
  b.Assign(&a);
  EXPECT_EQ(b.Name, "a");
  EXPECT_EQ(b.Rotate(), 0);  // the angle is not copied
  EXPECT_EQ(b.Bitmap->Width(), 3);
  EXPECT_EQ(b.Bitmap->Pixels(1, 1), kRed);
  ASSERT_EQ(b.UserDataLen, 4);
  EXPECT_NE(b.UserData, a.UserData);  // each layer frees its own block
  EXPECT_STREQ(static_cast<const char*>(b.UserData), "abc");
  EXPECT_NE(a.GUID, b.GUID);

  TQVLayer c(nullptr, nullptr, true);
  c.Bitmap = SolidBitmap(6, 6, kGreen);
  c.Name = "c";
  TQVBitmap* aBitmap = a.Bitmap;
  const TGUID cGuid = c.GUID;
  a.Swap(&c);
  EXPECT_EQ(a.Bitmap, aBitmap);  // same object, other image
  EXPECT_EQ(a.Bitmap->Width(), 6);
  EXPECT_EQ(a.Bitmap->Pixels(0, 0), kGreen);
  EXPECT_TRUE(c.Bitmap->IsEmpty());
  EXPECT_EQ(a.Name, "c");
  EXPECT_EQ(a.GUID, cGuid);
  EXPECT_EQ(a.Rotate(), 30);  // the angle stays
}

TEST_F(LayerViewTest, LayerZeroIsTheLockedBackgroundAroundTheWorkingBitmap) {
  EXPECT_EQ(view.LayersCount(), 1);
  EXPECT_EQ(view.LayersCurrent(), 0);
  EXPECT_TRUE(view.GetLayer(0)->Locked);
  EXPECT_FALSE(view.GetLayer(0)->VisibleBox);
  EXPECT_EQ(Current(), "bg");
  EXPECT_EQ(view.MaxLayerWidth(), 40);
  EXPECT_EQ(view.MaxLayerHeight(), 30);
}

TEST_F(LayerViewTest, AddedLayersGoOnTopAndBecomeCurrent) {
  view.SetBackground(TRGB2TColor(kRed));
  EXPECT_EQ(view.LayersAdd(), 1);
  // A layer shaped like the working bitmap, cleared to the background.
  EXPECT_EQ(view.QVBitmap()->Width(), 40);
  EXPECT_EQ(view.QVBitmap()->PixelFormat(), qv24RGB);
  EXPECT_EQ(view.QVBitmap()->Pixels(39, 29), kRed);
  EXPECT_NE(view.QVBitmap(), view.GetLayer(0)->Bitmap);
  EXPECT_EQ(view.LayersAdd(8, 6, qv8g, -4, 9), 2);
  EXPECT_EQ(view.QVBitmap()->PixelFormat(), qv8g);
  EXPECT_EQ(view.CurrentLayer()->PosX(), -4);
  EXPECT_EQ(view.CurrentLayer()->PosY(), 9);
  TQVBitmap* own = SolidBitmap(3, 3, kGreen);
  EXPECT_EQ(view.LayersAdd(own, false), 3);
  EXPECT_EQ(view.QVBitmap(), own);
  EXPECT_EQ(view.LayersAdd(own, true), 4);
  EXPECT_NE(view.QVBitmap(), own);
  EXPECT_EQ(view.QVBitmap()->Pixels(2, 2), kGreen);
  // Adding deselects the others: only the new layer is selected.
  EXPECT_EQ(view.MultiSelectedLayersList(), std::vector<int32_t>{4});
  // The size of the view stays layer 0's.
  EXPECT_EQ(view.MaxLayerWidth(), 40);
}

TEST_F(LayerViewTest, IndexErrorsAndIgnoredIndices) {
  Add("A");
  try {
    view.GetLayer(5);
    FAIL() << "no index error";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (5)");
  }
  EXPECT_THROW(view.GetLayer(-1), EListError);
  EXPECT_THROW(view.LayersInsert(2), EListError);
  // Removing, moving and making current ignore indices outside the list.
  view.LayersRemove(2);
  view.LayersRemove(-1);
  view.LayersMove(9, 0);
  view.LayersMove(-5, -6);
  view.SetLayersCurrent(7);
  view.SetLayersCurrent(-1);
  EXPECT_EQ(Order(), "bg,A");
  EXPECT_EQ(Current(), "A");
}

TEST_F(LayerViewTest, UnselectableLayerHandsTheCurrentRoleDown) {
  Add("A");
  Add("B");
  Add("C");
  view.GetLayer(2)->Selectable = false;
  view.GetLayer(1)->Selectable = false;
  view.SetLayersCurrent(2);
  EXPECT_EQ(Current(), "bg");
  view.GetLayer(1)->Selectable = true;
  view.SetLayersCurrent(2);
  EXPECT_EQ(Current(), "A");
  view.LayersSelectConstrains = false;
  view.SetLayersCurrent(2);
  EXPECT_EQ(Current(), "B");
}

TEST_F(LayerViewTest, RemovingKeepsTheCurrentLayer) {
  struct Case {
    int32_t current, removed;
    const char* order;
    const char* current_after;
  };
  const Case cases[] = {
      {3, 1, "bg,B,C", "C"},  // below the current one: same layer, one index lower
      {1, 3, "bg,A,B", "A"},  // above: unchanged
      {2, 2, "bg,A,C", "C"},  // the current one: the layer that takes its index
      {3, 3, "bg,A,B", "B"},  // the current top one: the new top
      {0, 0, "A,B,C", "A"},   // the background: the next layer becomes layer 0
  };
  for (const Case& c : cases) {
    view.LayersClear();
    view.GetLayer(0)->Name = "bg";
    Add("A");
    Add("B");
    Add("C");
    view.SetLayersCurrent(c.current);
    view.LayersRemove(c.removed);
    EXPECT_EQ(Order(), c.order) << "remove " << c.removed << " with current " << c.current;
    EXPECT_EQ(Current(), c.current_after) << "remove " << c.removed;
  }
}

TEST_F(LayerViewTest, RemovingNeverEmptiesTheListAndTakesMasksAlong) {
  view.LayersRemove(0);
  EXPECT_EQ(Order(), "bg");
  Add("A");
  Add("Am", true);
  Add("B");
  view.SetLayersCurrent(2);  // the mask
  view.LayersRemove(1);
  EXPECT_EQ(Order(), "bg,B");
  EXPECT_EQ(Current(), "B");
  // Removing the owner of the last other layer, a mask, keeps that layer as the
  // background instead of emptying the list.
  view.GetLayer(1)->IsMask = true;
  view.LayersRemove(0);
  EXPECT_EQ(Order(), "B");
  EXPECT_FALSE(view.GetLayer(0)->IsMask);
  EXPECT_EQ(Current(), "B");
}

TEST_F(LayerViewTest, RemovingTheSelectedLayers) {
  Add("A");
  Add("Am", true);
  Add("B");
  Add("C");
  view.SetLayersCurrent(3);  // B
  view.LayersDeselectAll();
  view.GetLayer(1)->SetSelected(true);
  view.GetLayer(4)->SetSelected(true);
  view.GetLayer(0)->SetSelected(true);  // the background is never removed here
  view.LayersRemove();
  EXPECT_EQ(Order(), "bg,B");
  EXPECT_EQ(Current(), "B");
  // Without multi-selection the current layer goes.
  view.SetLayerOptions({});
  view.LayersRemove();
  EXPECT_EQ(Order(), "bg");
}

TEST_F(LayerViewTest, ClearLeavesTheLockedBackgroundWithItsBitmapObject) {
  TQVBitmap* background = view.GetLayer(0)->Bitmap;
  Add("A");
  view.GetLayer(0)->Locked = false;
  view.GetLayer(0)->SetPosX(5);
  view.LayersClear();
  EXPECT_EQ(view.LayersCount(), 1);
  EXPECT_EQ(view.GetLayer(0)->Bitmap, background);
  EXPECT_EQ(view.QVBitmap(), background);
  EXPECT_TRUE(view.GetLayer(0)->Locked);
  EXPECT_FALSE(view.GetLayer(0)->VisibleBox);
  EXPECT_EQ(view.GetLayer(0)->PosX(), 0);
}

TEST_F(LayerViewTest, InsertKeepsMasksWithTheirOwners) {
  Add("A");
  Add("Am", true);
  view.LayersInsert(2);  // at the mask: goes below its owner
  view.CurrentLayer()->Name = "new";
  EXPECT_EQ(Order(), "bg,new,A,Am");
  EXPECT_EQ(Current(), "new");
  EXPECT_EQ(view.QVBitmap()->Width(), 10);  // shaped like the working bitmap it was made from
}

TEST_F(LayerViewTest, MovingOneLayerByCodeOrIndex) {
  struct Case {
    int32_t from, to;
    const char* order;
  };
  // Start: bg, A, B, Bm (mask of B), C.
  const Case cases[] = {
      {1, -7, "bg,B,Bm,A,C"},  // one up jumps over B with its mask
      {1, -6, "bg,B,Bm,C,A"},  // to the top
      {2, -7, "bg,A,C,B,Bm"},  // a layer with a mask moves over its own mask
      {2, 3, "bg,A,C,B,Bm"},   //
      {2, -8, "bg,B,Bm,A,C"},  // one down, the mask follows
      {2, -9, "B,Bm,bg,A,C"},  // to the bottom
      {4, -8, "bg,A,C,B,Bm"},  // one down never lands between B and its mask
      {4, 1, "bg,C,A,B,Bm"},   //
      {0, -8, "bg,A,B,Bm,C"},  // nothing below the bottom
      {4, -7, "bg,A,B,Bm,C"},  // nothing above the top
      {2, -6, "bg,A,C,B,Bm"},  //
      {1, 1, "bg,A,B,Bm,C"},   // to itself
  };
  for (const Case& c : cases) {
    view.LayersClear();
    view.GetLayer(0)->Name = "bg";
    Add("A");
    Add("B");
    Add("Bm", true);
    Add("C");
    view.SetLayersCurrent(1);
    view.LayersMove(c.from, c.to);
    EXPECT_EQ(Order(), c.order) << "move " << c.from << " to " << c.to;
    EXPECT_EQ(Current(), "A") << "move " << c.from << " to " << c.to;
  }
}

TEST_F(LayerViewTest, MovingTheSelectedLayersTogether) {
  struct Case {
    int32_t to;
    const char* order;
  };
  // Start: bg, A, B, Bm, C with A and C selected.
  const Case cases[] = {
      {-6, "bg,B,Bm,A,C"}, {-9, "A,C,bg,B,Bm"}, {-8, "A,C,bg,B,Bm"}, {-7, "bg,B,Bm,A,C"}};
  for (const Case& c : cases) {
    view.LayersClear();
    view.GetLayer(0)->Name = "bg";
    Add("A");
    Add("B");
    Add("Bm", true);
    Add("C");
    view.SetLayersCurrent(2);
    view.LayersDeselectAll();
    view.GetLayer(1)->SetSelected(true);
    view.GetLayer(4)->SetSelected(true);
    view.LayersMove(TQuorvexView::kSelectedLayers, c.to);
    EXPECT_EQ(Order(), c.order) << "to " << c.to;
    EXPECT_EQ(Current(), "B") << "to " << c.to;
  }
  // A selected layer brings its mask along.
  view.LayersClear();
  view.GetLayer(0)->Name = "bg";
  Add("A");
  Add("B");
  Add("Bm", true);
  view.LayersDeselectAll();
  view.GetLayer(2)->SetSelected(true);
  view.LayersMove(TQuorvexView::kSelectedLayers, -9);
  EXPECT_EQ(Order(), "B,Bm,bg,A");
}

TEST_F(LayerViewTest, SelectionCountsGroupsAndMasks) {
  Add("A");
  Add("Am", true);
  Add("B");
  view.LayersSelectAll(true);
  EXPECT_EQ(view.MultiSelectedLayersList(), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(view.LayersSelCount(true), 3);
  view.GetLayer(3)->Locked = true;
  view.LayersDeselectAll();
  view.LayersSelectAll(false);
  EXPECT_EQ(view.MultiSelectedLayersList(), (std::vector<int32_t>{1, 2}));
  view.LayersDeselectAll();
  EXPECT_EQ(view.MultiSelectedLayersCount(), 0);

  // Groups: the new number is at least 1000, else one above the highest.
  view.GetLayer(1)->SetGroupIndexFlag(5);
  view.LayersSelectAll(true);
  view.LayersGroup(false);
  EXPECT_EQ(view.GetLayer(0)->GroupIndex(), 1000);
  view.GetLayer(2)->SetGroupIndexFlag(1500);
  view.LayersGroup(false);
  EXPECT_EQ(view.GetLayer(3)->GroupIndex(), 1501);
  view.LayersUngroup(false);
  EXPECT_EQ(view.GetLayer(3)->GroupIndex(), 0);

  // Making a grouped layer current selects its whole group; joining a selected group
  // selects the joining layer.
  view.LayersDeselectAll();
  view.GetLayer(1)->SetGroupIndexFlag(7);
  view.GetLayer(3)->SetGroupIndexFlag(7);
  view.SetLayersCurrentEx(3, false, true);
  view.SetLayersCurrentEx(1, false, false);
  EXPECT_EQ(view.MultiSelectedLayersList(), (std::vector<int32_t>{1, 3}));
  view.LayersDeselectAll();
  view.GetLayer(1)->SetSelected(true);
  view.GetLayer(2)->SetGroupIndex(7);
  EXPECT_TRUE(view.GetLayer(2)->SelectedFlag());
  view.GetLayer(2)->SetGroupIndexFlag(0);

  // With automatic mask selection a layer's mask follows it.
  view.LayersDeselectAll();
  view.SetLayerOptions(view.LayerOptions() + loAutoSelectMask);
  view.SetLayersCurrentEx(1, false, true);
  EXPECT_TRUE(view.GetLayer(2)->SelectedFlag());

  // Without multi-selection only the current layer reads as selected.
  view.SetLayerOptions({});
  EXPECT_EQ(view.MultiSelectedLayersList(), std::vector<int32_t>{1});
  EXPECT_EQ(view.LayersSelCount(false), 1);
  view.SetLayersCurrent(0);
  EXPECT_EQ(view.LayersSelCount(false), 0);
  EXPECT_EQ(view.LayersSelCount(true), 1);
}

TEST_F(LayerViewTest, UserActionsNotifyDeselectedAndSelectedLayers) {
  Add("A");
  Add("B");
  view.SetLayerOptions(view.LayerOptions() + loAutoSelectMask);
  std::vector<std::pair<int32_t, TQVLayerEvent>> events;
  view.OnLayerNotify = [&](TObject* sender, int32_t layer, TQVLayerEvent event) {
    EXPECT_EQ(sender, &view);
    events.emplace_back(layer, event);
  };
  view.LayersSelectAll(true);
  view.SetLayersCurrentEx(1, true, true);
  EXPECT_EQ(events, (std::vector<std::pair<int32_t, TQVLayerEvent>>{{2, qvlDeselected}}));
  events.clear();
  view.SetLayersCurrentEx(2, false, true);
  EXPECT_TRUE(events.empty());
}

TEST_F(LayerViewTest, FindLayerAtHonoursTransparencyVisibilityAndSelectability) {
  // Layer 1 covers screen (10, 10) to (19, 19) with a transparent left half.
  Add("A");
  TQVLayer* a = view.GetLayer(1);
  a->ClientAreaBox = Rect(10, 10, 19, 19);
  a->Bitmap->AlphaChannel()->Fill(255.0);
  a->Bitmap->AlphaChannel()->FillRect(0, 0, 4, 9, 0);
  TQVLayer* bg = view.GetLayer(0);
  bg->ClientAreaBox = Rect(0, 0, 39, 29);
  // Screen x maps to layer bitmap x - 10 at zoom 100 with the image placed at 5,10 in the
  // 50 x 50 client of a view without a window.
  a->SetPosX(5);
  a->SetPosY(0);
  ASSERT_EQ(view.OffsetX(), 5);
  ASSERT_EQ(a->ConvXScr2Bmp(12), 2);
  struct Case {
    int32_t x, y;
    bool wholeBox;
    int32_t hit;
  };
  const Case cases[] = {
      {12, 12, false, 0},   // transparent pixel: the layer below
      {12, 12, true, 1},    // whole box counts
      {17, 12, false, 1},   // opaque pixel
      {19, 19, false, 1},   // right and bottom edges are inside
      {20, 19, false, 0},   //
      {45, 45, false, -1},  // nothing there
  };
  for (const Case& c : cases) {
    TQVSelectionOptions options = view.SelectionOptions();
    if (c.wholeBox)
      options += qvsoSelectTranspLayers;
    else
      options -= qvsoSelectTranspLayers;
    view.SetSelectionOptions(options);
    EXPECT_EQ(view.FindLayerAt(c.x, c.y, true), c.hit) << c.x << "," << c.y << " " << c.wholeBox;
  }
  view.SetSelectionOptions(view.SelectionOptions() + qvsoSelectTranspLayers);
  a->Selectable = false;
  EXPECT_EQ(view.FindLayerAt(17, 12, true), 0);
  EXPECT_EQ(view.FindLayerAt(17, 12, false), 1);
  a->Selectable = true;
  a->Visible = false;
  EXPECT_EQ(view.FindLayerAt(17, 12, true), 0);
}

TEST_F(LayerViewTest, PointInsideARotatedLayerFollowsItsDrawnCorners) {
  Add("A");
  TQVLayer* a = view.GetLayer(1);
  a->SetRotate(45);
  // A diamond around (20, 20).
  a->DrawingInfo.RotatedDest[0] = Point(20, 10);
  a->DrawingInfo.RotatedDest[1] = Point(30, 20);
  a->DrawingInfo.RotatedDest[2] = Point(20, 30);
  a->DrawingInfo.RotatedDest[3] = Point(10, 20);
  a->ClientAreaBox = Rect(10, 10, 30, 30);
  const struct {
    int32_t x, y;
    bool inside;
  } cases[] = {{20, 20, true}, {11, 11, false}, {29, 29, false}, {14, 20, true},
               {25, 16, true}, {20, 9, false},  {20, 30, false}, {31, 20, false}};
  for (const auto& c : cases)
    EXPECT_EQ(view.IsPointInsideLayer(c.x, c.y, 1), c.inside) << c.x << "," << c.y;
  // Unrotated: the box, edges included.
  a->SetRotate(0);
  EXPECT_TRUE(view.IsPointInsideLayer(30, 30, 1));
  EXPECT_TRUE(view.IsPointInsideLayer(11, 11, 1));
  EXPECT_FALSE(view.IsPointInsideLayer(31, 30, 1));
  EXPECT_FALSE(view.IsPointInsideLayer(20, 20, -1));
  EXPECT_FALSE(view.IsPointInsideLayer(20, 20, 9));
  a->Visible = false;
  EXPECT_FALSE(view.IsPointInsideLayer(20, 20, 1));
}

TEST_F(LayerViewTest, SyncResizesEveryLayerToTheLargestWithTransparentFill) {
  view.SetBackground(TRGB2TColor(kRed));
  view.QVBitmap()->Fill(static_cast<double>(TRGB2TColor(kGreen)));
  const int32_t wide = view.LayersAdd(SolidBitmap(60, 10, kGreen), false);
  view.LayersAdd(SolidBitmap(10, 50, kGreen), false);
  EXPECT_EQ(view.MaxLayerWidth(), 40);
  view.SetLayersSync(true);
  EXPECT_EQ(view.MaxLayerWidth(), 60);
  EXPECT_EQ(view.MaxLayerHeight(), 50);
  for (int32_t i = 0; i < view.LayersCount(); ++i) {
    TQVBitmap* b = view.GetLayer(i)->Bitmap;
    ASSERT_EQ(b->Width(), 60) << i;
    ASSERT_EQ(b->Height(), 50) << i;
    ASSERT_TRUE(b->HasAlphaChannel()) << i;
    EXPECT_EQ(b->Alpha(0, 0), 255) << i;  // old pixels stay opaque at the top-left
    EXPECT_EQ(b->Pixels(0, 0), kGreen) << i;
    EXPECT_EQ(b->Alpha(59, 49), 0) << i;  // new pixels are transparent background
    EXPECT_EQ(b->Pixels(59, 49), kRed) << i;
  }
  EXPECT_EQ(view.GetLayer(wide)->Bitmap->Alpha(59, 9), 255);
  // Switching it off leaves the layers as they are.
  view.SetLayersSync(false);
  EXPECT_EQ(view.GetLayer(0)->Bitmap->Width(), 60);
}

}  // namespace
