/*
 * Keeps the scroll position (fGeom.ViewX, fGeom.ViewY) inside the range the geometry allows and
 * mirrors it on platform scroll bars, whose range is fixed at 0..65535. fRXScroll and fRYScroll,
 * set only in UpdateScrollBars, give view pixels per scroll unit; MoveThumbs and HScroll/VScroll
 * read them to convert both ways. Every position change goes through ApplyScrollPosition, which
 * clamps, rebuilds the paint coordinates and lookup table, repaints the whole client area and
 * moves the thumbs. Scroll bar messages and wheel turns become scroll commands, summed in 64 bits
 * and narrowed before reaching the setters.
 */
#include <algorithm>
#include <cmath>

#include "view/quorvex_view.h"

namespace {

// The platform scroll range; RXScroll/RYScroll scale any image size onto it.
constexpr int32_t kScrollRangeMax = 65535;
// Number of positions in 0..65535. With client width 800 and mx 1200, fRXScroll = 2000 / 65536 ≈
// 0.0305, so the thumb spans 800 / 0.0305 ≈ 26214 units and ViewX 600 sits at ≈ 19660.
constexpr double kScrollRangeSize = 65536.0;

bool IncludesHorizontal(TScrollStyle s) {
  return s == ssHorizontal || s == ssBoth;
}
bool IncludesVertical(TScrollStyle s) {
  return s == ssVertical || s == ssBoth;
}

// A page or line sum past the int32 range saturates instead of wrapping; the setter then clamps it
// to 0..max.
int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// ScrollBarsAllowed is set before the query, so the maximum reflects whether this view has scroll
// bars at all.
void TQuorvexView::GetMaxViewXY(int32_t& mx, int32_t& my) {
  fGeom.ScrollBarsAllowed = fScrollBars != ssNone;
  fGeom.GetMaxViewXY(ViewportSize(), mx, my);
}

// True when the image exceeds the viewport on either axis.
bool TQuorvexView::RequiresScrollBars() {
  int32_t mx = 0, my = 0;
  GetMaxViewXY(mx, my);
  return mx > 0 || my > 0;
}

// ViewChanging is told each requested value before the no-change test, so it is called even when
// the position stays.
void TQuorvexView::SetViewXY(int32_t x, int32_t y) {
  ViewChanging(0, x);
  ViewChanging(1, y);
  if (x == fGeom.ViewX && y == fGeom.ViewY) return;
  ApplyScrollPosition(x, y, true, true);
}

void TQuorvexView::SetViewX(int32_t value) {
  ViewChanging(0, value);
  if (value == fGeom.ViewX) return;
  ApplyScrollPosition(value, fGeom.ViewY, true, false);
}

void TQuorvexView::SetViewY(int32_t value) {
  ViewChanging(1, value);
  if (value == fGeom.ViewY) return;
  ApplyScrollPosition(fGeom.ViewX, value, false, true);
}

// An axis not selected keeps its current value unclamped. With mx 500, x 700 becomes 500 and x -20
// becomes 0; if clamping lands on the current position nothing is repainted.
void TQuorvexView::ApplyScrollPosition(int32_t x, int32_t y, bool axisX, bool axisY) {
  int32_t mx = 0, my = 0;
  GetMaxViewXY(mx, my);
  const int32_t newX = axisX ? std::clamp(x, 0, mx) : fGeom.ViewX;
  const int32_t newY = axisY ? std::clamp(y, 0, my) : fGeom.ViewY;
  if (newX == fGeom.ViewX && newY == fGeom.ViewY) return;
  fGeom.ViewX = newX;
  fGeom.ViewY = newY;
  ResetDelayZoomFilterStableValue();
  // Scrolling only moves the table windows; conversions are right even before the paint.
  CalcPaintCoords();
  CreateCoordConvLUT();
  MarkBackBufferStale();
  fFullUpdateRequest = true;
  // Coordinates and table are rebuilt first; the stale mark and fFullUpdateRequest make the paint
  // compose the whole client area from the new position.
  PaintNow();
  ViewChange(0);
  MoveThumbs();
}

// Thumb size and position in scroll units, using the ratio from the last UpdateScrollBars.
void TQuorvexView::MoveThumbs() {
  if (IncludesHorizontal(fScrollBars))
    SetScrollInfo(sbHorizontal, 0, kScrollRangeMax,
                  TruncInt32(GetClientWidth() / static_cast<Extended>(fRXScroll)),
                  TruncInt32(fGeom.ViewX / static_cast<Extended>(fRXScroll)));
  if (IncludesVertical(fScrollBars))
    SetScrollInfo(sbVertical, 0, kScrollRangeMax,
                  TruncInt32(GetClientHeight() / static_cast<Extended>(fRYScroll)),
                  TruncInt32(fGeom.ViewY / static_cast<Extended>(fRYScroll)));
}

// Places the image centre at the client centre. Width 1000 at zx 2 in an 800-pixel client gives
// (2000 - 800) / 2 = 600; a smaller image gives a negative value, which ApplyScrollPosition clamps
// to 0.
void TQuorvexView::CenterImage() {
  if (!fQVBitmap) return;
  SetViewXY(
      TruncInt32((fQVBitmap->Width() * static_cast<Extended>(fGeom.zx) - GetClientWidth()) / 2),
      TruncInt32((fQVBitmap->Height() * static_cast<Extended>(fGeom.zy) - GetClientHeight()) / 2));
}

// The flag keeps repeated calls from reaching the platform again.
void TQuorvexView::HideHorizScrollBar() {
  if (!fHScrollBarVisible) return;
  fHScrollBarVisible = false;
  ShowScrollBar(sbHorizontal, false);
}

void TQuorvexView::HideVertScrollBar() {
  if (!fVScrollBarVisible) return;
  fVScrollBarVisible = false;
  ShowScrollBar(sbVertical, false);
}

// The position is first pulled back under the new maximum, with one ViewChange for both axes; only
// overshoot is corrected here.
void TQuorvexView::UpdateScrollBars() {
  int32_t mx = 0, my = 0;
  GetMaxViewXY(mx, my);
  bool clamped = false;
  if (fGeom.ViewX > mx) {
    ViewChanging(0, mx);
    fGeom.ViewX = mx;
    clamped = true;
  }
  if (fGeom.ViewY > my) {
    ViewChanging(1, my);
    fGeom.ViewY = my;
    clamped = true;
  }
  if (clamped) ViewChange(0);

  const int32_t clientWidthBefore = GetClientWidth();
  const int32_t clientHeightBefore = GetClientHeight();
  if (IncludesHorizontal(fScrollBars)) {
    // No room to scroll: the bar is kept visible but disabled, or hidden, depending on
    // fScrollBarsAlwaysVisible.
    if (mx < 1) {
      if (fScrollBarsAlwaysVisible) {
        fHScrollBarVisible = true;
        EnableScrollBar(sbHorizontal, false);
        ShowScrollBar(sbHorizontal, true);
      } else {
        HideHorizScrollBar();
      }
    } else {
      fHScrollBarVisible = true;
      const int32_t cw = GetClientWidth();
      // The ratio is recomputed from the current client width, so it must be set before the thumb
      // values below use it.
      fRXScroll = (static_cast<double>(cw) + mx) / kScrollRangeSize;
      SetScrollInfo(sbHorizontal, 0, kScrollRangeMax,
                    TruncInt32(cw / static_cast<Extended>(fRXScroll)),
                    TruncInt32(fGeom.ViewX / static_cast<Extended>(fRXScroll)));
      EnableScrollBar(sbHorizontal, true);
      ShowScrollBar(sbHorizontal, true);
    }
  }
  if (IncludesVertical(fScrollBars)) {
    if (my < 1) {
      if (fScrollBarsAlwaysVisible) {
        fVScrollBarVisible = true;
        EnableScrollBar(sbVertical, false);
        ShowScrollBar(sbVertical, true);
      } else {
        HideVertScrollBar();
      }
    } else {
      fVScrollBarVisible = true;
      const int32_t ch = GetClientHeight();
      fRYScroll = (static_cast<double>(ch) + my) / kScrollRangeSize;
      SetScrollInfo(sbVertical, 0, kScrollRangeMax,
                    TruncInt32(ch / static_cast<Extended>(fRYScroll)),
                    TruncInt32(fGeom.ViewY / static_cast<Extended>(fRYScroll)));
      EnableScrollBar(sbVertical, true);
      ShowScrollBar(sbVertical, true);
    }
  }
  // A bar that appeared or went changes the client size: lay out once more.
  if ((GetClientWidth() != clientWidthBefore || GetClientHeight() != clientHeightBefore) &&
      !fNestedUpdate) {
    // The flag lets only one extra layout run; a second size change caused inside it is not
    // followed further.
    fNestedUpdate = true;
    Update();
    fNestedUpdate = false;
  }
}

// Bars the new style excludes are hidden first; Update then lays out the remaining ones.
void TQuorvexView::SetScrollBars(TScrollStyle value) {
  if (value == fScrollBars) return;
  fScrollBars = value;
  if (!IncludesHorizontal(value)) HideHorizScrollBar();
  if (!IncludesVertical(value)) HideVertScrollBar();
  Update();
}

void TQuorvexView::SetScrollBarsAlwaysVisible(bool value) {
  if (value == fScrollBarsAlwaysVisible) return;
  fScrollBarsAlwaysVisible = value;
  if (!value) {
    HideHorizScrollBar();
    HideVertScrollBar();
  }
  Update();
}

void TQuorvexView::SetFlatScrollBars(bool value) {
  if (value == fFlatScrollBars) return;
  fFlatScrollBars = value;
  TCustomControl::SetFlatScrollBars(value);
  Update();
}

// A line is the zoom's whole part (at least 1) times LineStep, so one line moves one image pixel
// per step: zx 2 with LineStep -1 scrolls 2 screen pixels, zx 0.5 scrolls 1. PageStep -1 means one
// client width.
void TQuorvexView::DoHorizScroll(TQVScrollCommand command, int32_t value) {
  const int64_t unit = std::max<int64_t>(Trunc(fGeom.zx), 1);
  const int64_t line = HScrollBarParams.LineStep == -1 ? 1 : HScrollBarParams.LineStep;
  const int64_t page =
      HScrollBarParams.PageStep == -1 ? GetClientWidth() : unit * HScrollBarParams.PageStep;
  int64_t x = fGeom.ViewX;
  switch (command) {
    case qvscPosition:
      x = value;
      break;
    case qvscBottom: {
      int32_t mx = 0, my = 0;
      GetMaxViewXY(mx, my);
      x = mx;
      break;
    }
    case qvscTop:
      x = 0;
      break;
    case qvscLineDown:
      x += unit * line;
      break;
    case qvscLineUp:
      x -= unit * line;
      break;
    case qvscPageDown:
      x += page;
      break;
    case qvscPageUp:
      x -= page;
      break;
  }
  // SetViewX clamps the result into 0..mx.
  SetViewX(ClampToInt32(x));
}

// Same as DoHorizScroll, on zy and the client height.
void TQuorvexView::DoVertScroll(TQVScrollCommand command, int32_t value) {
  const int64_t unit = std::max<int64_t>(Trunc(fGeom.zy), 1);
  const int64_t line = VScrollBarParams.LineStep == -1 ? 1 : VScrollBarParams.LineStep;
  const int64_t page =
      VScrollBarParams.PageStep == -1 ? GetClientHeight() : unit * VScrollBarParams.PageStep;
  int64_t y = fGeom.ViewY;
  switch (command) {
    case qvscPosition:
      y = value;
      break;
    case qvscBottom: {
      int32_t mx = 0, my = 0;
      GetMaxViewXY(mx, my);
      y = my;
      break;
    }
    case qvscTop:
      y = 0;
      break;
    case qvscLineDown:
      y += unit * line;
      break;
    case qvscLineUp:
      y -= unit * line;
      break;
    case qvscPageDown:
      y += page;
      break;
    case qvscPageUp:
      y -= page;
      break;
  }
  SetViewY(ClampToInt32(y));
}

void TQuorvexView::HScroll(TScrollCode code, int32_t pos) {
  TCustomControl::HScroll(code, pos);
  // The 16-bit thumb value is scaled back to view pixels: 19660 × 0.0305 ≈ 600. Unlisted codes
  // pass the current ViewX, which SetViewX leaves unchanged after notifying ViewChanging.
  const int32_t thumb = RoundInt32(static_cast<uint16_t>(pos) * static_cast<Extended>(fRXScroll));
  switch (code) {
    case SB_LINEUP:
      DoHorizScroll(qvscLineUp, 0);
      break;
    case SB_LINEDOWN:
      DoHorizScroll(qvscLineDown, 0);
      break;
    case SB_PAGEUP:
      DoHorizScroll(qvscPageUp, 0);
      break;
    case SB_PAGEDOWN:
      DoHorizScroll(qvscPageDown, 0);
      break;
    case SB_THUMBPOSITION:
      DoHorizScroll(qvscPosition, thumb);
      break;
    case SB_THUMBTRACK:
      if (HScrollBarParams.Tracking) DoHorizScroll(qvscPosition, thumb);
      break;
    case SB_TOP:
      DoHorizScroll(qvscTop, 0);
      break;
    case SB_BOTTOM:
      DoHorizScroll(qvscBottom, 0);
      break;
    default:
      DoHorizScroll(qvscPosition, fGeom.ViewX);
      break;
  }
}

void TQuorvexView::VScroll(TScrollCode code, int32_t pos) {
  TCustomControl::VScroll(code, pos);
  // Mirror of HScroll for the vertical bar and fRYScroll.
  const int32_t thumb = RoundInt32(static_cast<uint16_t>(pos) * static_cast<Extended>(fRYScroll));
  switch (code) {
    case SB_LINEUP:
      DoVertScroll(qvscLineUp, 0);
      break;
    case SB_LINEDOWN:
      DoVertScroll(qvscLineDown, 0);
      break;
    case SB_PAGEUP:
      DoVertScroll(qvscPageUp, 0);
      break;
    case SB_PAGEDOWN:
      DoVertScroll(qvscPageDown, 0);
      break;
    case SB_THUMBPOSITION:
      DoVertScroll(qvscPosition, thumb);
      break;
    case SB_THUMBTRACK:
      if (VScrollBarParams.Tracking) DoVertScroll(qvscPosition, thumb);
      break;
    case SB_TOP:
      DoVertScroll(qvscTop, 0);
      break;
    case SB_BOTTOM:
      DoVertScroll(qvscBottom, 0);
      break;
    default:
      DoVertScroll(qvscPosition, fGeom.ViewY);
      break;
  }
}

// The wheel is always reported handled; while a loading picture is shown it changes nothing, and
// Ctrl is read from the key state, not from shift.
bool TQuorvexView::MouseWheel(TShiftState shift, int16_t delta, int32_t x, int32_t y) {
  TCustomControl::MouseWheel(shift, delta, x, y);
  if (fLoadingPicture != nullptr) return true;
  DoMouseWheelScroll(delta, x, y, GetKeyState(VK_CONTROL) < 0);
  return true;
}

void TQuorvexView::DoMouseWheelScroll(int32_t zDelta, int32_t mouseX, int32_t mouseY,
                                      bool CtrlPressed) {
  const TQVMouseWheelParams& p = MouseWheelParams;
  // With auto fit on, the wheel neither scrolls nor zooms.
  if (p.Action == qvmwNone || fAutoFit) return;
  // Turning the wheel away from the user goes up (scroll) or out (zoom).
  int32_t dir = zDelta > 0 ? -1 : 1;
  if (p.InvertDirection) dir = -dir;
  switch (p.Action) {
    case qvmwVScroll: {
      int32_t mx = 0, my = 0;
      GetMaxViewXY(mx, my);
      // Ctrl, or room only horizontally, turns the wheel into horizontal scrolling.
      const bool horizontal = CtrlPressed || (mx > 0 && my == 0);
      int64_t step = 0;
      if (p.Variation == qvmwAbsolute) {
        // Absolute steps are Value times the zoom's whole part; otherwise Value percent of the
        // client size, at least 1: height 600 with Value 10 gives 60.
        step = int64_t{p.Value} * std::max<int64_t>(Trunc(horizontal ? fGeom.zx : fGeom.zy), 1);
      } else {
        const int32_t size = horizontal ? GetClientWidth() : GetClientHeight();
        step = std::max<int64_t>(Round(static_cast<Extended>(size) * p.Value / 100), 1);
      }
      if (horizontal)
        SetViewX(ClampToInt32(fGeom.ViewX + dir * step));
      else
        SetViewY(ClampToInt32(fGeom.ViewY + dir * step));
      break;
    }
    case qvmwZoom:
    case qvmwZoomView: {
      const double current = fGeom.ZoomX;
      double z = 0;
      if (p.Variation == qvmwAbsolute) {
        // Absolute adds Value to the zoom percentage; otherwise the step is Value percent of it,
        // at least 1: ZoomX 150 with Value 10 gives 135 or 165. OnZoomIn/OnZoomOut see the target
        // before it is applied, centred or at the mouse.
        z = current + dir * static_cast<double>(p.Value);
      } else {
        const int64_t step =
            std::max<int64_t>(Round(static_cast<Extended>(current) * p.Value / 100), 1);
        z = current + dir * static_cast<double>(step);
      }
      if (z > current && OnZoomIn)
        OnZoomIn(this, z);
      else if (z < current && OnZoomOut)
        OnZoomOut(this, z);
      if (p.ZoomPosition == qvmwCenter)
        SetZoom(z);
      else
        ZoomAt(mouseX, mouseY, z, false);
      break;
    }
    case qvmwNavigate:
      // Seeking among the images of a multi-image file belongs to the I/O component.
      break;
    case qvmwNone:
      break;
  }
}
