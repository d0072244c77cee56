// Paint and PaintRect: the window is always drawn from the back buffer, which is composed
// again only when something marked it stale. Also the hint box and the version text drawn
// over the window, and the timer that repaints in full quality once the view is still.
#include <algorithm>
#include <string>

#include "platform/controls.h"
#include "platform/core/platform_bitmap.h"
#include "platform/qv_canvas.h"
#include "view/quorvex_view.h"

namespace {

constexpr const char* kVersionNumber = "0.1";
constexpr const char* kVersionDate = "12/13/2026";

}  // namespace

TPlatformBitmap* TQuorvexView::BackBuffer() {
  return fBackBuffer ? fBackBuffer->VclBitmap() : nullptr;
}

void TQuorvexView::UpdateRect(const TRect& rect) {
  MarkBackBufferStale();
  if (Handle()) InvalidateRect(rect);
}

void TQuorvexView::Paint() {
  const int32_t cw = GetClientWidth(), ch = GetClientHeight();
  if (!Handle()) return;
  if ((!HasParentWindow() || cw == 0 || ch == 0) && !fOffScreenPaint) return;
  // A painting error never reaches the message loop.
  try {
    if (fLockPaintCount == 0) {
      const TRect client = Rect(0, 0, cw, ch);
      TRect area = fFullUpdateRequest ? client : PaintClipRect();
      if (area.IsEmpty()) area = client;
      PaintRect(area);
      if (OnDrawCanvas) OnDrawCanvas(this, Canvas(), client);
    }
    fFullUpdateRequest = false;
    SelectionAnimationStep(false);
    if (OnPaint) OnPaint(this);
  } catch (...) {
  }
  // The overlays go straight onto the window, over whatever the copy left there.
  try {
    TCanvas* canvas = Canvas();
    if (canvas && fLockPaintCount == 0 && fLoadingPicture == nullptr) {
      if (DrawVersion) DrawVersionText(canvas);
      if (!fHintText.empty() && EnableInteractionHints) DrawInteractionHint(canvas);
    }
  } catch (...) {
  }
}

void TQuorvexView::PaintRect(const TRect& rect) {
  if (!HasParentWindow() && !fOffScreenPaint) return;
  const int32_t cw = GetClientWidth(), ch = GetClientHeight();
  if (cw <= 0 || ch <= 0) return;
  if (!fBackBuffer) {
    fBackBuffer = std::make_unique<TQVBitmap>();
    // On a platform bitmap, so that the gadgets can draw on its canvas and the copy to the
    // window is one block transfer.
    fBackBuffer->SetLocation(qvTBitmap);
  }
  if (fBackBuffer->Width() != cw || fBackBuffer->Height() != ch || fBackBuffer->PixelFormat() != qv24RGB) {
    if (!fBackBuffer->Allocate(cw, ch, qv24RGB)) return;
    MarkBackBufferStale();
  }
  if (fBackBufferStale) {
    // Rows of a platform bitmap stay put until it is reallocated; the table is rebuilt with
    // each composition anyway, which costs one pointer per row.
    fBackBufferRows.resize(static_cast<size_t>(ch));
    for (int32_t y = 0; y < ch; ++y)
      fBackBufferRows[static_cast<size_t>(y)] = static_cast<uint8_t*>(fBackBuffer->Scanline(y));
    TRect upd = rect;
    if (fLoadingPicture != nullptr) {
      ComposeLoadingPicture(fBackBuffer.get(), &fBackBufferRows);
    } else {
      PaintToEx(fBackBuffer.get(), &fBackBufferRows, &upd, true, true);
      if (OnDrawBackBuffer) OnDrawBackBuffer(this);
    }
    fBackBufferStale = false;
  }
  TCanvas* canvas = Canvas();
  TPlatformBitmap* source = fBackBuffer->VclBitmap();
  if (!canvas || !source) return;
  const int32_t left = std::max(rect.Left, 0), top = std::max(rect.Top, 0);
  const int32_t w = std::min(rect.Right, cw) - left;
  const int32_t h = std::min(rect.Bottom, ch) - top;
  if (w <= 0 || h <= 0) return;
  const int32_t depth = ScreenColorDepth();
  if (UseDrawDibDraw || depth <= 8) {
    const TRect area = Rect(left, top, left + w, top + h);
    canvas->StretchDIBits(area, area, source->ScanLine(0), source->RowLen(), cw, ch, 24, false);
  } else if (depth <= 23) {
    canvas->StretchBlt(Rect(left, top, left + w, top + h), source, Rect(left, top, left + w, top + h), true);
  } else {
    canvas->BitBlt(left, top, w, h, source, left, top);
  }
}

