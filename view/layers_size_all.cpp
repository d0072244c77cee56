// Moving and sizing layers by program: every unlocked layer, or only the selected ones.
#include "view/layer_frame.h"
#include "view/quorvex_view.h"

// Each unlocked layer that passes the selection filter shifts by the same amount. A move of (0, 0)
// returns before LayersChanged and Update, so nothing is reported or repainted.
void TQuorvexView::LayersRepositionAll(int32_t iMoveX, int32_t iMoveY, bool bSelectedOnly) {
  if (iMoveX == 0 && iMoveY == 0) return;
  // The layers move by the negated amounts.
  for (size_t i = 0; i < fLayers.size(); ++i) {
    TQVLayer& layer = *fLayers[i];
    if (layer.Locked || (bSelectedOnly && !layer.Selected())) continue;
    layer.SetPosXF(layer.PosXF() - iMoveX);
    layer.SetPosYF(layer.PosYF() - iMoveY);
    QVForgetMaskCaches(fLayers, i);
  }
  LayersChanged();
  Update();
}

void TQuorvexView::LayersSizeAll(double HorzSizing, double VertSizing, bool bSelectedOnly,
                                 bool bFixSizes) {
  for (size_t i = 0; i < fLayers.size(); ++i) {
    TQVLayer& layer = *fLayers[i];
    // Layers without pixels are skipped too, so frames are scaled about the centre only where
    // there is an image to scale.
    if (layer.Locked || (bSelectedOnly && !layer.Selected()) || !QVLayerHasPixels(layer)) continue;
    QVSetLayerFrame(layer,
                    QVSizeLayerFrameAboutCentre(QVLayerFrameOf(layer), HorzSizing, VertSizing));
    QVForgetMaskCaches(fLayers, i);
  }
  LayersChanged();
  // With bFixSizes, the same selection goes to LayersFixSizes in place of the plain Update.
  if (bFixSizes)
    LayersFixSizes(bSelectedOnly ? kSelectedLayers : kAllLayers);
  else
    Update();
}
