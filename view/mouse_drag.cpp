// Mouse moves over the view: turning the selected layers, moving a rotation centre, moving
// layers (scrolling when the mouse leaves the image), scrolling by dragging the picture, and
// the rotation cursors on hover.
#include <algorithm>

#include "geometry/quorvex_proc.h"
#include "view/mouse_rotate_math.h"
#include "view/quorvex_view.h"

void TQuorvexView::MouseMove(TShiftState Shift, int32_t x, int32_t y) {
  TQVView::MouseMove(Shift, x, y);
  // While a file loads the layers are not shown and take no input.
  if (fLoadingPicture != nullptr) return;
  if (std::max({fDrag.RotatingLayer, fDrag.RotationCenterLayer, fDrag.MovingLayer}) >=
      LayersCount()) {
    // The list changed under the drag (a handler removed layers): the drag ends.
    fDrag.RotatingLayer = fDrag.RotationCenterLayer = fDrag.MovingLayer = -1;
  }
  if (fDrag.ResizingGrip != qvNone)
    DragResize(Shift, x, y);
  else if (fDrag.RotatingLayer >= 0)
    DragRotation(Shift, x, y);
  else if (fDrag.RotationCenterLayer >= 0)
    DragRotationCenter(x, y);
  else if (fDrag.MovingLayer >= 0)
    DragLayer(x, y);
  else if (fDrag.Scrolling)
    DragScroll(x, y);
  else if (!MouseCapture() && fMouseInteract.Contains(miRotateLayers))
    HoverRotation(x, y);
  else if (!MouseCapture() &&
           (fMouseInteract.Contains(miMoveLayers) || fMouseInteract.Contains(miResizeLayers)))
    HoverMoveResize(x, y);

  fDrag.PreviousRaw = Point(x, y);
  fDrag.PreviousClamped =
      fLayersCurrent >= 0 && fLayersCurrent < LayersCount()
          ? QVClampIntoLayerBox(fDrag.PreviousRaw, fLayers[fLayersCurrent]->ClientAreaBox)
          : fDrag.PreviousRaw;
}

void TQuorvexView::DragScroll(int32_t x, int32_t y) {
  // The point under the press stays under the mouse (as far as the picture reaches).
  SetViewXY(fDrag.ScrollStartX + fDrag.PressRaw.X - x, fDrag.ScrollStartY + fDrag.PressRaw.Y - y);
}

void TQuorvexView::SaveDragUndo(TQVUndoSource source) {
  TQuorvexProc* proc = Proc();
  if (proc->AutoUndo && fLayerOptions.Contains(loAutoUndoLayerChanges))
    proc->SaveUndo(source, false);
}

void TQuorvexView::DragRotation(TShiftState Shift, int32_t x, int32_t y) {
  TQVLayer* rotating = fLayers[fDrag.RotatingLayer].get();
  if (rotating->Locked) return;
  if (!fDrag.ChangeStarted) {
    SaveDragUndo(qvuFullLayer);
    fDrag.ChangeStarted = true;
  }
  // Mouse travel in layer-0 pixels since the last event.
  const double travelX = static_cast<double>(XScr2Bmp(x)) - XScr2Bmp(fDrag.PreviousRaw.X);
  const double travelY = static_cast<double>(YScr2Bmp(y)) - YScr2Bmp(fDrag.PreviousRaw.Y);
  const TPoint center = RotationCenterOnScreen(fLayersCurrent);
  fDrag.RotatingValue += QVRotationDelta(travelX, travelY, x, y, center.X, center.Y);

  // Every selected layer gets the same absolute angle; the drag keeps the unsnapped one.
  const bool snap = Shift.Contains(ssShift);
  const double angle =
      snap ? QVSnapAngle(fDrag.RotatingValue, LayersRotateStep) : fDrag.RotatingValue;
  for (auto& layer : fLayers)
    if (!layer->Locked && layer->Selected()) layer->SetRotate(angle);
  LayersChanged();

  SetInteractionHint(QVAngleHintText(rotating->Rotate()), x, y, "0000\xC2\xB0");
  rotating->FreeCachedLayerMask();
  if (LayersRotationDelayFilterOnPreview) fDelayStable = DelayZoomTime;
  UpdateAfterDragStep();
  DoLayerNotify(fLayersCurrent, qvlRotating);
}

