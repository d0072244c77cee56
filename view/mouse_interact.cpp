// Switching mouse interactions, and rotating layers by program. Leaving layer rotation bakes
// every pending rotation into the bitmaps; entering it may first crop transparent borders.
#include <cmath>

#include "view/mouse_interact_rules.h"
#include "view/quorvex_view.h"

void TQuorvexView::SetMouseInteract(TQVMouseInteract value) {
  if (value == fMouseInteract) return;
  const TQVMouseInteract result = QVCompatibleMouseInteract(fMouseInteract, value);
  if (!result.Contains(miRotateLayers))
    LayersFixRotations(kAllLayers);
  else if (AutoFixRotationBorders)
    LayersFixBorders(kAllLayers);
  fMouseInteract = result;
  Update();
}

void TQuorvexView::LayersRotateAll(double Value, bool bSelectedOnly, bool bFixRotations) {
  for (auto& layer : fLayers)
    if (!layer->Locked && (!bSelectedOnly || layer->Selected()))
      layer->SetRotate(layer->Rotate() + Value);
  // Angles are brought within one turn either way, locked layers included. The remainder is
  // exact and, unlike repeated subtraction of 360, ends for any magnitude.
  for (auto& layer : fLayers) {
    const double angle = layer->Rotate();
    if (std::isfinite(angle) && (angle > 360 || angle < -360))
      layer->SetRotate(std::fmod(angle, 360.0));
  }
  LayersChanged();
  if (bFixRotations)
    LayersFixRotations(bSelectedOnly ? kSelectedLayers : kAllLayers);
  else
    Update();
}
