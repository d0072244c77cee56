// The layer list: the current layer, adding, inserting, removing, moving and keeping
// layers at one size.
#include "view/core/layer_stack.h"

#include <algorithm>
#include <string>

namespace {

// The message carries the offending index.
[[noreturn]] void ListIndexError(int32_t idx) {
  throw EListError("List index out of bounds (" + std::to_string(idx) + ")");
}

}  // namespace

// Layer 0 takes the working bitmap itself, so fQVBitmap and layer 0's Bitmap are one object. The
// list starts with one layer.
TQVLayerStack::TQVLayerStack() {
  auto* working = new TQVBitmap();
  fLayers.push_back(std::make_unique<TQVLayer>(this, working, true));
  fLayers[0]->VisibleBox = false;
  fLayers[0]->Locked = true;
  fQVBitmap = working;
  fLayersCurrent = 0;
}

// fQVBitmap pointed at a layer's bitmap, so it is cleared together with the list.
TQVLayerStack::~TQVLayerStack() {
  fLayers.clear();
  fQVBitmap = nullptr;
}

// The base hooks do nothing. The view that derives from the stack overrides them.
void TQVLayerStack::LayersUpdate(bool) {}

void TQVLayerStack::LayersBitmapChanged() {}

// A null geometry makes the layers' screen conversions give 0.
const TQVViewGeometry* TQVLayerStack::LayersGeometry() const {
  return nullptr;
}

TColor TQVLayerStack::LayersBackground() const {
  // What a view starts with.
  return clBtnFace;
}

TQuorvexIO* TQVLayerStack::LayersIO() {
  return nullptr;
}

void TQVLayerStack::DoLayerNotify(int32_t, TQVLayerEvent) {}

// Only a bitmap with pixels is filled. The update hook is called either way.
void TQVLayerStack::ClearWorkingBitmap() {
  if (fQVBitmap && !fQVBitmap->IsEmpty()) {
    fQVBitmap->Fill(static_cast<double>(LayersBackground()));
    fQVBitmap->RemoveAlphaChannel();
  }
  LayersUpdate(false);
}

TQVLayer* TQVLayerStack::GetLayer(int32_t idx) {
  if (idx < 0 || idx >= LayersCount()) ListIndexError(idx);
  return fLayers[idx].get();
}

// Null while fLayersCurrent is -1, which list operations set while the indices are shifting.
TQVLayer* TQVLayerStack::CurrentLayer() {
  if (fLayersCurrent < 0 || fLayersCurrent >= LayersCount()) return nullptr;
  return fLayers[fLayersCurrent].get();
}

// Found by object identity, because indices move when layers are inserted, erased or moved. A
// layer no longer in the list gives -1.
int32_t TQVLayerStack::IndexOfLayer(const TQVLayer* layer) const {
  for (size_t i = 0; i < fLayers.size(); ++i)
    if (fLayers[i].get() == layer) return static_cast<int32_t>(i);
  return -1;
}

// Skipped when no layer is current, that is when fLayersCurrent is -1.
void TQVLayerStack::StoreWorkingBitmap() {
  if (fLayersCurrent >= 0 && fLayersCurrent < LayersCount())
    fLayers[fLayersCurrent]->Bitmap = fQVBitmap;
}

// No bounds check: callers pass an index inside the list.
void TQVLayerStack::TakeWorkingBitmapFrom(int32_t idx) {
  fQVBitmap = fLayers[idx]->Bitmap;
}

void TQVLayerStack::SetLayersCurrent(int32_t value) {
  SetLayersCurrentEx(value, false, false);
}

