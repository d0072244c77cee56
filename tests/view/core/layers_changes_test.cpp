// What counts as a change of the layers: everything a layers file would hold differently
// (layers added, inserted, removed, reordered, cleared, loaded), and nothing else (making a
// layer current, selecting, a move that goes nowhere, a save). The settings image tells
// directly written settings apart, the selection left out.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "raster/stream.h"
#include "tests/view/core/layers_file_support.h"
#include "view/core/layer_stack.h"

namespace {

using namespace qvtest;

// Three layers over the background; the first and the last (added last, so current) are
// selected.
void FillStack(TQVLayerStack& stack) {
  // The Coded bitmap belongs to the unique_ptr and is deleted at the end of this statement, so it
  // serves only as the source the background is assigned from.
  stack.QVBitmap()->Assign(std::unique_ptr<TQVBitmap>(Coded(40, 30, 1, false)).get());
  // Layer 0 is the background, so seeds 2, 3 and 4 become layers 1 to 3, and 3 is the top index
  // the cases below move and remove against.
  for (uint8_t seed : {2, 3, 4}) stack.LayersAdd(Coded(10, 8, seed, true), false);
  stack.GetLayer(1)->SetSelectedFlag(true);
}

// Each TEST_F starts from the filled four-layer stack.
struct LayersChangesTest : ::testing::Test {
  void SetUp() override { FillStack(stack); }
  TQVLayerStack stack;
};

// A stack that counts the notifications the view would hear.
struct TCountingStack : TQVLayerStack {
  // Counts calls to the overridden notification, one per call.
  int notified = 0;
  void LayersChangeNotify() override { ++notified; }
};

// Each case runs on a fresh filled stack, so no case sees another's changes.
TEST(LayersChanges, EveryListOperationIsOneChangeAndTheViewHearsOfIt) {
  struct Case {
    const char* what;
    std::function<void(TQVLayerStack&)> run;
    bool changes;
  } cases[] = {
      {"add", [](TQVLayerStack& s) { s.LayersAdd(); }, true},
      {"add a bitmap", [](TQVLayerStack& s) { s.LayersAdd(Coded(3, 3, 9, false), false); }, true},
      {"insert", [](TQVLayerStack& s) { s.LayersInsert(1); }, true},
      {"remove one", [](TQVLayerStack& s) { s.LayersRemove(2); }, true},
      {"remove the selected", [](TQVLayerStack& s) { s.LayersRemove(); }, true},
      {"clear", [](TQVLayerStack& s) { s.LayersClear(); }, true},
      {"move up", [](TQVLayerStack& s) { s.LayersMove(1, TQVLayerStack::kLayerUp); }, true},
      {"move the selected to the top",
       [](TQVLayerStack& s) { s.LayersMove(TQVLayerStack::kSelectedLayers, TQVLayerStack::kLayerToTop); },
       true},
      {"move the top one up (nowhere)", [](TQVLayerStack& s) { s.LayersMove(3, TQVLayerStack::kLayerUp); }, false},
      {"remove outside the list", [](TQVLayerStack& s) { s.LayersRemove(7); }, false},
      {"make another layer current", [](TQVLayerStack& s) { s.SetLayersCurrent(1); }, false},
      {"select all", [](TQVLayerStack& s) { s.LayersSelectAll(); }, false},
      {"deselect all", [](TQVLayerStack& s) { s.LayersDeselectAll(); }, false},
      {"save", [](TQVLayerStack& s) { TMemoryStream out; s.LayersSaveToStream(&out, -1); }, false},
  };
  for (const Case& c : cases) {
    TCountingStack stack;
    FillStack(stack);
    const uint64_t before = stack.LayersChangeCount();
    // FillStack's own adds also notify, so the count restarts here to hold only what the case
    // does.
    stack.notified = 0;
    c.run(stack);
    // The counter's growth over the one operation; for "add" it is expected to be positive and
    // equal to `notified`. An operation that bumps it twice must therefore notify twice.
    const uint64_t changes = stack.LayersChangeCount() - before;
    EXPECT_EQ(changes > 0, c.changes) << c.what;
    EXPECT_EQ(stack.notified, static_cast<int>(changes)) << c.what << ": the view hears of each";
  }
}

// A one-layer file loaded into an empty stack leaves the layer count alike, yet it must still
// raise the change counter.
TEST_F(LayersChangesTest, LoadingAFileIsAChangeEvenOfASingleLayer) {
  TQVLayerStack single;
  single.QVBitmap()->Assign(std::unique_ptr<TQVBitmap>(Coded(5, 5, 7, false)).get());
  TMemoryStream file;
  single.LayersSaveToStream(&file, -1);
  TQVLayerStack target;
  const uint64_t before = target.LayersChangeCount();
  // Saving left the position at the end; the load reads from the start.
  file.SetPosition(0);
  ASSERT_TRUE(target.LayersLoadFromStream(&file));
  EXPECT_GT(target.LayersChangeCount(), before);
}

TEST_F(LayersChangesTest, TheSettingsImageFollowsStoredSettingsButNotTheSelection) {
  // The image taken before selection and current-layer changes, which must leave it byte for byte
  // equal.
  const std::vector<uint8_t> start = stack.LayersSettingsImage();
  stack.GetLayer(2)->SetSelectedFlag(true);
  stack.SetLayersCurrent(1);
  EXPECT_EQ(stack.LayersSettingsImage(), start) << "selection and the current layer are no settings";

  // Each edit alters one setting a layers file stores, so each must change the image.
  const std::vector<std::function<void(TQVLayer&)>> edits = {
      [](TQVLayer& l) { l.Locked = true; },
      [](TQVLayer& l) { l.Visible = false; },
      [](TQVLayer& l) { l.SetPosX(l.PosX() + 1); },
      [](TQVLayer& l) { l.SetRotate(30); },
      [](TQVLayer& l) { l.RotateCenterX = 0.25; },
      [](TQVLayer& l) { l.SetWidth(99); },
      [](TQVLayer& l) { l.Name = "renamed"; },
      [](TQVLayer& l) { l.SetGroupIndexFlag(1000); },
  };
  // A fresh stack per edit compares each edit alone against an unedited image, not against the
  // previous edit's result.
  for (size_t i = 0; i < edits.size(); ++i) {
    TQVLayerStack other;
    FillStack(other);
    const std::vector<uint8_t> before = other.LayersSettingsImage();
    edits[i](*other.GetLayer(2));
    EXPECT_NE(other.LayersSettingsImage(), before) << "edit " << i;
  }
}

}  // namespace
