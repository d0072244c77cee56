/*
 * Zoom changes for the view. Each public setter goes through ZoomAxes, which rejects unusable
 * values, changes the zoom while keeping the viewport centre, then updates and repaints inside a
 * paint lock. The fit, stretch and auto-zoom routines compute a zoom from the layer size and the
 * client area, using CalcEdges to subtract borders, shadows or scroll bars. ApplyAutoZoom runs
 * from Update, so it sets the zoom without calling Update again.
 */
#include <algorithm>
#include <cmath>

#include "view/quorvex_view.h"

namespace {

// Rejects zero, negative, NaN and infinite zooms.
bool IsUsableZoom(double v) {
  return v > 0 && std::isfinite(v);
}

}  // namespace

void TQuorvexView::ViewChanging(int32_t what, double newValue) {
  if (OnViewChanging) OnViewChanging(this, what, newValue);
}

void TQuorvexView::ViewChange(int32_t what) {
  if (OnViewChange) OnViewChange(this, what);
}

void TQuorvexView::SetZoom(double value) {
  ZoomAxes(value, true, true);
}

void TQuorvexView::SetZoomX(double value) {
  ZoomAxes(value, true, false);
}

void TQuorvexView::SetZoomY(double value) {
  ZoomAxes(value, false, true);
}

void TQuorvexView::ZoomAxes(double value, bool axisX, bool axisY) {
  // Listeners hear of the requested zoom before it is checked, so they may see a value that is
  // then ignored.
  ViewChanging(2, value);
  // Zero, negative and NaN zooms are ignored; so is the zoom already shown.
  if (!IsUsableZoom(value)) return;
  if ((!axisX || value == fGeom.ZoomX) && (!axisY || value == fGeom.ZoomY)) return;
  ResetDelayZoomFilterStableValue();
  LockPaint();
  if (axisX && axisY)
    SetZoomNoUpdate(value);
  else if (axisX)
    SetZoomXNoUpdate(value);
  else
    SetZoomYNoUpdate(value);
  // The first update may show or hide scroll bars and so change the client size.
  fUpdateReason = qvurZoomed;
  Update();
  fUpdateReason = qvurZoomed;
  Update();
  CalcPaintCoords();
  CreateCoordConvLUT();
  // Drops the paint lock without the Update that UnLockPaint would add; PaintNow repaints directly
  // instead.
  NPUnLockPaint();
  PaintNow();
  ViewChange(1);
}

void TQuorvexView::SetZoomNoUpdate(double value) {
  if (IsUsableZoom(value)) fGeom.ZoomKeepingCentre(value, true, true, ViewportSize());
}

void TQuorvexView::SetZoomXNoUpdate(double value) {
  if (IsUsableZoom(value)) fGeom.ZoomKeepingCentre(value, true, false, ViewportSize());
}

void TQuorvexView::SetZoomYNoUpdate(double value) {
  if (IsUsableZoom(value)) fGeom.ZoomKeepingCentre(value, false, true, ViewportSize());
}

void TQuorvexView::CalcEdges(int32_t& edgeX, int32_t& edgeY, bool noVertSB, bool noHorizSB) {
  // These background styles use fixed margins around the image, whatever the border or scroll
  // bars.
  switch (BackgroundStyle) {
    case qvbsCropped:
      edgeX = GetSystemMetrics(SM_CXEDGE);
      edgeY = GetSystemMetrics(SM_CYEDGE);
      return;
    case qvbsCropShadow:
      edgeX = edgeY = 5;
      return;
    case qvbsSoftShadow:
      edgeX = edgeY = 9;
      return;
    default:
      break;
  }
  // The border is the platform's, as wide on screen as on any screen: in device pixels.
  auto border = [this](TSystemMetric edge, TSystemMetric plain) {
    if (fBorderStyle == bsNone) return 0;
    return DeviceLength(GetSystemMetrics(fCtl3D ? edge : plain));
  };
  // With a scroll bar the edge is half the non-client width, so the bar's width is split between
  // both sides.
  edgeX = noVertSB ? border(SM_CXEDGE, SM_CXBORDER) : (FullWidth() - GetClientWidth()) / 2;
  edgeY = noHorizSB ? border(SM_CYEDGE, SM_CYBORDER) : (FullHeight() - GetClientHeight()) / 2;
}

void TQuorvexView::GetFitValueXY(double& x, double& y) {
  int32_t ex = 0, ey = 0;
  CalcEdges(ex, ey, true, true);
  // Both edges are removed from each axis; each axis gets its own value, which Stretch uses to
  // fill both directions.
  x = FitZoom(FullWidth() - 2.0 * ex, MaxLayerWidth());
  y = FitZoom(FullHeight() - 2.0 * ey, MaxLayerHeight());
}

double TQuorvexView::GetFitValue() {
  double x = 0, y = 0;
  GetFitValueXY(x, y);
  // The smaller factor makes the whole image fit on both axes.
  return std::min(x, y);
}

double TQuorvexView::GetIdealZoom() {
  return std::min(FitZoom(FullWidth(), MaxLayerWidth()), FitZoom(FullHeight(), MaxLayerHeight()));
}

