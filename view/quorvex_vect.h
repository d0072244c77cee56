// TQuorvexVect: the view of the main window. It adds vector objects (lines, boxes, text,
// measurements) kept above the layers; the window creates none, so with no objects it
// behaves as the layered view it derives from.
#pragma once

#include "view/quorvex_view.h"

class TQuorvexVect : public TQuorvexView {
 public:
  explicit TQuorvexVect(TWinControl* parent = nullptr);
  ~TQuorvexVect() override;

  // Removes the layer's vector objects, then the layer, then updates.
  void LayersRemove(int32_t idx) override;
  using TQuorvexView::LayersRemove;

  // Switches the view's interactions; with none of its own active there is no vector
  // interaction or edit to end.
  void SetMouseInteract(TQVMouseInteract value) override;

  // Fast drawing lasts from a paint with the mouse button down until the button is up again.
  bool FastDrawing() const { return fFastDrawing; }
  bool MouseStableTimerRunning() const { return fMouseStableTimerRunning; }
  static constexpr int32_t kMouseStableTimerId = 0x5102;

 protected:
  // The view's handlers, with the first move after a double-click's second press dropped and
  // a repaint after every left-button release.
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState Shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t x, int32_t y) override;
  void Paint() override;
  void TimerEvent(int32_t id) override;

 private:
  bool fDoubleClickPress = false;
  bool fDoubleClickRelease = false;
  bool fFastDrawing = false;
  bool fMouseStableTimerRunning = false;
};
