/*
 * Forwards the view's coordinate work to its geometry object fGeom, supplying the client size or
 * working-bitmap size that each call needs. CalcPaintCoordsEx unpacks the computed paint
 * coordinates into out parameters. The rest fits zoom and scroll to a bitmap rectangle and sizes
 * the control to the zoomed image.
 */
#include <algorithm>

#include "view/quorvex_view.h"

void TQuorvexView::UpdateLimits() {
  fGeom.UpdateLimits(GetClientWidth(), GetClientHeight());
}

void TQuorvexView::CalcPaintCoords() {
  fGeom.CalcPaintCoords();
}

void TQuorvexView::CalcPaintCoordsEx(int32_t& XSrc, int32_t& YSrc, int32_t& SrcWidth,
                                     int32_t& SrcHeight, int32_t& DstWidth, int32_t& DstHeight,
                                     int32_t tViewX, int32_t tViewY) {
  const TQVPaintCoords p = fGeom.CalcPaintCoordsEx(tViewX, tViewY);
  XSrc = p.XSrc;
  YSrc = p.YSrc;
  SrcWidth = p.SrcWidth;
  SrcHeight = p.SrcHeight;
  DstWidth = p.DstWidth;
  DstHeight = p.DstHeight;
}

void TQuorvexView::CreateCoordConvLUT() {
  // Without a working bitmap the lookup table is built for a 0x0 image.
  const int32_t w = fQVBitmap ? fQVBitmap->Width() : 0;
  const int32_t h = fQVBitmap ? fQVBitmap->Height() : 0;
  fGeom.CreateCoordConvLUT(w, h);
}

TRect TQuorvexView::VisibleBitmapRect() {
  return fGeom.VisibleBitmapRect(GetClientWidth(), GetClientHeight());
}

void TQuorvexView::SetVisibleBitmapRect(const TRect& bitmapRect) {
  // The rectangle is inclusive: Left 10 and Right 19 give a width of 10.
  const int32_t w = bitmapRect.Right - bitmapRect.Left + 1;
  const int32_t h = bitmapRect.Bottom - bitmapRect.Top + 1;
  if (w <= 0 || h <= 0) return;
  // The lock keeps the zoom and scroll changes from painting separately; the unlock updates once.
  LockPaint();
  // The smaller fit zoom makes the whole rectangle fit in both directions.
  SetZoom(std::min(FitZoom(GetClientWidth(), w), FitZoom(GetClientHeight(), h)));
  // The scroll position is the rectangle's corner in zoomed pixels: Left 100 at zx 2 gives view X
  // 200.
  SetViewXY(TruncInt32(bitmapRect.Left * static_cast<Extended>(fGeom.zx)),
            TruncInt32(bitmapRect.Top * static_cast<Extended>(fGeom.zy)));
  UnLockPaint();
}

// The zoomed image is measured in device pixels, the control's size in logical ones.
int32_t TQuorvexView::IdealComponentWidth() {
  return LogicalCover(RoundInt32(MaxLayerWidth() * static_cast<Extended>(fGeom.zx))) + 2 * BorderWidth();
}

int32_t TQuorvexView::IdealComponentHeight() {
  return LogicalCover(RoundInt32(MaxLayerHeight() * static_cast<Extended>(fGeom.zy))) + 2 * BorderWidth();
}
