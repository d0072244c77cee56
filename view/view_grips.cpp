// Grips of layer boxes: where they are and which one lies under the mouse. Boxes and drawn
// corners are those the last paint wrote into the layer.
#include "view/quorvex_view.h"

void TQuorvexView::SetLayersGripStyle(TColor GripColor1, TColor GripColor2,
                                      TBrushStyle GripBrushStyle, int32_t GripSize,
                                      TQVGripShape Shape) {
  fLayersGripStyle = TQVLayerGripStyle{GripColor1, GripColor2, GripBrushStyle, GripSize, Shape};
}

void TQuorvexView::SetLayersBoxStyle(TPenStyle PenStyle, TPenMode PenMode, int32_t PenWidth,
                                     TColor PenColor) {
  fLayersBoxPen.Style = PenStyle;
  fLayersBoxPen.Mode = PenMode;
  fLayersBoxPen.Width = PenWidth;
  fLayersBoxPen.Color = PenColor;
}

void TQuorvexView::CalcLayerGripCoords(int32_t layeridx, TQVGripCoords& coords) {
  coords = TQVGripCoords{};
  if (layeridx < 0 || layeridx >= LayersCount()) return;
  TQVLayer* layer = fLayers[layeridx].get();
  // The centre is placed ignoring the rotation, which keeps it in place anyway.
  const int32_t bw = layer->Bitmap ? layer->Bitmap->Width() : 0;
  const int32_t bh = layer->Bitmap ? layer->Bitmap->Height() : 0;
  const TPoint center =
      Point(layer->ConvXBmp2Scr(RoundInt32(static_cast<Extended>(bw) * layer->RotateCenterX)),
            layer->ConvYBmp2Scr(RoundInt32(static_cast<Extended>(bh) * layer->RotateCenterY)));
  // The grip size is an on-screen size: the same on a screen of any device pixel ratio.
  const int32_t s = DeviceLength(fLayersGripStyle.Size);
  if (layer->Rotate() != 0)
    coords = QVRotatedLayerGripCoords(layer->DrawingInfo.RotatedDest, center, s);
  else
    coords = QVLayerGripCoords(layer->ClientAreaBox, center, s);
}

TQVGrip TQuorvexView::FindLayerGrip(int32_t x, int32_t y) {
  if (fLayersCurrent < 0 || fLayersCurrent >= LayersCount()) return qvNone;
  TQVGripCoords coords;
  CalcLayerGripCoords(fLayersCurrent, coords);
  const int32_t g = QVFirstGripAt(coords, x, y);
  if (g < 0) return qvNone;
  if (g == kRotationCenterGrip && !fMouseInteract.Contains(miRotateLayers)) return qvNone;
  return QVGripOfNumber(g);
}

TQVGrip TQuorvexView::FindLayerGripAnySel(int32_t x, int32_t y, bool bSetCurrent) {
  if (fLayersCurrent >= 0 && fLayersCurrent < LayersCount()) {
    const TQVGrip grip = FindLayerGrip(x, y);
    if (grip != qvNone) return grip;
  }
  if (!LayersAllowMultiSelect()) return qvNone;
  // Layer 0 is never tried here.
  for (int32_t i = 1; i < LayersCount(); ++i) {
    TQVLayer* layer = fLayers[i].get();
    if (layer->Locked || !layer->Selected()) continue;
    TQVGripCoords coords;
    CalcLayerGripCoords(i, coords);
    const int32_t g = QVFirstGripAt(coords, x, y);
    if (g < 0) continue;
    // A rotation centre hit outside rotation mode ends the search empty-handed.
    if (g == kRotationCenterGrip && !fMouseInteract.Contains(miRotateLayers)) return qvNone;
    if (bSetCurrent) {
      SetLayersCurrentEx(i, true, false);
      DoLayerNotify(fLayersCurrent, qvlSelected);
    }
    return QVGripOfNumber(g);
  }
  return qvNone;
}

TQVGrip TQuorvexView::FindLayerGripDist(int32_t x, int32_t y, double& Distance) {
  Distance = 10000000.0;
  if (fLayersCurrent < 0 || fLayersCurrent >= LayersCount()) return qvNone;
  TQVGripCoords coords;
  CalcLayerGripCoords(fLayersCurrent, coords);
  const int32_t g = QVNearestGrip(coords, x, y, Distance);
  return g < 0 ? qvNone : QVGripOfNumber(g);
}
