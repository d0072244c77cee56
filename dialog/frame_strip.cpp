/*
 * Shows a list of frames as a horizontally scrolling strip of thumbnails, one cell per frame.
 * SetFrames sizes the per-frame cells and stores the loader. Frame calls the loader at most once
 * per cell and keeps the bitmap, and Thumb keeps a scaled copy keyed on its size, so Paint decodes
 * only the cells it draws. The scroll offset fScroll is in device pixels and is shared by
 * ScrollTo, FrameAt and Paint; ScrollTo keeps it within the strip's width. Clicks,
 * SetSelectedFrame and the play timer all change the selection through SetSelectedFrame, which
 * scrolls the cell into view and fires OnSelectFrame.
 */
#include "dialog/frame_strip.h"

#include <algorithm>

#include "platform/core/canvas.h"
#include "platform/core/colors.h"

namespace {
// Identifier of the playback timer; TimerEvent ignores any other id.
constexpr int32_t kPlayTimer = 1;
}

// Thumbnails are drawn at the screen's own pixels; the cell sizes are on-screen sizes.
TQVFrameStrip::TQVFrameStrip(TWinControl* parent) : TCustomControl(parent) { SetDevicePixels(true); }

// Stops the playback timer if it is still running.
TQVFrameStrip::~TQVFrameStrip() { SetPlaying(false); }

void TQVFrameStrip::Clear() {
  // Playback stops first, so the timer does not keep running on the emptied list.
  SetPlaying(false);
  fFrames.clear();
  // The loader is dropped together with the frames, so a later list cannot reach the old one
  // through Frame.
  fLoader = nullptr;
  fSelected = -1;
  fScroll = 0;
  UpdateBar();
  Invalidate();
}

void TQVFrameStrip::SetFrames(int32_t count, TFrameLoader loader) {
  Clear();
  // Clear has already removed the previous frames, thumbnails, selection and scroll offset. A
  // negative count gives an empty strip, and every new cell starts untried with no frame loaded.
  fFrames.resize(static_cast<size_t>(std::max(count, 0)));
  fLoader = std::move(loader);
  UpdateBar();
  Invalidate();
}

TQVBitmap* TQVFrameStrip::Frame(int32_t index) {
  if (index < 0 || index >= FrameCount()) return nullptr;
  TFrameCell& cell = fFrames[static_cast<size_t>(index)];
  // The loader runs at most once per cell. A failed load also marks the cell as tried, so later
  // calls return nullptr without reading again.
  if (!cell.tried) {
    cell.tried = true;
    auto frame = std::make_unique<TQVBitmap>();
    bool ok = false;
    try {
      // Success needs three things: a loader, a true result and a non-empty bitmap. Any exception
      // thrown by the loader counts as a failure.
      ok = fLoader && fLoader(index, *frame) && !frame->IsEmpty();
    } catch (...) {
      ok = false;
    }
    if (ok) cell.frame = std::move(frame);
  }
  return cell.frame.get();
}

TQVBitmap* TQVFrameStrip::Thumb(int32_t index, int32_t width, int32_t height) {
  TQVBitmap* frame = Frame(index);
  if (frame == nullptr || width <= 0 || height <= 0) return nullptr;
  TFrameCell& cell = fFrames[static_cast<size_t>(index)];
  // The frame fitted into the cell, never enlarged.
  const double scale = std::min({1.0, double(width) / frame->Width(), double(height) / frame->Height()});
  // Example: a 400 x 300 frame in a 175 x 189 cell gives scale min(1, 0.4375, 0.63) = 0.4375, so
  // the thumbnail is 175 x 131. The max(1, ...) keeps a very thin frame at least one pixel wide or
  // high.
  const int32_t w = std::max(1, static_cast<int32_t>(frame->Width() * scale));
  const int32_t h = std::max(1, static_cast<int32_t>(frame->Height() * scale));
  // The thumbnail is rebuilt only when the target size changes, for example when the cell size is
  // changed for playback. A failed Allocate returns nullptr and leaves the old thumbnail in place.
  if (!cell.thumb || cell.thumbW != w || cell.thumbH != h) {
    auto thumb = std::make_unique<TQVBitmap>();
    if (!thumb->Allocate(w, h, qv24RGB)) return nullptr;
    thumb->Fill(static_cast<double>(ColorToRGB(Background)));
    frame->DrawToTQVBitmap(thumb.get(), Rect(0, 0, w, h), Rect(0, 0, frame->Width(), frame->Height()),
                           rfFastLinear);
    cell.thumb = std::move(thumb);
    cell.thumbW = w;
    cell.thumbH = h;
  }
  return cell.thumb.get();
}

void TQVFrameStrip::SetSelectedFrame(int32_t index) {
  // With an empty list there is nothing to select, and fSelected stays as it was.
  if (FrameCount() == 0) return;
  index = std::clamp(index, 0, FrameCount() - 1);
  fSelected = index;
  // Keep the selected cell inside the client area.
  const int32_t left = index * CellWidth(), right = left + CellWidth();
  // Example: cell width 183, client width 400, index 3 gives left 549 and right 732. With fScroll
  // 0 the right edge lies past 400, so the strip scrolls to 332.
  if (left < fScroll) ScrollTo(left);
  else if (right > fScroll + ClientWidth()) ScrollTo(right - ClientWidth());
  Invalidate();
  // Fires on every call, also when the index did not change.
  if (OnSelectFrame) OnSelectFrame(this);
}

