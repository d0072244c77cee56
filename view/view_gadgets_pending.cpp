// The gadget pass (boxes, grips, rotation centres) and the dimmed outside of a layer. Until
// the grips land they draw nothing.
#include "view/quorvex_view.h"

void TQuorvexView::DrawGadgets(TQVBitmap* ABitmap, std::vector<uint8_t*>* ABitmapScanline,
                               const TRect* UpdRect) {
  (void)ABitmap, (void)ABitmapScanline, (void)UpdRect;
}

void TQuorvexView::DrawLayerOuter(TQVBitmap* ABitmap, int32_t idx) {
  (void)ABitmap, (void)idx;
}
