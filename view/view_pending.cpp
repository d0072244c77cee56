// Operations whose bodies come with the painting pipeline, layer compositing, the mouse
// interactions, the baking of layer geometry and the layers file. Until then they keep the
// view consistent and change nothing else.
#include "raster/stream.h"
#include "view/quorvex_view.h"

void TQuorvexView::PaintToEx(TQVBitmap* ABitmap, std::vector<uint8_t*>* ABitmapScanline,
                             const TRect* UpdRect, bool drawBackground, bool drawGadgets) {
  (void)ABitmap, (void)ABitmapScanline, (void)UpdRect, (void)drawBackground, (void)drawGadgets;
}

void TQuorvexView::AfterDrawLayer(int32_t layerIndex, TQVBitmap* ABitmap, const TRect* UpdRect) {
  (void)layerIndex, (void)ABitmap, (void)UpdRect;
}

void TQuorvexView::LayersDrawTo(TQVBitmap* Destination) {
  (void)Destination;
}

void TQuorvexView::LayersMergeAll(bool useAlpha) {
  (void)useAlpha;
}