// Works in three steps: deselect the others, switch the current layer and its working bitmap, then
// select the new current layer with its group and mask. The view is updated once at the end.
void TQVLayerStack::SetLayersCurrentEx(int32_t idx, bool bUserAction, bool bDeselectAll) {
  bool needUpdate = false;
  const bool multi = LayersAllowMultiSelect();
  if (bDeselectAll && multi) {
    for (int32_t i = 0; i < LayersCount(); ++i) {
      // The layer being made current keeps its selection.
      if (i == idx || !fLayers[i]->SelectedFlag()) continue;
      fLayers[i]->SetSelectedFlag(false);
      if (bUserAction) DoLayerNotify(i, qvlDeselected);
    }
    needUpdate = true;
  }
  // Asking for the layer that is already current does not switch. Callers that set fLayersCurrent
  // to -1 first force the switch even for the same index.
  if (idx >= 0 && idx < LayersCount() && idx != fLayersCurrent) {
    // The old current layer gets the working bitmap object back before another one is taken.
    StoreWorkingBitmap();
    // An unselectable layer hands the current role to the nearest selectable one below it;
    // layer 0 is always accepted.
    for (;;) {
      fLayersCurrent = idx;
      if (fLayers[idx]->Selectable || idx == 0 || !LayersSelectConstrains) break;
      --idx;
    }
    // The working bitmap comes from the layer finally chosen by the walk.
    TakeWorkingBitmapFrom(idx);
    LayersBitmapChanged();
    needUpdate = true;
  }
  // This uses idx after the walk, so the layer that ended up current is the one selected, along
  // with its group and its mask.
  if (multi && idx >= 0 && idx < LayersCount() && !fLayers[idx]->SelectedFlag()) {
    fLayers[idx]->SetSelectedFlag(true);
    SelectByGroupIndex(fLayers[idx]->GroupIndex(), true, bUserAction);
    SelectMaskOfLayer(idx, true, bUserAction);
    needUpdate = true;
  }
  if (needUpdate) LayersUpdate(bUserAction);
}

// A layer that is gone falls back to layer 0. The index is set directly, so the selection is not
// touched.
void TQVLayerStack::MakeCurrentAgain(const TQVLayer* layer) {
  const int32_t idx = IndexOfLayer(layer);
  fLayersCurrent = idx >= 0 ? idx : 0;
  TakeWorkingBitmapFrom(fLayersCurrent);
  LayersBitmapChanged();
  LayersUpdate(false);
}

// Setting -1 makes SetLayersCurrentEx switch even when near equals the old index. With 4 layers
// and current layer 3 removed, min(3, 2) makes layer 2 current.
void TQVLayerStack::AfterRemoval(const TQVLayer* current, bool currentRemoved, int32_t near) {
  fLayersCurrent = -1;
  // Either way the view is updated once, by the call that makes a layer current.
  if (currentRemoved)
    SetLayersCurrentEx(std::min(near, LayersCount() - 1), false, false);
  else
    MakeCurrentAgain(current);
}

// The change is counted before the layer becomes current. With deselect-all, under multi-selection
// only the new layer stays selected.
int32_t TQVLayerStack::AppendLayer(std::unique_ptr<TQVLayer> layer) {
  fLayers.push_back(std::move(layer));
  const int32_t idx = LayersCount() - 1;
  LayersChanged();
  SetLayersCurrentEx(idx, false, true);
  return idx;
}

// The new layer's bitmap is shaped like the working bitmap. After AppendLayer the working bitmap
// is that new layer's, so ClearWorkingBitmap fills the new layer and not the old one.
int32_t TQVLayerStack::LayersAdd() {
  StoreWorkingBitmap();
  const int32_t idx = AppendLayer(std::make_unique<TQVLayer>(this, fQVBitmap, false));
  ClearWorkingBitmap();
  return idx;
}

int32_t TQVLayerStack::LayersAdd(int32_t Width, int32_t Height, TQVPixelFormat PixelFormat,
                                 int32_t PosX, int32_t PosY) {
  StoreWorkingBitmap();
  auto layer = std::make_unique<TQVLayer>(this, new TQVBitmap(Width, Height, PixelFormat), true);
  layer->SetPosX(PosX);
  layer->SetPosY(PosY);
  return AppendLayer(std::move(layer));
}

