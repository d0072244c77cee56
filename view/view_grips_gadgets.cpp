// The gadget pass of a paint: boxes, grips and rotation-centre handles over the layers that
// show them, and the dimmed outside of the current layer.
#include <algorithm>

#include "view/quorvex_view.h"

bool TQuorvexView::DrawsGadgetsOf(TQVLayer* layer) const {
  // Layer 0 starts without a box, so the background shows none unless asked to.
  if (!layer->VisibleBox) return false;
  if (!layer->Selected()) return LayersDrawBox;
  return fMouseInteract.Contains(miMoveLayers) || fMouseInteract.Contains(miResizeLayers) ||
         fMouseInteract.Contains(miRotateLayers);
}

void TQuorvexView::DrawGadgets(TQVBitmap* ABitmap, std::vector<uint8_t*>* ABitmapScanline,
                               const TRect* UpdRect) {
  (void)ABitmapScanline, (void)UpdRect;
  if (!ABitmap) return;
  const bool moving = fMouseInteract.Contains(miMoveLayers);
  const bool resizing = fMouseInteract.Contains(miResizeLayers);
  const bool rotating = fMouseInteract.Contains(miRotateLayers);
  for (int32_t i = 0; i < LayersCount(); ++i) {
    TQVLayer* layer = fLayers[i].get();
    if (!DrawsGadgetsOf(layer)) continue;
    if (layer->Selected()) {
      if (moving || resizing || rotating) DrawLayerBox(ABitmap, i);
      if (resizing && !layer->Locked) DrawLayerGrips(ABitmap, i);
      if (rotating) DrawLayerRotationCenter(ABitmap, i);
    } else {
      DrawLayerBox(ABitmap, i);
    }
  }
}

void TQuorvexView::DrawLayerOuter(TQVBitmap* ABitmap, int32_t idx) {
  if (!ABitmap || idx < 0 || idx >= LayersCount()) return;
  const TQVPixelFormat format = ABitmap->PixelFormat();
  if (format != qv24RGB && format != qv32RGB) return;
  const int32_t bytes = format == qv24RGB ? 3 : 4;
  const int32_t w = ABitmap->Width(), h = ABitmap->Height();
  const TRect box = fLayers[idx]->ClientAreaBox;
  // Pixels outside the box, edges excluded from the dimming, on the even squares of a
  // single-pixel checkerboard.
  auto dim = [&](uint8_t* row, int32_t y, int32_t from, int32_t to) {
    from = std::max(from, 0);
    to = std::min(to, w);
    for (int32_t x = from + ((from + y) & 1); x < to; x += 2) {
      uint8_t* p = row + static_cast<int64_t>(x) * bytes;
      p[0] = p[1] = p[2] = 97;
    }
  };
  for (int32_t y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(ABitmap->Scanline(y));
    if (!row) continue;
    if (y < box.Top || y > box.Bottom) {
      dim(row, y, 0, w);
    } else {
      dim(row, y, 0, std::min(box.Left, w));
      if (box.Right < w - 1) dim(row, y, std::max(box.Right + 1, 0), w);
    }
  }
}
