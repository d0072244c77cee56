// Selection, groups and masks of layers.
#include <algorithm>

#include "view/core/layer_stack.h"

// Selection is cleared only when multi-select goes from allowed to not allowed; turning it on, or
// changing other options, keeps the current selection.
void TQVLayerStack::SetLayerOptions(TQVLayerOptions value) {
  const bool wasMulti = LayersAllowMultiSelect();
  fLayerOptions = value;
  if (wasMulti && !LayersAllowMultiSelect()) LayersDeselectAll();
}

// Does nothing unless multi-select is allowed. Layer 0 is always deselected and never selected
// here, and locked layers are skipped unless bIncludeLocked is set.
void TQVLayerStack::LayersSelectAll(bool bIncludeLocked) {
  if (!LayersAllowMultiSelect()) return;
  fLayers[0]->SetSelectedFlag(false);
  for (int32_t i = 1; i < LayersCount(); ++i)
    if (!fLayers[i]->Locked || bIncludeLocked) fLayers[i]->SetSelectedFlag(true);
  LayersUpdate(false);
}

void TQVLayerStack::LayersDeselectAll() {
  for (auto& layer : fLayers) layer->SetSelectedFlag(false);
  LayersUpdate(false);
}

// With multi-select, counts selected flags from layer 1, or from layer 0 when the background
// counts. Without it, the current layer is the selection: 1 when any current layer exists, or,
// without the background, 1 only when the current index is above 0.
int32_t TQVLayerStack::LayersSelCount(bool bCountBackgroundLayer) {
  if (LayersAllowMultiSelect()) {
    int32_t count = 0;
    for (int32_t i = bCountBackgroundLayer ? 0 : 1; i < LayersCount(); ++i)
      if (fLayers[i]->SelectedFlag()) ++count;
    return count;
  }
  if (bCountBackgroundLayer) return CurrentLayer() ? 1 : 0;
  return fLayersCurrent > 0 ? 1 : 0;
}

int32_t TQVLayerStack::MultiSelectedLayersCount() {
  return static_cast<int32_t>(MultiSelectedLayersList().size());
}

// Tests Selected(), not SelectedFlag(), and lists ascending indices including layer 0.
std::vector<int32_t> TQVLayerStack::MultiSelectedLayersList() {
  std::vector<int32_t> list;
  for (int32_t i = 0; i < LayersCount(); ++i)
    if (fLayers[i]->Selected()) list.push_back(i);
  return list;
}

void TQVLayerStack::LayersGroup(bool bSelectedOnly) {
  int32_t highest = 0;
  for (auto& layer : fLayers) highest = std::max(highest, layer->GroupIndex());
  // The new index is one past the highest in use, and at least 1000. For example, highest 0 gives
  // 1000 and highest 1200 gives 1201. At INT32_MAX it stays INT32_MAX, so the layers join that
  // existing group.
  const int32_t group = std::max(1000, highest == INT32_MAX ? highest : highest + 1);
  for (auto& layer : fLayers)
    if (!bSelectedOnly || layer->Selected()) layer->SetGroupIndexFlag(group);
}

// Index 0 means no group, which SelectByGroupIndex ignores.
void TQVLayerStack::LayersUngroup(bool bSelectedOnly) {
  for (auto& layer : fLayers)
    if (!bSelectedOnly || layer->Selected()) layer->SetGroupIndexFlag(0);
}

void TQVLayerStack::SelectByGroupIndex(int32_t GroupIndex, bool bSelect, bool bUserAction) {
  if (GroupIndex == 0) return;
  for (int32_t i = 0; i < LayersCount(); ++i) {
    if (fLayers[i]->GroupIndex() != GroupIndex) continue;
    fLayers[i]->SetSelectedFlag(bSelect);
    // The mask directly above each grouped layer follows it when loAutoSelectMask is set.
    SelectMaskOfLayer(i, bSelect, bUserAction);
    if (bUserAction) DoLayerNotify(i, bSelect ? qvlSelected : qvlDeselected);
  }
}

void TQVLayerStack::SelectMaskOfLayer(int32_t idx, bool bSelect, bool bUserAction) {
  if (!fLayerOptions.Contains(loAutoSelectMask)) return;
  // The mask of layer idx is the layer at idx + 1. There is none for the top layer or for a
  // negative idx.
  if (idx < 0 || idx + 1 >= LayersCount()) return;
  TQVLayer* mask = fLayers[idx + 1].get();
  // A layer already in the requested state is left alone, so no duplicate notification is sent.
  if (!mask->IsMask || mask->SelectedFlag() == bSelect) return;
  mask->SetSelectedFlag(bSelect);
  if (bUserAction) DoLayerNotify(idx + 1, bSelect ? qvlSelected : qvlDeselected);
}
