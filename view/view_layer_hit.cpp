// Layer notifications and hit testing of layers on screen.
#include <algorithm>

#include "view/quorvex_view.h"

void TQuorvexView::DoLayerNotify(int32_t layer, TQVLayerEvent event) {
  // Does nothing without a handler.
  if (OnLayerNotify) OnLayerNotify(this, layer, event);
}

int32_t TQuorvexView::FindLayerAt(int32_t x, int32_t y, bool SelectablesOnly) {
  const bool wholeBox = fSelectionOptions.Contains(qvsoSelectTranspLayers);
  // Scans from the top layer down, so the first hit is the uppermost one drawn; -1 means no layer
  // matched.
  for (int32_t i = LayersCount() - 1; i >= 0; --i) {
    TQVLayer* layer = fLayers[i].get();
    // The Selectable flag filters only when both SelectablesOnly and LayersSelectConstrains are
    // set.
    if (SelectablesOnly && LayersSelectConstrains && !layer->Selectable) continue;
    if (!layer->Visible) continue;
    const TRect& box = layer->ClientAreaBox;
    if (x < box.Left || x > box.Right || y < box.Top || y > box.Bottom) continue;
    TQVBitmap* bitmap = layer->Bitmap;
    // Without an alpha channel, or with qvsoSelectTranspLayers, any point inside the box is a hit.
    if (!bitmap || !bitmap->HasAlphaChannel() || wholeBox) return i;
    // Only the layer's non-transparent pixels are hits (rotation is not considered).
    const int32_t w = bitmap->Width(), h = bitmap->Height();
    if (w <= 0 || h <= 0) continue;
    // Clamping keeps a point on the inclusive box edge inside the bitmap.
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
    // j trails i, so each pass tests the edge from corner j to corner i, beginning with the
    // closing edge from corner 3 to corner 0.
    for (int i = 0, j = 3; i < 4; j = i++) {
      const double yi = p[i].Y, yj = p[j].Y;
      const double lower = std::min(yi, yj), upper = std::max(yi, yj);
      // The half-open range counts a corner shared by two edges only once and skips horizontal
      // edges, so the division below never has a zero divisor.
      if (!(y >= lower && y < upper)) continue;
      const double xAtY = p[j].X + (y - yj) * (static_cast<double>(p[i].X) - p[j].X) / (yi - yj);
      if (x < xAtY) inside = !inside;
    }
    return inside;
  }
  const TRect& box = layer->ClientAreaBox;
  return x >= box.Left && x <= box.Right && y >= box.Top && y <= box.Bottom;
}