void TQuorvexView::DragRotationCenter(int32_t x, int32_t y) {
  // A locked layer's centre moves too.
  TQVLayer* layer = fLayers[fDrag.RotationCenterLayer].get();
  const int32_t bw = layer->Bitmap ? layer->Bitmap->Width() : 0;
  const int32_t bh = layer->Bitmap ? layer->Bitmap->Height() : 0;
  // The centre may leave the layer; an empty bitmap has no centre to move.
  if (bw > 0) layer->RotateCenterX = static_cast<double>(layer->ConvXScr2Bmp(x)) / bw;
  if (bh > 0) layer->RotateCenterY = static_cast<double>(layer->ConvYScr2Bmp(y)) / bh;
  LayersChanged();
  SetInteractionHint(
      "X=" +
          std::to_string(TruncInt32(static_cast<Extended>(layer->Width()) * layer->RotateCenterX)) +
          " Y=" +
          std::to_string(TruncInt32(static_cast<Extended>(layer->Height()) * layer->RotateCenterY)),
      x, y, "X=000 Y=000");
  layer->FreeCachedLayerMask();
  UpdateAfterDragStep();
}

void TQuorvexView::ScrollTowardsMouse(int32_t x, int32_t y) {
  // Bounded: each round either scrolls or stops, and a scroll brings the image closer.
  for (int32_t round = 0; round < 64; ++round) {
    const TQVPaintCoords& paint = fGeom.Paint;
    const int32_t left = std::max(fGeom.OffsetX, 0), top = std::max(fGeom.OffsetY, 0);
    const int32_t right = std::min(fGeom.OffsetX + paint.DstWidth, GetClientWidth());
    const int32_t bottom = std::min(fGeom.OffsetY + paint.DstHeight, GetClientHeight());
    int32_t overX = 0, overY = 0;
    if (x < left)
      overX = x - left;
    else if (x >= right)
      overX = x - right + 1;
    if (y < top)
      overY = y - top;
    else if (y >= bottom)
      overY = y - bottom + 1;
    if (overX == 0 && overY == 0) return;
    const int32_t oldX = fGeom.ViewX, oldY = fGeom.ViewY;
    SetViewXY(oldX + overX, oldY + overY);
    const int32_t movedX = fGeom.ViewX - oldX, movedY = fGeom.ViewY - oldY;
    if (movedX == 0 && movedY == 0) return;
    // The image moved under the mouse: remembered points follow it.
    fDrag.PressRaw.X -= movedX;
    fDrag.PressRaw.Y -= movedY;
    fDrag.PreviousRaw.X -= movedX;
    fDrag.PreviousRaw.Y -= movedY;
    fDrag.ScrollStartX += movedX;
    fDrag.ScrollStartY += movedY;
  }
}

void TQuorvexView::DragLayer(int32_t x, int32_t y) {
  TQVLayer* moving = fLayers[fDrag.MovingLayer].get();
  if (moving->Locked) return;
  if (!fDrag.ChangeStarted) {
    SaveDragUndo(qvuLayer);
    fDrag.ChangeStarted = true;
  }
  ScrollTowardsMouse(x, y);
  const double newX =
      moving->PosXF() + (static_cast<double>(XScr2Bmp(x)) - XScr2Bmp(fDrag.PreviousRaw.X));
  const double newY =
      moving->PosYF() + (static_cast<double>(YScr2Bmp(y)) - YScr2Bmp(fDrag.PreviousRaw.Y));
  const double shiftX = newX - moving->PosXF(), shiftY = newY - moving->PosYF();
  fDrag.LayerMoved = fDrag.LayerMoved || shiftX != 0 || shiftY != 0;
  if (shiftX != 0 || shiftY != 0) {
    for (auto& layer : fLayers) {
      if (layer->Locked || !layer->Selected()) continue;
      layer->SetPosXF(layer->PosXF() + shiftX);
      layer->SetPosYF(layer->PosYF() + shiftY);
    }
    LayersChanged();
  }
  SetInteractionHint("X=" + std::to_string(moving->PosX()) + " Y=" + std::to_string(moving->PosY()),
                     x, y, "X=000 Y=000");
  moving->FreeCachedLayerMask();
  if (DelayZoomFilter) ResetDelayZoomFilterStableValue();
  UpdateAfterDragStep();
  if (fDrag.LayerMoved) DoLayerNotify(fLayersCurrent, qvlMoving);
}

void TQuorvexView::HoverRotation(int32_t x, int32_t y) {
  if (fLayersCurrent < 0 || fLayersCurrent >= LayersCount()) return;
  if (IsPointInsideLayer(x, y, fLayersCurrent)) {
    RestoreCursor();
    return;
  }
  const TPoint center = RotationCenterOnScreen(fLayersCurrent);
  const int32_t cursor = QVRotationCursorAt(x, y, center.X, center.Y);
  if (cursor != 0) SetTempCursor(cursor, false);
}
