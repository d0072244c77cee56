// Resizing layers by their grips with the mouse: the press on a grip, each move of the drag,
// the release, and the hover cursors of the move and resize modes.
#include "resources/cursor_ids.h"
#include "view/layer_frame.h"
#include "view/mouse_resize_math.h"
#include "view/quorvex_view.h"

TQVGrip TQuorvexView::ResizeGripAt(int32_t x, int32_t y, bool bSetCurrent) {
  if (fLayersCurrent >= 0 && fLayersCurrent < LayersCount()) {
    TQVLayer* current = fLayers[fLayersCurrent].get();
    if ((current->Locked || !current->Selected()) && FindLayerGrip(x, y) != qvNone) return qvNone;
  }
  return FindLayerGripAnySel(x, y, bSetCurrent);
}

bool TQuorvexView::BeginResizing(TMouseButton Button, int32_t x, int32_t y) {
  const TQVGrip grip = ResizeGripAt(x, y, true);
  if (grip == qvNone || fLayersCurrent < 0 || fLayersCurrent >= LayersCount()) return false;
  LayersFixRotations(kAllLayers);
  TQVLayer* current = fLayers[fLayersCurrent].get();
  fDrag.ResizingGrip = grip;
  fDrag.ResizingButton = Button;
  fDrag.ResizingLayer = current->GUID;
  const TRect box = current->ClientAreaBox;
  fDrag.ResizePressBox = box;
  // The grip may belong to another layer than the one the press was clamped to: the release
  // is compared against the resized layer's box.
  fDrag.PressClamped = QVClampIntoLayerBox(fDrag.PressRaw, box);
  fDrag.PreviousClamped = fDrag.PressClamped;
  DoLayerNotify(fLayersCurrent, qvlBeginResizing);
  return true;
}

bool TQuorvexView::ResizedLayerIsCurrent() {
  return fLayersCurrent >= 0 && fLayersCurrent < LayersCount() &&
         fLayers[fLayersCurrent]->GUID == fDrag.ResizingLayer;
}

void TQuorvexView::CancelResizing() {
  fDrag.ResizingGrip = qvNone;
  fHintText.clear();
  Update();
}

void TQuorvexView::DragResize(TShiftState Shift, int32_t x, int32_t y) {
  // A handler removed the layer or made another one current: the drag ends here.
  if (!ResizedLayerIsCurrent()) {
    CancelResizing();
    return;
  }
  TQVLayer* current = fLayers[fLayersCurrent].get();
  if (current->Locked || !QVLayerHasPixels(*current)) return;
  if (!fDrag.ChangeStarted) {
    SaveDragUndo(qvuLayer);
    fDrag.ResizingAspectRatio = static_cast<double>(current->Height()) / current->Width();
    fDrag.ChangeStarted = true;
  }
  // The press box follows the image as the view scrolls under the mouse.
  const int32_t viewX = fGeom.ViewX, viewY = fGeom.ViewY;
  ScrollTowardsMouse(x, y);
  const int32_t scrolledX = fGeom.ViewX - viewX, scrolledY = fGeom.ViewY - viewY;
  TRect& box = fDrag.ResizePressBox;
  box = Rect(box.Left - scrolledX, box.Top - scrolledY, box.Right - scrolledX,
             box.Bottom - scrolledY);
  // Scrolling paints at once, and the application's paint handlers may change the list.
  if (!ResizedLayerIsCurrent()) {
    CancelResizing();
    return;
  }
  MouseResizeLayer(x, y, Shift.Contains(ssAlt) || ForceALTkey);
  current = fLayers[fLayersCurrent].get();
  SetInteractionHint(QVResizeHintText(current->Width(), current->Height()), x, y,
                     kQVResizeHintMinText);
  UpdateAfterDragStep();
  DoLayerNotify(fLayersCurrent, qvlResizing);
}

void TQuorvexView::MouseResizeLayer(int32_t x, int32_t y, bool AltDown) {
  if (fDrag.ResizingGrip == qvNone || fLayersCurrent < 0 || fLayersCurrent >= LayersCount()) return;
  TQVLayer* current = fLayers[fLayersCurrent].get();
  if (!QVLayerHasPixels(*current)) return;
  TQVResizeStep step;
  step.Grip = fDrag.ResizingGrip;
  step.KeepAspectRatio = QVKeepAspectRatio(LayersResizeAspectRatio, step.Grip, AltDown);
  step.AspectRatio = fDrag.ResizingAspectRatio;
  step.PressBox = fDrag.ResizePressBox;
  step.Mouse = Point(x, y);
  step.PreviousMouse = fDrag.PreviousRaw;
  step.Current = QVLayerFrameOf(*current);
  const TQVResizeFactors factors = QVResizeFactors(fGeom, step);
  fDrag.ResizingGrip = factors.Grip;
  // Every selected layer scales by the same factors about the current layer's opposite edge,
  // so a multi-selection resizes as one group.
  for (size_t i = 0; i < fLayers.size(); ++i) {
    TQVLayer& layer = *fLayers[i];
    if (layer.Locked || !layer.Selected() || !QVLayerHasPixels(layer)) continue;
    QVSetLayerFrame(layer, QVScaleLayerFrame(QVLayerFrameOf(layer), step.Current, factors));
    QVForgetMaskCaches(fLayers, i);
  }
  LayersChanged();
  // A ratio Alt may keep later is the current layer's as it is now.
  if (!step.KeepAspectRatio)
    fDrag.ResizingAspectRatio = static_cast<double>(current->Height()) / current->Width();
}

void TQuorvexView::EndResizing(int32_t x, int32_t y) {
  fDrag.ResizingGrip = qvNone;
  // Reported only for the layer the drag resized, and only when the mouse moved (the release
  // clamped into its box differs from the press clamped so).
  if (ResizedLayerIsCurrent() &&
      !(QVClampIntoLayerBox(Point(x, y), fLayers[fLayersCurrent]->ClientAreaBox) ==
        fDrag.PressClamped))
    DoLayerNotify(fLayersCurrent, qvlResized);
  Update();
}

void TQuorvexView::HoverMoveResize(int32_t x, int32_t y) {
  const TQVGrip grip = fMouseInteract.Contains(miResizeLayers) ? ResizeGripAt(x, y, false) : qvNone;
  if (grip == qvNone) {
    const int32_t i = FindLayerAt(x, y, true);
    if (i >= 0 && !fLayers[i]->Locked && fMouseInteract.Contains(miMoveLayers))
      SetTempCursor(kCursorMove, false);
    else
      RestoreCursor();
    return;
  }
  // The rotation centre leaves the cursor as it is.
  const int32_t cursor = QVResizeCursorOf(grip);
  if (cursor != 0) SetTempCursor(cursor, false);
}
