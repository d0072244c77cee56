// What the layer stack asks of the view it is part of, and the view's extent after a size
// synchronisation of the layers.
#include "io/quorvex_io.h"
#include "view/quorvex_view.h"

void TQuorvexView::LayersUpdate(bool userAction) {
  // A click that changes the current layer only restarts the delayed filtered redraw.
  if (userAction && LayersRotationDelayFilterOnPreview)
    fDelayStable = DelayZoomTime;
  else
    Update();
}

void TQuorvexView::LayersBitmapChanged() {
  CallBitmapChangeEvents();
}

const TQVViewGeometry* TQuorvexView::LayersGeometry() const {
  return &fGeom;
}

TColor TQuorvexView::LayersBackground() const {
  return fBackground;
}

TQuorvexIO* TQuorvexView::LayersIO() {
  return fIO;
}

void TQuorvexView::LayersChangeNotify() {
  if (OnLayersChange) OnLayersChange(this);
}

void TQuorvexView::DoLayersSync() {
  SyncLayerSizes(fGeom.MaxLayerWidth, fGeom.MaxLayerHeight);
}