double TQuorvexView::GetOptimalZoom(int32_t ibitmapwidth, int32_t ibitmapheight,
                                    int32_t availableWidth, int32_t availableHeight,
                                    bool bolStretch, bool bolShrink) {
  // Any zero size gives 100.
  if (ibitmapwidth == 0 || ibitmapheight == 0 || availableWidth == 0 || availableHeight == 0)
    return 100;
  const Extended ratioW = static_cast<Extended>(ibitmapwidth) / availableWidth;
  const Extended ratioH = static_cast<Extended>(ibitmapheight) / availableHeight;
  // The tighter axis decides whether the image must shrink or may stretch.
  const bool mustShrink =
      ratioW > ratioH ? availableWidth < ibitmapwidth : availableHeight < ibitmapheight;
  // For example, a bitmap of 800 x 600 in an area of 400 x 600 has ratios 2 and 1; width is
  // tighter and 400 < 800, so it must shrink. The result comes from GetFitValue; the sizes passed
  // in only choose between it and 100.
  if (mustShrink) return bolShrink ? GetFitValue() : 100;
  return bolStretch ? GetFitValue() : 100;
}

void TQuorvexView::Fit(bool StretchSmall) {
  if (MaxLayerWidth() == 0 || MaxLayerHeight() == 0) return;
  HideHorizScrollBar();
  HideVertScrollBar();
  double v = GetFitValue();
  // Without StretchSmall, an image smaller than the client is never enlarged past 100.
  if (!StretchSmall && v > 100) v = 100;
  SetZoom(v);
}

void TQuorvexView::Stretch() {
  if (MaxLayerWidth() == 0 || MaxLayerHeight() == 0) return;
  HideHorizScrollBar();
  HideVertScrollBar();
  double x = 0, y = 0;
  GetFitValueXY(x, y);
  // The lock holds across both axis changes; UnLockPaint then runs one Update once the count
  // reaches zero.
  LockPaint();
  SetZoomX(x);
  SetZoomY(y);
  UnLockPaint();
  HideHorizScrollBar();
  HideVertScrollBar();
}

void TQuorvexView::FitToWidth() {
  if (MaxLayerWidth() == 0 || MaxLayerHeight() == 0) return;
  LockPaint();
  int32_t ex = 0, ey = 0;
  // The first pass subtracts the vertical scroll bar as it is now, if there is one.
  CalcEdges(ex, ey, false, true);
  SetZoom(FitZoom(FullWidth() - 2.0 * ex, MaxLayerWidth()));
  // A vertical scroll bar may have appeared: fit the client width as it is now.
  SetZoom(FitZoom(GetClientWidth(), MaxLayerWidth()));
  UnLockPaint();
}

void TQuorvexView::FitToHeight() {
  if (MaxLayerWidth() == 0 || MaxLayerHeight() == 0) return;
  LockPaint();
  int32_t ex = 0, ey = 0;
  CalcEdges(ex, ey, true, false);
  SetZoom(FitZoom(FullHeight() - 2.0 * ey, MaxLayerHeight()));
  SetZoom(FitZoom(GetClientHeight(), MaxLayerHeight()));
  UnLockPaint();
}

void TQuorvexView::ZoomIn() {
  SetZoom(GetNextZoomValue(fGeom.ZoomX, true, GetIdealZoom()));
}

void TQuorvexView::ZoomOut() {
  SetZoom(GetNextZoomValue(fGeom.ZoomX, false, GetIdealZoom()));
}

void TQuorvexView::ZoomAt(int32_t x, int32_t y, double ZoomVal, bool center) {
  // The bitmap point under x, y is read before the zoom changes, so the view can be repositioned
  // around it.
  ViewChanging(2, x);
  ViewChanging(2, y);
  LockPaint();
  const int32_t bitmapX = XScr2Bmp(x);
  const int32_t bitmapY = YScr2Bmp(y);
  SetZoom(ZoomVal);
  const Extended z = static_cast<Extended>(fGeom.ZoomX) / 100;
  if (center) {
    // The point moves to the centre.
    SetViewXY(TruncInt32(bitmapX * z - GetClientWidth() / 2),
              TruncInt32(bitmapY * z - GetClientHeight() / 2));
  } else {
    // The point stays under the mouse.
    SetViewXY(TruncInt32(bitmapX * z - x + z), TruncInt32(bitmapY * z - y + z));
  }
  UnLockPaint();
  CalcPaintCoords();
  CreateCoordConvLUT();
}

void TQuorvexView::ApplyAutoZoom() {
  if (!(fAutoFit || fAutoStretch || fAutoShrink)) return;
  if (MaxLayerWidth() == 0 || MaxLayerHeight() == 0) return;
  ViewChanging(2, fGeom.ZoomX);
  int32_t ex = 0, ey = 0;
  CalcEdges(ex, ey, false, false);
  double z = 100;
  // A layer of 1 x 1 stays at 100.
  if (MaxLayerWidth() > 1 || MaxLayerHeight() > 1)
    z = GetOptimalZoom(MaxLayerWidth(), MaxLayerHeight(), GetClientWidth() - 2 * ex,
                       GetClientHeight() - 2 * ey, fAutoStretch || fAutoFit,
                       fAutoShrink || fAutoFit);
  // This also catches a NaN result, since the comparison is false for it.
  if (!(z >= 1)) z = 1;
  // SetZoom would call Update, which calls this method again; the NoUpdate form avoids that.
  SetZoomNoUpdate(z);
  CalcPaintCoords();
  CreateCoordConvLUT();
  ViewChange(1);
  fDelayStable = fDelayStable2 = 0;
}
