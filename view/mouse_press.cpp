// Mouse press over the view: which layer drag starts (resizing by a grip, rotation, rotation
// centre, moving) and click selection of layers.
#include "resources/cursor_ids.h"
#include "view/quorvex_view.h"

// Turns the layer's rotation centre, stored as fractions of bitmap width and height, into
// truncated bitmap pixels and then screen points. For example, a 200-wide bitmap with
// RotateCenterX 0.5 gives bitmap x 100. A layer without a bitmap gives its bitmap origin. idx is
// not range-checked here.
TPoint TQuorvexView::RotationCenterOnScreen(int32_t idx) {
  TQVLayer* layer = fLayers[idx].get();
  const int32_t bw = layer->Bitmap ? layer->Bitmap->Width() : 0;
  const int32_t bh = layer->Bitmap ? layer->Bitmap->Height() : 0;
  return Point(layer->ConvXBmp2Scr(TruncInt32(static_cast<Extended>(bw) * layer->RotateCenterX)),
               layer->ConvYBmp2Scr(TruncInt32(static_cast<Extended>(bh) * layer->RotateCenterY)));
}

// Clears the flag and reports qvlDeselected, then deselects the layer's group and its mask before
// repainting.
void TQuorvexView::DeselectLayerByClick(int32_t i) {
  TQVLayer* layer = fLayers[i].get();
  layer->SetSelectedFlag(false);
  DoLayerNotify(i, qvlDeselected);
  SelectByGroupIndex(layer->GroupIndex(), false, true);
  SelectMaskOfLayer(i, false, true);
  Update();
}

void TQuorvexView::MouseDown(TMouseButton Button, TShiftState Shift, int32_t x, int32_t y) {
  TQVView::MouseDown(Button, Shift, x, y);
  // While a file loads the layers are not shown and take no input.
  if (fLoadingPicture != nullptr) return;
  if (Visible() && Enabled() && Handle()) SetFocus();
  // Cleared before any early return, so MouseUp restores the zoom filter only if this press
  // switched it off.
  fDrag.ZoomFilterSaved = false;
  fDrag.SavedZoomFilter = ZoomFilter;

  // A right press while the left button is held changes nothing.
  if (Button == mbRight && Shift.Contains(ssLeft)) return;
  fDrag.LayerMoved = false;
  const bool rightSelects =
      Button == mbRight && fSelectionOptions.Contains(qvsoRightButtonSelectLayers);
  // Buttons other than left go on only in zoom mode or when the right button selects layers.
  if (Button != mbLeft && !fMouseInteract.Contains(miZoom) && !rightSelects) return;

  // Without scroll mode and with the delayed zoom filter, the drag paints unfiltered; MouseUp
  // gives the saved filter back.
  if (!fMouseInteract.Contains(miScroll) && DelayZoomFilter) {
    fDrag.ZoomFilterSaved = true;
    ZoomFilter = rfNone;
  }

  const bool hasCurrent = fLayersCurrent >= 0 && fLayersCurrent < LayersCount();
  fDrag.PressRaw = Point(x, y);
  fDrag.PressClamped =
      hasCurrent ? QVClampIntoLayerBox(Point(x, y), fLayers[fLayersCurrent]->ClientAreaBox)
                 : Point(x, y);
  fDrag.PreviousRaw = fDrag.PressRaw;
  fDrag.PreviousClamped = fDrag.PressClamped;
  // DragScroll offsets this start position by the mouse travel since the press.
  fDrag.ScrollStartX = fGeom.ViewX;
  fDrag.ScrollStartY = fGeom.ViewY;

  const bool layerInteraction = fMouseInteract.Contains(miMoveLayers) ||
                                fMouseInteract.Contains(miResizeLayers) ||
                                fMouseInteract.Contains(miRotateLayers);
  if ((Button == mbLeft || rightSelects) && layerInteraction) {
    fDrag.ChangeStarted = false;
    fDrag.PressToggledSelection = false;
    // A grip under the mouse starts a resize.
    const bool resizeStarted =
        fMouseInteract.Contains(miResizeLayers) && BeginResizing(Button, x, y);
    const bool rotating = fMouseInteract.Contains(miRotateLayers);
    if (!resizeStarted && (rotating || fMouseInteract.Contains(miMoveLayers))) {
      // The rotation-centre grip wins over turning. A press outside the current layer turns it;
      // any other press moves or selects.
      if (rotating && FindLayerGrip(x, y) == qvRotationCenter) {
        // The handle is hit even where it is not drawn.
        fDrag.RotationCenterLayer = fLayersCurrent;
      } else if (rotating && hasCurrent && !IsPointInsideLayer(x, y, fLayersCurrent)) {
        fDrag.RotatingLayer = fLayersCurrent;
        // The drag accumulates from the layer's present angle, and DragRotation adds each delta to
        // it.
        fDrag.RotatingValue = fLayers[fLayersCurrent]->Rotate();
        if (LayersRotationDelayFilterOnPreview) fDelayStable = DelayZoomTime;
      } else {
        fDrag.MovingLayer = FindLayerAt(x, y, true);
        const bool multi = LayersAllowMultiSelect();
        const bool shift = Shift.Contains(ssShift);
        // Set only when Shift with multi-select lands on a layer, so MouseUp does not toggle the
        // selection back.
        fDrag.PressToggledSelection = multi && shift && fDrag.MovingLayer >= 0;
        if (fDrag.MovingLayer < 0) {
          if (multi && !shift) {
            LayersDeselectAll();
            DoLayerNotify(fLayersCurrent, qvlDeselected);
          }
        } else if (multi && shift && fLayers[fDrag.MovingLayer]->Selected()) {
          // A Shift-press on a selected layer deselects it and starts no move.
          DeselectLayerByClick(fDrag.MovingLayer);
          fDrag.MovingLayer = -1;
        }
        if (fDrag.MovingLayer >= 0) {
          const bool wasSelected = fLayers[fDrag.MovingLayer]->Selected();
          // The last argument is true only for a plain press on an unselected layer.
          SetLayersCurrentEx(fDrag.MovingLayer, true, !(wasSelected || shift));
          DoLayerNotify(fLayersCurrent, qvlSelected);
          DoLayerNotify(fLayersCurrent, qvlBeginMoving);
          // A locked layer is still made current and reported, but it gets no move cursor.
          if (!fLayers[fLayersCurrent]->Locked) SetTempCursor(kCursorMove, true);
        }
      }
    }
  }
  // A scroll drag needs a view that can scroll. The hand cursor is set screen-wide for the
  // capture.
  if (Button == mbLeft && fMouseInteract.Contains(miScroll) && RequiresScrollBars()) {
    SetTempCursor(kCursorHand, true);
    fDrag.Scrolling = true;
  }
}
