// Drawing the box, the resize grips and the rotation-centre handle of a layer into the
// composed bitmap. The box inverts what lies under its dotted pen, so it shows on any image;
// grips and handle are drawn antialiased.
#include <vector>

#include "platform/qv_canvas.h"
#include "view/quorvex_view.h"

namespace {

// The outline is one logical pixel wide, in whole device pixels.
void PrepareGripCanvas(TQVCanvas& canvas, const TQVLayerGripStyle& style, int32_t penWidth) {
  canvas.Antialias = true;
  canvas.Pen.Style = psSolid;
  canvas.Pen.Color = style.Color1;
  canvas.Pen.Width = penWidth;
  canvas.Brush.Style = style.BrushStyle;
  canvas.Brush.Color = style.Color2;
}

}  // namespace

void TQuorvexView::DrawLayerBox(TQVBitmap* ABitmap, int32_t idx) {
  if (OnDrawLayerBox) {
    OnDrawLayerBox(this, ABitmap, idx);
    return;
  }
  if (!ABitmap || idx < 0 || idx >= LayersCount()) return;
  TCanvas* canvas = ABitmap->Canvas();
  if (!canvas) return;
  TQVLayer* layer = fLayers[idx].get();
  const TPen savedPen = canvas->Pen;
  const TBrush savedBrush = canvas->Brush;
  canvas->Pen = fLayersBoxPen;
  canvas->Brush.Style = bsClear;
  if (layer->Rotate() != 0) {
    const TPoint* p = layer->DrawingInfo.RotatedDest;
    canvas->Polygon(std::vector<TPoint>(p, p + 4));
  } else {
    const TRect& box = layer->ClientAreaBox;
    canvas->Rectangle(box.Left, box.Top, box.Right, box.Bottom);
  }
  canvas->Pen = savedPen;
  canvas->Brush = savedBrush;
}

void TQuorvexView::DrawLayerGrips(TQVBitmap* ABitmap, int32_t idx) {
  TQVGripCoords coords;
  CalcLayerGripCoords(idx, coords);
  if (OnDrawLayerGrip) {
    for (int32_t g = 0; g < 9; ++g) OnDrawLayerGrip(this, ABitmap, idx, g, coords[g]);
    return;
  }
  if (!ABitmap || idx < 0 || idx >= LayersCount()) return;
  TCanvas* target = ABitmap->Canvas();
  if (!target) return;
  TQVCanvas canvas(target);
  PrepareGripCanvas(canvas, fLayersGripStyle, DeviceLength(1));
  // The rotation centre is not a resize grip.
  for (int32_t g = 0; g < kRotationCenterGrip; ++g) {
    const TRect& r = coords[g];
    if (fLayersGripStyle.Shape == qvgsBox)
      canvas.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
    else
      canvas.Ellipse(r.Left, r.Top, r.Right, r.Bottom);
  }
}

void TQuorvexView::DrawLayerRotationCenter(TQVBitmap* ABitmap, int32_t idx) {
  if (!ABitmap || idx < 0 || idx >= LayersCount()) return;
  TQVGripCoords coords;
  CalcLayerGripCoords(idx, coords);
  TCanvas* target = ABitmap->Canvas();
  if (!target) return;
  TQVCanvas canvas(target);
  PrepareGripCanvas(canvas, fLayersGripStyle, DeviceLength(1));
  // Always round, whatever the grip shape.
  const TRect& r = coords[kRotationCenterGrip];
  canvas.Ellipse(r.Left, r.Top, r.Right, r.Bottom);
}