// A null bitmap gives an empty one. Without DoCopy the layer holds the caller's object itself.
int32_t TQVLayerStack::LayersAdd(TQVBitmap* Bitmap, bool DoCopy) {
  StoreWorkingBitmap();
  TQVBitmap* taken = nullptr;
  if (!Bitmap)
    taken = new TQVBitmap();
  else
    taken = DoCopy ? new TQVBitmap(Bitmap) : Bitmap;
  return AppendLayer(std::make_unique<TQVLayer>(this, taken, true));
}

// The new layer goes below the layer at Position. With an owner at 2 and its mask at 3, Insert(3)
// inserts at 2, below the owner.
void TQVLayerStack::LayersInsert(int32_t Position) {
  if (Position < 0 || Position >= LayersCount()) ListIndexError(Position);
  StoreWorkingBitmap();
  // A mask is never separated from its owner below it.
  if (fLayers[Position]->IsMask && Position > 0) --Position;
  fLayers.insert(fLayers.begin() + Position, std::make_unique<TQVLayer>(this, fQVBitmap, false));
  LayersChanged();
  // Indices shifted, so -1 forces SetLayersCurrentEx to switch to Position.
  fLayersCurrent = -1;
  SetLayersCurrentEx(Position, false, true);
}

void TQVLayerStack::LayersRemove(int32_t idx) {
  if (LayersCount() < 2 || idx < 0 || idx >= LayersCount()) return;
  StoreWorkingBitmap();
  const TQVLayer* current = CurrentLayer();
  // The mask above goes with its owner, unless that would leave the list empty.
  bool currentRemoved = current == fLayers[idx].get();
  // With only two layers, an owner at 0 and a mask at 1, removing both would empty the list. So
  // the mask loses its flag and stays.
  if (idx + 1 < LayersCount() && fLayers[idx + 1]->IsMask) {
    if (LayersCount() > 2) {
      currentRemoved = currentRemoved || current == fLayers[idx + 1].get();
      // The mask above is erased first, so idx still points at its owner.
      fLayers.erase(fLayers.begin() + idx + 1);
    } else {
      fLayers[idx + 1]->IsMask = false;
    }
  }
  fLayers.erase(fLayers.begin() + idx);
  LayersChanged();
  // near is idx, the slot that the layer above moved into.
  AfterRemoval(current, currentRemoved, idx);
}

// Under multi-selection the walk runs from the top down to 1, so layer 0 is never removed here.
// Erasing above i never shifts the layers still to be visited. A selected owner takes its mask
// with it even when the mask is not selected.
void TQVLayerStack::LayersRemove() {
  if (LayersCount() < 2) return;
  if (!LayersAllowMultiSelect()) {
    LayersRemove(fLayersCurrent);
    return;
  }
  StoreWorkingBitmap();
  const int32_t oldCurrent = fLayersCurrent;
  const TQVLayer* current = CurrentLayer();
  const int32_t countBefore = LayersCount();
  bool currentRemoved = false;
  for (int32_t i = LayersCount() - 1; i >= 1; --i) {
    // Checked again because one pass can shrink the list by two.
    if (i >= LayersCount() || !fLayers[i]->SelectedFlag()) continue;
    if (i + 1 < LayersCount() && fLayers[i + 1]->IsMask) {
      currentRemoved = currentRemoved || current == fLayers[i + 1].get();
      fLayers.erase(fLayers.begin() + i + 1);
    }
    currentRemoved = currentRemoved || current == fLayers[i].get();
    fLayers.erase(fLayers.begin() + i);
  }
  if (LayersCount() != countBefore) LayersChanged();
  // near is the old current index.
  AfterRemoval(current, currentRemoved, oldCurrent);
}

