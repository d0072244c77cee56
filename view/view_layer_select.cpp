// Selection, groups and masks of layers, layer notifications and hit testing.
#include <algorithm>

#include "view/quorvex_view.h"

void TQuorvexView::SetLayerOptions(TQVLayerOptions value) {
  // Clears the selection only when switching from multi-select to single-select.
  const bool wasMulti = LayersAllowMultiSelect();
  fLayerOptions = value;
  if (wasMulti && !LayersAllowMultiSelect()) LayersDeselectAll();
}

void TQuorvexView::LayersSelectAll(bool bIncludeLocked) {
  if (!LayersAllowMultiSelect()) return;
  // Background layer 0 is never part of a select-all.
  fLayers[0]->SetSelectedFlag(false);
  for (int32_t i = 1; i < LayersCount(); ++i)
    if (!fLayers[i]->Locked || bIncludeLocked) fLayers[i]->SetSelectedFlag(true);
  Update();
}

void TQuorvexView::LayersDeselectAll() {
  for (auto& layer : fLayers) layer->SetSelectedFlag(false);
  Update();
}

int32_t TQuorvexView::LayersSelCount(bool bCountBackgroundLayer) {
  if (LayersAllowMultiSelect()) {
    int32_t count = 0;
    for (int32_t i = bCountBackgroundLayer ? 0 : 1; i < LayersCount(); ++i)
      if (fLayers[i]->SelectedFlag()) ++count;
    return count;
  }
  // Without multi-select, the count is 1 when there is a current layer, whatever its index.
  if (bCountBackgroundLayer) return CurrentLayer() ? 1 : 0;
  // With the background excluded, only a current index above 0 counts.
  return fLayersCurrent > 0 ? 1 : 0;
}

int32_t TQuorvexView::MultiSelectedLayersCount() {
  return static_cast<int32_t>(MultiSelectedLayersList().size());
}

std::vector<int32_t> TQuorvexView::MultiSelectedLayersList() {
  // Indices come in ascending order, layer 0 included.
  std::vector<int32_t> list;
  for (int32_t i = 0; i < LayersCount(); ++i)
    if (fLayers[i]->Selected()) list.push_back(i);
  return list;
}

void TQuorvexView::LayersGroup(bool bSelectedOnly) {
  int32_t highest = 0;
  for (auto& layer : fLayers) highest = std::max(highest, layer->GroupIndex());
  // The new group number is one above the highest in use, but at least 1000, and it stays
  // INT32_MAX instead of overflowing: a highest of 1004 gives 1005, and a highest of 3 gives 1000.
  const int32_t group = std::max(1000, highest == INT32_MAX ? highest : highest + 1);
  for (auto& layer : fLayers)
    if (!bSelectedOnly || layer->Selected()) layer->SetGroupIndexFlag(group);
}

void TQuorvexView::LayersUngroup(bool bSelectedOnly) {
  for (auto& layer : fLayers)
    if (!bSelectedOnly || layer->Selected()) layer->SetGroupIndexFlag(0);
}

void TQuorvexView::SelectByGroupIndex(int32_t GroupIndex, bool bSelect, bool bUserAction) {
  // Group 0 marks ungrouped layers, so it never selects anything.
  if (GroupIndex == 0) return;
  for (int32_t i = 0; i < LayersCount(); ++i) {
    if (fLayers[i]->GroupIndex() != GroupIndex) continue;
    fLayers[i]->SetSelectedFlag(bSelect);
    // The mask directly above each group member follows its selection.
    SelectMaskOfLayer(i, bSelect, bUserAction);
    // Notifications go out only for user actions, one per grouped layer.
    if (bUserAction) DoLayerNotify(i, bSelect ? qvlSelected : qvlDeselected);
  }
}

void TQuorvexView::SelectMaskOfLayer(int32_t idx, bool bSelect, bool bUserAction) {
  if (!fLayerOptions.Contains(loAutoSelectMask)) return;
  // The mask is the layer directly above idx, so the last layer has none.
  if (idx < 0 || idx + 1 >= LayersCount()) return;
  TQVLayer* mask = fLayers[idx + 1].get();
  // Skipped when the next layer is not a mask or is already in the wanted state, so a notification
  // is not repeated.
  if (!mask->IsMask || mask->SelectedFlag() == bSelect) return;
  mask->SetSelectedFlag(bSelect);
  if (bUserAction) DoLayerNotify(idx + 1, bSelect ? qvlSelected : qvlDeselected);
}

void TQuorvexView::DoLayerNotify(int32_t layer, TQVLayerEvent event) {
  if (OnLayerNotify) OnLayerNotify(this, layer, event);
}

int32_t TQuorvexView::FindLayerAt(int32_t x, int32_t y, bool SelectablesOnly) {
  const bool wholeBox = fSelectionOptions.Contains(qvsoSelectTranspLayers);
  // Walks from the topmost layer down, so the first hit wins; -1 means nothing was hit.
  for (int32_t i = LayersCount() - 1; i >= 0; --i) {
    TQVLayer* layer = fLayers[i].get();
    // Selectable matters only when SelectablesOnly and LayersSelectConstrains are both set.
    if (SelectablesOnly && LayersSelectConstrains && !layer->Selectable) continue;
    if (!layer->Visible) continue;
    const TRect& box = layer->ClientAreaBox;
    if (x < box.Left || x > box.Right || y < box.Top || y > box.Bottom) continue;
    TQVBitmap* bitmap = layer->Bitmap;
    // A layer without an alpha channel, or any layer under qvsoSelectTranspLayers, is hit anywhere
    // in its box.
    if (!bitmap || !bitmap->HasAlphaChannel() || wholeBox) return i;
    // Only the layer's non-transparent pixels are hits (rotation is not considered).
    const int32_t w = bitmap->Width(), h = bitmap->Height();
    if (w <= 0 || h <= 0) continue;
    // The clamp maps the box's inclusive right and bottom edges onto the last bitmap pixel.
    const int32_t bx = std::clamp(layer->ConvXScr2Bmp(x), 0, w - 1);
    const int32_t by = std::clamp(layer->ConvYScr2Bmp(y), 0, h - 1);
    if (bitmap->Alpha(bx, by) != 0) return i;
  }
  return -1;
}

bool TQuorvexView::IsPointInsideLayer(int32_t x, int32_t y, int32_t idx) {
  if (idx < 0 || idx >= LayersCount()) return false;
  TQVLayer* layer = fLayers[idx].get();
  if (!layer->Visible) return false;
  if (layer->Rotate() != 0) {
    // Even-odd crossing test on the drawn corners.
    const TPoint* p = layer->DrawingInfo.RotatedDest;
    bool inside = false;
    // Each pass takes the edge from corner j to corner i, the first being the edge from corner 3
    // back to corner 0.
    for (int i = 0, j = 3; i < 4; j = i++) {
      const double yi = p[i].Y, yj = p[j].Y;
      const double lower = std::min(yi, yj), upper = std::max(yi, yj);
      // The half-open y range counts shared corners once and drops horizontal edges, whose zero
      // height would divide by zero.
      if (!(y >= lower && y < upper)) continue;
      const double xAtY = p[j].X + (y - yj) * (static_cast<double>(p[i].X) - p[j].X) / (yi - yj);
      if (x < xAtY) inside = !inside;
    }
    return inside;
  }
  const TRect& box = layer->ClientAreaBox;
  // An unrotated layer is inside when the point lies in its box, edges included.
  return x >= box.Left && x <= box.Right && y >= box.Top && y <= box.Bottom;
}
