// Mouse release over the view: the end of a layer or scroll drag, and click selection in
// rotation mode.
#include "view/quorvex_view.h"

void TQuorvexView::MouseUp(TMouseButton Button, TShiftState Shift, int32_t x, int32_t y) {
  TQVView::MouseUp(Button, Shift, x, y);
  if (fLoadingPicture != nullptr) return;
  // The hint is gone from the next paint on.
  fHintText.clear();
  // A resize ends with the release of the button that started it.
  if (fDrag.ResizingGrip != qvNone && Button == fDrag.ResizingButton) EndResizing(x, y);

  if (Button == mbLeft) {
    if (fDrag.Scrolling) {
      fDrag.Scrolling = false;
      RestoreCursor();
    }
    if (fDrag.MovingLayer >= 0) {
      fDrag.MovingLayer = -1;
      RestoreCursor();
      if (fDrag.LayerMoved) DoLayerNotify(fLayersCurrent, qvlMoved);
      fDrag.LayerMoved = false;
      Invalidate();
    }
    const TPoint releaseClamped =
        fLayersCurrent >= 0 && fLayersCurrent < LayersCount()
            ? QVClampIntoLayerBox(Point(x, y), fLayers[fLayersCurrent]->ClientAreaBox)
            : Point(x, y);
    if (fDrag.RotatingLayer >= 0) {
      fDrag.RotatingLayer = -1;
      if (!(releaseClamped == fDrag.PressClamped)) DoLayerNotify(fLayersCurrent, qvlRotated);
      // The reduced copies go with the drag: the paint below draws the layers' own pixels.
      fDragPreviews.clear();
      Invalidate();
    } else if (fDrag.RotationCenterLayer >= 0) {
      fDrag.RotationCenterLayer = -1;
    }
    const bool shift = Shift.Contains(ssShift);
    // A Shift-click that the press already toggled is not toggled back here.
    const bool toggled = shift && fDrag.PressToggledSelection;
    fDrag.PressToggledSelection = false;
    if (fMouseInteract.Contains(miRotateLayers) && releaseClamped == fDrag.PressClamped &&
        !toggled) {
      // A click selects the layer under the mouse; Shift on a selected one deselects it.
      const int32_t i = FindLayerAt(x, y, true);
      if (i >= 0 && fLayers[i]->Selected() && LayersAllowMultiSelect() && shift) {
        DeselectLayerByClick(i);
      } else if (i >= 0) {
        const bool wasSelected = fLayers[i]->Selected();
        SetLayersCurrentEx(i, true, !(wasSelected || shift));
        DoLayerNotify(fLayersCurrent, qvlSelected);
      }
    }
  }
  if (fDrag.ZoomFilterSaved) {
    ZoomFilter = fDrag.SavedZoomFilter;
    fDrag.ZoomFilterSaved = false;
    Update();
  }
}

void TQuorvexView::CaptureChanged() {
  // The capture was taken away (an error box): no drag may outlive it.
  fDrag.RotatingLayer = fDrag.RotationCenterLayer = fDrag.MovingLayer = -1;
  fDrag.ResizingGrip = qvNone;
  fDrag.Scrolling = false;
  fHintText.clear();
  RestoreCursor();
}