void TQVFrameStrip::SetPlaying(bool playing) {
  // The early return makes repeated calls with the same value do nothing, so the timer is set or
  // killed only on a real change.
  if (playing == fPlaying) return;
  fPlaying = playing;
  if (playing) SetTimer(kPlayTimer, PlayIntervalMs);
  else KillTimer(kPlayTimer);
}

void TQVFrameStrip::TimerEvent(int32_t id) {
  if (id != kPlayTimer || FrameCount() == 0) return;
  // Wraps from the last frame back to 0. With fSelected at -1, the first tick selects frame 0.
  SetSelectedFrame((fSelected + 1) % FrameCount());
}

int32_t TQVFrameStrip::FrameAt(int32_t x, int32_t y) const {
  // Rows outside the client height give -1. So does a cell width of zero, which the division below
  // could not take.
  if (y < 0 || y >= ClientHeight() || CellWidth() <= 0) return -1;
  const int32_t pos = x + fScroll;
  if (pos < 0) return -1;
  // Example: x 50 with fScroll 332 and cell width 183 gives position 382, which is frame 2.
  const int32_t index = pos / CellWidth();
  return index < FrameCount() ? index : -1;
}

void TQVFrameStrip::MouseDown(TMouseButton button, TShiftState, int32_t x, int32_t y) {
  if (button != mbLeft) return;
  const int32_t index = FrameAt(x, y);
  if (index >= 0) SetSelectedFrame(index);
}

void TQVFrameStrip::ScrollTo(int32_t pos) {
  // At the largest offset, the last cell's right edge meets the client's right edge. A strip
  // narrower than the client gives 0.
  const int32_t maxScroll = std::max(0, FrameCount() * CellWidth() - ClientWidth());
  fScroll = std::clamp(pos, 0, maxScroll);
  UpdateBar();
  Invalidate();
}

void TQVFrameStrip::HScroll(TScrollCode code, int32_t pos) {
  switch (code) {
    // Arrow steps move by a quarter of a cell; page steps move by one client width.
    case SB_LINEUP: ScrollTo(fScroll - CellWidth() / 4); break;
    case SB_LINEDOWN: ScrollTo(fScroll + CellWidth() / 4); break;
    case SB_PAGEUP: ScrollTo(fScroll - ClientWidth()); break;
    case SB_PAGEDOWN: ScrollTo(fScroll + ClientWidth()); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: ScrollTo(pos); break;
    default: break;
  }
}

void TQVFrameStrip::Resize() {
  TCustomControl::Resize();
  // Clamps the current offset again, because a wider client can leave it past the new maximum;
  // this also updates the bar.
  ScrollTo(fScroll);
}

void TQVFrameStrip::UpdateBar() {
  const int32_t total = FrameCount() * CellWidth();
  // The bar shows only when the cells are wider than a client area of non-zero width.
  const bool needed = total > ClientWidth() && ClientWidth() > 0;
  ShowScrollBar(sbHorizontal, needed);
  if (needed) SetScrollInfo(sbHorizontal, 0, total - 1, ClientWidth(), fScroll);
}

void TQVFrameStrip::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Brush.Color = Background;
  canvas->Brush.Style = bsSolid;
  canvas->FillRect(ClientRect());
  const int32_t cellW = CellWidth();
  if (cellW <= 0 || FrameCount() == 0) return;
  const int32_t border = DeviceLength(ThumbBorder);
  // A cell is the thumbnail height plus its two borders, but no taller than the client.
  const int32_t cellH = std::min(ClientHeight(), DeviceLength(ThumbHeight) + 2 * border);
  // Only cells overlapping the visible range are drawn: the first from the left edge, the last
  // from the right edge, capped at the last frame.
  const int32_t first = fScroll / cellW;
  const int32_t last = std::min(FrameCount() - 1, (fScroll + ClientWidth()) / cellW);
  for (int32_t i = first; i <= last; ++i) {
    const int32_t x = i * cellW - fScroll;
    if (i == fSelected) {
      canvas->Brush.Color = clHighlight;
      canvas->FillRect(Rect(x, 0, x + cellW, cellH));
    }
    // Asking for the thumbnail also loads the frame on its first draw. A frame that cannot be read
    // leaves its cell empty, apart from the selection colour.
    TQVBitmap* thumb = Thumb(i, DeviceLength(ThumbWidth), cellH - 2 * border);
    if (thumb == nullptr) continue;
    // Centred in the cell both horizontally and vertically.
    const int32_t tx = x + (cellW - thumb->Width()) / 2, ty = (cellH - thumb->Height()) / 2;
    thumb->RenderToCanvas(canvas, tx, ty, thumb->Width(), thumb->Height(), rfNone, 1.0);
  }
}