void TQuorvexView::DrawTo(TCanvas* canvas) {
  TPlatformBitmap* source = BackBuffer();
  if (!canvas || !source) return;
  canvas->BitBlt(0, 0, fGeom.Paint.DstWidth, fGeom.Paint.DstHeight, source, fGeom.OffsetX, fGeom.OffsetY);
}

void TQuorvexView::GetRenderRectangles(int32_t& xDst, int32_t& yDst, int32_t& dxDst, int32_t& dyDst,
                                       int32_t& xSrc, int32_t& ySrc, int32_t& dxSrc, int32_t& dySrc) {
  UpdateLimits();
  CalcPaintCoords();
  xDst = fGeom.OffsetX;
  yDst = fGeom.OffsetY;
  dxDst = fGeom.Paint.DstWidth;
  dyDst = fGeom.Paint.DstHeight;
  xSrc = fGeom.Paint.XSrc;
  ySrc = fGeom.Paint.YSrc;
  dxSrc = fGeom.Paint.SrcWidth;
  dySrc = fGeom.Paint.SrcHeight;
}

void TQuorvexView::DrawVersionText(TCanvas* canvas) {
  if (!canvas) return;
  const std::string text = std::string("Quorvex Version ") + kVersionNumber + " - " + kVersionDate;
  canvas->Font.Name = "Arial";
  canvas->Font.Height = -DeviceLength(13);
  canvas->Font.Color = clBlack;
  canvas->Brush.Color = clWhite;
  canvas->Brush.Style = bsSolid;
  canvas->SetTextBackgroundOpaque(true);
  const TSize size = canvas->TextExtent(text);
  canvas->TextOut(GetClientWidth() - size.cx, GetClientHeight() - size.cy, text);
}

void TQuorvexView::DrawInteractionHint(TCanvas* canvas) {
  if (!canvas || fHintText.empty()) return;
  // Sizes are on-screen sizes, in whole device pixels; the hint's position is the mouse's.
  auto px = [this](int32_t logical) { return DeviceLength(logical); };
  TQVCanvas aa(canvas);
  aa.Font.Name = "Arial";
  aa.Font.SetSize(9);
  aa.Font.Height = -px(-aa.Font.Height);
  aa.Font.Color = clBlack;
  const TSize text = aa.TextExtent(fHintText);
  const int32_t minWidth = fHintMinText.empty() ? 0 : aa.TextWidth(fHintMinText);
  const int32_t width = std::max(text.cx, minWidth) + px(12), height = text.cy + px(12);
  // A hint dragged past the top-left corner stays fully visible.
  const int32_t x = std::max(fHintX, 0), y = std::max(fHintY, 0);
  aa.Pen.Style = psClear;
  aa.Brush.Color = static_cast<TColor>(0x60FFFF);  // light yellow: red 255, green 255, blue 96
  aa.Brush.Opacity = 128;
  aa.Brush.Style = bsSolid;
  aa.FillRect(x + px(6), y + px(6), x + width, y + height);
  // Frame of one logical pixel: white on the left and top, grey on the bottom and right.
  // A line of whole pixels at a whole coordinate c covers from c - w / 2 on (one pixel wide:
  // column or row c itself), so each line is placed to cover the box's outermost pixels.
  const int32_t w = px(1);
  aa.Pen.Style = psSolid;
  aa.Pen.Width = w;
  aa.Pen.Opacity = 255;
  const double left = x + px(6) + w / 2, top = y + px(6) + w / 2;
  const double right = x + width - w + w / 2, bottom = y + height - w + w / 2;
  aa.Pen.Color = clWhite;
  aa.Line(left, bottom, left, top);
  aa.Line(left, top, right, top);
  aa.Pen.Color = clGray;
  aa.Line(right, top, right, bottom);
  aa.Line(right, bottom, left, bottom);
  aa.TextOut(x + px(9), y + px(9), fHintText);
}

void TQuorvexView::SelectionAnimationStep(bool fromTimer) {
  (void)fromTimer;
  if (!HasParentWindow()) return;
  // The timer runs only while a filtered redraw is pending.
  if (Handle()) {
    if (fDelayStable == 0 && fDelayStable2 == 0) {
      if (fAnimationTimerRunning) {
        KillTimer(kAnimationTimerId);
        fAnimationTimerRunning = false;
      }
    } else if (!fAnimationTimerRunning) {
      SetTimer(kAnimationTimerId, fAnimationTimerInterval);
      fAnimationTimerRunning = true;
    }
  }
  if (fDelayStable > 0) {
    --fDelayStable;
    // Still for long enough: draw the layers once more, now with their filters.
    if (fDelayStable == 0) Update();
  }
  if (fDelayStable2 > 0) --fDelayStable2;
}

void TQuorvexView::TimerEvent(int32_t id) {
  if (id == kAnimationTimerId) {
    try {
      SelectionAnimationStep(true);
    } catch (...) {
    }
    return;
  }
  TQVView::TimerEvent(id);
}