// Layers are dropped down to layer 0, which becomes current. SetDefaults then resets layer 0, and
// the lock and the hidden box are applied again on top of it.
void TQVLayerStack::LayersClear() {
  StoreWorkingBitmap();
  while (LayersCount() > 1) fLayers.pop_back();
  fLayersCurrent = -1;
  SetLayersCurrentEx(0, false, false);
  TQVLayer* background = fLayers[0].get();
  background->SetDefaults();
  background->VisibleBox = false;
  background->Locked = true;
  LayersChanged();
  ClearWorkingBitmap();
}

// The insert happens in the shortened list. Moving 1 to 3 in 5 layers leaves the layer at index 3.
void TQVLayerStack::MoveLayerObject(int32_t from, int32_t to) {
  if (from == to) return;
  std::unique_ptr<TQVLayer> moving = std::move(fLayers[from]);
  fLayers.erase(fLayers.begin() + from);
  fLayers.insert(fLayers.begin() + to, std::move(moving));
}

// The order is recorded so LayersChanged runs only when the order really changed. MakeCurrentAgain
// keeps the same layer object current wherever it moved.
void TQVLayerStack::LayersMove(int32_t CurIndex, int32_t NewIndex) {
  if (CurIndex != kSelectedLayers && (CurIndex < 0 || CurIndex >= LayersCount())) return;
  StoreWorkingBitmap();
  const TQVLayer* current = CurrentLayer();
  std::vector<const TQVLayer*> orderBefore;
  for (const auto& layer : fLayers) orderBefore.push_back(layer.get());
  fLayersCurrent = -1;
  if (CurIndex == kSelectedLayers)
    LayersMoveSelected(NewIndex);
  else
    LayersMoveSingle(CurIndex, NewIndex);
  for (int32_t i = 0; i < LayersCount(); ++i) {
    if (fLayers[i].get() == orderBefore[i]) continue;
    LayersChanged();
    break;
  }
  MakeCurrentAgain(current);
}

// Move codes become target indices, and an explicit index is used as given. A target outside the
// list, or the layer's own place, does nothing.
void TQVLayerStack::LayersMoveSingle(int32_t curIndex, int32_t newIndex) {
  const int32_t count = LayersCount();
  int32_t target = newIndex;
  if (newIndex == kLayerToBottom)
    target = 0;
  else if (newIndex == kLayerDown)
    target = curIndex - 1;
  else if (newIndex == kLayerUp)
    target = curIndex + 1;
  else if (newIndex == kLayerToTop)
    target = count - 1;
  if (target < 0 || target >= count || target == curIndex) return;
  const bool hasMask = curIndex + 1 < count && fLayers[curIndex + 1]->IsMask;
  // One step up moves over the layer's own mask.
  if (hasMask && target == curIndex + 1) {
    // A layer at 1 with its mask at 2 moving one up targets 3. With only 3 layers it stays where
    // it is.
    ++target;
    if (target >= count) return;
  }
  const bool up = target > curIndex;
  // The layer travels with its mask: take both out, then put them back together where the
  // layer alone would have landed.
  const int32_t groupSize = hasMask ? 2 : 1;
  std::vector<std::unique_ptr<TQVLayer>> group;
  for (int32_t i = 0; i < groupSize; ++i) group.push_back(std::move(fLayers[curIndex + i]));
  fLayers.erase(fLayers.begin() + curIndex, fLayers.begin() + curIndex + groupSize);
  // Going up, the list has shrunk by the group. With 6 layers, an owner at 1 and its mask at 2
  // moving to the top give target 5, and the group is inserted at 4, ending at 4 and 5.
  int32_t insertAt = up ? target - (groupSize - 1) : target;
  // Never between another layer and its mask: above the mask going up, below the owner
  // going down.
  if (insertAt > 0 && insertAt < LayersCount() && fLayers[insertAt]->IsMask)
    insertAt += up ? 1 : -1;
  for (int32_t i = 0; i < groupSize; ++i)
    fLayers.insert(fLayers.begin() + insertAt + i, std::move(group[i]));
}

