#include "view/quorvex_vect.h"

#include "platform/controls.h"

namespace {

// The primary button: the left one unless the buttons are swapped.
bool PrimaryButtonDown() {
  return GetAsyncKeyState(MouseButtonsSwapped() ? VK_RBUTTON : VK_LBUTTON) < 0;
}

}  // namespace

TQuorvexVect::TQuorvexVect(TWinControl* parent) : TQuorvexView(parent) {}

TQuorvexVect::~TQuorvexVect() = default;

void TQuorvexVect::LayersRemove(int32_t idx) {
  TQuorvexView::LayersRemove(idx);
  Update();
}

void TQuorvexVect::SetMouseInteract(TQVMouseInteract value) {
  TQuorvexView::SetMouseInteract(value);
}

void TQuorvexVect::MouseDown(TMouseButton Button, TShiftState Shift, int32_t x, int32_t y) {
  TQuorvexView::MouseDown(Button, Shift, x, y);
  fDoubleClickPress = Shift.Contains(ssDouble);
}

void TQuorvexVect::MouseMove(TShiftState Shift, int32_t x, int32_t y) {
  // The move that follows a double-click's second press is dropped whole.
  if (fDoubleClickPress) {
    fDoubleClickPress = false;
    return;
  }
  TQuorvexView::MouseMove(Shift, x, y);
}

void TQuorvexVect::MouseUp(TMouseButton Button, TShiftState Shift, int32_t x, int32_t y) {
  TQuorvexView::MouseUp(Button, Shift, x, y);
  fDoubleClickRelease = Shift.Contains(ssDouble);
  if (Button == mbLeft) Update();
}

void TQuorvexVect::Paint() {
  // A paint during a drag starts fast drawing; the timer ends it once the button is up.
  if (Handle() && !fMouseStableTimerRunning && PrimaryButtonDown()) {
    fFastDrawing = true;
    SetTimer(kMouseStableTimerId, 50);
    fMouseStableTimerRunning = true;
  }
  TQuorvexView::Paint();
}

void TQuorvexVect::TimerEvent(int32_t id) {
  if (id != kMouseStableTimerId) {
    TQuorvexView::TimerEvent(id);
    return;
  }
  if (PrimaryButtonDown()) return;
  KillTimer(kMouseStableTimerId);
  fMouseStableTimerRunning = false;
  fFastDrawing = false;
  try {
    Update();
  } catch (...) {
  }
}
