#include "view/quorvex_vect.h"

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