// Selected layers and the masks of selected owners are collected bottom to top.
void TQVLayerStack::LayersMoveSelected(int32_t newIndex) {
  std::vector<const TQVLayer*> collected;
  for (int32_t i = 0; i < LayersCount(); ++i) {
    const bool ownerSelected = i > 0 && fLayers[i]->IsMask && fLayers[i - 1]->SelectedFlag();
    if (fLayers[i]->SelectedFlag() || ownerSelected) collected.push_back(fLayers[i].get());
  }
  if (collected.empty()) return;
  const int32_t count = LayersCount();
  const int32_t first = IndexOfLayer(collected.front());
  const int32_t last = IndexOfLayer(collected.back());
  int32_t target = newIndex;
  if (newIndex == kLayerToBottom)
    target = 0;
  else if (newIndex == kLayerDown)
    target = std::max(0, first - 1);
  else if (newIndex == kLayerUp)
    target = std::min(count - 1, last + 1);
  else if (newIndex == kLayerToTop)
    target = count - 1;
  if (target < 0 || target >= count) return;
  // Going up, each layer from the bottom goes to the target, and going down each from the top.
  // Either way the group keeps its order: moving 1 and 2 of 6 to the top leaves them at 4 and 5.
  if (first < target) {
    for (const TQVLayer* layer : collected) MoveLayerObject(IndexOfLayer(layer), target);
  } else {
    for (auto it = collected.rbegin(); it != collected.rend(); ++it)
      MoveLayerObject(IndexOfLayer(*it), target);
  }
}

// Only turning synchronisation on resizes layers. Turning it off leaves the sizes as they are.
void TQVLayerStack::SetLayersSync(bool value) {
  if (value == fLayersSync) return;
  fLayersSync = value;
  if (value) {
    int32_t width = 0, height = 0;
    SyncLayerSizes(width, height);
    LayersUpdate(false);
  }
}

// The out values start at layer 0's size and are given even without synchronisation. Layer 0 at
// 800×600 and layer 1 at 1024×500 give 1024×600, and both layers are grown to it.
void TQVLayerStack::SyncLayerSizes(int32_t& maxWidth, int32_t& maxHeight) {
  StoreWorkingBitmap();
  TQVBitmap* background = fLayers[0]->Bitmap;
  maxWidth = background ? background->Width() : 0;
  maxHeight = background ? background->Height() : 0;
  if (!fLayersSync || LayersCount() < 2) return;
  for (int32_t i = 1; i < LayersCount(); ++i) {
    TQVBitmap* b = fLayers[i]->Bitmap;
    if (!b) continue;
    maxWidth = std::max(maxWidth, b->Width());
    maxHeight = std::max(maxHeight, b->Height());
  }
  // Canvas resize anchored top-left: new pixels in the background colour, transparent.
  for (auto& layer : fLayers) {
    TQVBitmap* b = layer->Bitmap;
    if (!b || b->IsEmpty()) continue;
    if (b->Width() == maxWidth && b->Height() == maxHeight) continue;
    // An alpha channel is made first, so the grown area takes the alpha of 0 passed to Resize.
    b->AlphaChannel();
    b->Resize(maxWidth, maxHeight, static_cast<double>(LayersBackground()), 0, qvhLeft, qvvTop);
    // Each resized layer counts as its own change.
    LayersChanged();
  }
  // Any alpha channel whose size no longer matches its bitmap is brought to the bitmap's size,
  // anchored top-left.
  for (auto& layer : fLayers) {
    TQVBitmap* b = layer->Bitmap;
    TQVBitmap* alpha = b ? b->AlphaChannelOpt() : nullptr;
    if (!alpha) continue;
    if (alpha->Width() != b->Width() || alpha->Height() != b->Height())
      alpha->Resize(b->Width(), b->Height(), 0, 0, qvhLeft, qvvTop);
  }
}
