/*
 * Implements the base view. The constructor draws at device pixels and applies the background and
 * the border. The border setters re-apply the window frame only when a value actually changes.
 * Observers of the working bitmap live in a list keyed by owner. Each call passes the view and a
 * flag: false for a change, and true for the single notice that the view is going away.
 */
#include "view/view_base.h"

#include <algorithm>

TQVView::TQVView(TWinControl* parent) : TCustomControl(parent) {
  // Pictures are shown at the screen's own pixels: 100 % is one image pixel per device pixel.
  SetDevicePixels(true);
  SetColor(fBackground);
  ApplyBorder();
}

TQVView::~TQVView() {
  // Does nothing if a derived destructor already notified, so each observer hears of the
  // destruction once.
  NotifyBitmapChangeObserversDestroying();
}

void TQVView::SetBackground(TColor value) {
  fBackground = value;
  SetColor(value);
}

void TQVView::SetBorderStyle(TQVBorderStyle value) {
  if (value == fBorderStyle) return;
  fBorderStyle = value;
  ApplyBorder();
}

void TQVView::SetCtl3D(bool value) {
  if (value == fCtl3D) return;
  fCtl3D = value;
  ApplyBorder();
}

int32_t TQVView::BorderWidth() const {
  if (fBorderStyle == bsNone) return 0;
  return fCtl3D ? GetSystemMetrics(SM_CXEDGE) : GetSystemMetrics(SM_CXBORDER);
}

void TQVView::ApplyBorder() {
  SetBorder(fBorderStyle == bsSingle, fCtl3D);
}

void TQVView::RegisterBitmapChangeEvent(TObject* owner, TQVBitmapChangeEvent callback) {
  fBitmapChangeObservers.push_back(Observer{owner, std::move(callback)});
}

void TQVView::RemoveBitmapChangeEvent(TObject* owner) {
  std::erase_if(fBitmapChangeObservers, [owner](const Observer& o) { return o.Owner == owner; });
}

void TQVView::CallBitmapChangeEvents() {
  // A callback may unregister itself: iterate over a copy.
  const std::vector<Observer> observers = fBitmapChangeObservers;
  for (const Observer& o : observers)
    if (o.Callback) o.Callback(this, false);
}

void TQVView::NotifyBitmapChangeObserversDestroying() {
  if (fObserversToldDestroying) return;
  fObserversToldDestroying = true;
  const std::vector<Observer> observers = fBitmapChangeObservers;
  for (const Observer& o : observers)
    if (o.Callback) o.Callback(this, true);
}
