// What a drag keeps under the layers it changes (view/underlay.h): which layers those are,
// when a composition may start from what was kept, and where the composition drew over it.
#include <algorithm>

#include "view/quorvex_view.h"

void TQuorvexView::UpdateAfterDragStep() {
  fDragStepFrom = LowestDraggedLayer();
  Update();
}

int32_t TQuorvexView::LowestDraggedLayer() {
  if (!fDrag.Dragging()) return -1;
  // A mask layer cuts the layer under it: moving it changes that one too.
  auto withMasked = [this](int32_t i) {
    while (i > 0 && fLayers[static_cast<size_t>(i)]->IsMask) --i;
    return i;
  };
  if (fDrag.RotationCenterLayer >= 0) return withMasked(fDrag.RotationCenterLayer);
  // Turning, moving and resizing change every selected layer that is not locked.
  int32_t lowest = LayersCount();
  for (int32_t i = LayersCount() - 1; i >= 0; --i)
    if (!fLayers[static_cast<size_t>(i)]->Locked && fLayers[static_cast<size_t>(i)]->Selected())
      lowest = std::min(lowest, withMasked(i));
  return lowest;
}

TQVUnderlayKey TQuorvexView::UnderlayKey(TQVBitmap* buffer) const {
  return TQVUnderlayKey{fCompositionGeneration, buffer->Width(), buffer->Height(), fGeom.ZoomX, fGeom.ZoomY,
                        fGeom.ViewX, fGeom.ViewY, fGeom.OffsetX, fGeom.OffsetY, fDelayStable > 0};
}

std::vector<TRect> TQuorvexView::DrawnOverLayersFrom(int32_t from, TQVBitmap* ABitmap) {
  const TRect whole = Rect(0, 0, ABitmap->Width(), ABitmap->Height());
  // Drawing over the whole buffer, or drawing nobody can place.
  if (SoftCrop != qvsfNone || OnDrawLayerBox || OnDrawLayerGrip || OnDrawBackBuffer) return {whole};
  const int32_t margin = 2 + DeviceLength(1) + std::max(fLayersBoxPen.Width, 1);
  std::vector<TRect> areas;
  for (int32_t i = 0; i < LayersCount(); ++i) {
    TQVLayer* layer = fLayers[static_cast<size_t>(i)].get();
    // One rectangle a layer, around what was drawn of it and over it.
    TRect area{};
    auto add = [&area](const TRect& r) {
      if (r.IsEmpty()) return;
      area = area.IsEmpty() ? r
                            : Rect(std::min(area.Left, r.Left), std::min(area.Top, r.Top),
                                   std::max(area.Right, r.Right), std::max(area.Bottom, r.Bottom));
    };
    if (i >= from) {
      if (layer->DrawOuter || layer->Magnify.Enabled) return {whole};
      const TQVDrawingInfo& info = layer->DrawingInfo;
      add(layer->ClientAreaBox);
      add(Rect(info.XDst, info.YDst, info.XDst + info.WidthDst, info.YDst + info.HeightDst));
    }
    // Boxes, grips and rotation centres are drawn over every layer after the last one.
    if (DrawsGadgetsOf(layer)) {
      TQVGripCoords grips;
      CalcLayerGripCoords(i, grips);
      add(layer->ClientAreaBox);
      // A turned layer's box is drawn through its turned corners.
      if (layer->Rotate() != 0)
        for (const TPoint& p : layer->DrawingInfo.RotatedDest) add(Rect(p.X, p.Y, p.X + 1, p.Y + 1));
      for (const TRect& g : grips) add(Rect(g.Left, g.Top, g.Right + 1, g.Bottom + 1));
    }
    if (area.IsEmpty()) continue;
    area = Rect(std::max(area.Left - margin, 0), std::max(area.Top - margin, 0),
                std::min(area.Right + margin, whole.Right), std::min(area.Bottom + margin, whole.Bottom));
    if (!area.IsEmpty()) areas.push_back(area);
  }
  return areas;
}
