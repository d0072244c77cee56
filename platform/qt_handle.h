// The toolkit side of a control: its widget, and the one place (a friend of the control
// classes) that turns toolkit events into calls of the controls' protected handlers.
// Private to platform/.
#pragma once

#include <QWidget>

#include "platform/controls.h"

struct TControlHandle {
  TControlHandle(TControl* control, QWidget* widget) : control(control), widget(widget) {}
  virtual ~TControlHandle();
  TControlHandle(const TControlHandle&) = delete;
  TControlHandle& operator=(const TControlHandle&) = delete;

  // nullptr once the control has started to die: late toolkit events are then dropped.
  TControl* control;
  // The whole control; deleted with the handle.
  QWidget* widget;

  // Where the widgets of child controls go.
  virtual QWidget* Container() { return widget; }
  // The client area of a windowed control, from its stored bounds, in logical pixels (where
  // aligned children go).
  virtual QSize ClientSize() const;
  // The client area as the control's own code measures it (in device pixels for a custom
  // control that asks for them).
  virtual QSize ClientAreaSize() const { return ClientSize(); }
  // Bounds changed: place the widget (and whatever the control keeps inside it).
  virtual void ApplyBounds();
  virtual void ApplyCaption() {}
  virtual void ApplyColor() { widget->update(); }
  virtual void ApplyFont();

  // Creates the widget's state from the control's stored properties.
  void SyncAll();

  // The widget of a parent control, for new children.
  static QWidget* ParentWidget(TWinControl* parent);
  static TControlHandle* Of(TControl* control) { return control ? control->handle_ : nullptr; }

  // Everything that must follow a change of a control's size: child alignment, the size
  // message of a custom control and the control's own hook.
  static void AfterBoundsChange(TControl* control, bool sizeChanged);
  // A toolkit-driven change of bounds (a top-level window resized by the user).
  static void BoundsFromToolkit(TControl* control, const QRect& geometry);
  // A font set on a parent reaching a child that follows its parent's font.
  static void InheritFont(TControl* control, const TFont& font);

  // Handlers of a custom control, called with the application's exception guard.
  static void Paint(TCustomControl* c) { c->Paint(); }
  static void MouseDown(TCustomControl* c, TMouseButton b, TShiftState s, int32_t x, int32_t y) {
    c->MouseDown(b, s, x, y);
  }
  static void MouseMove(TCustomControl* c, TShiftState s, int32_t x, int32_t y) { c->MouseMove(s, x, y); }
  static void MouseUp(TCustomControl* c, TMouseButton b, TShiftState s, int32_t x, int32_t y) {
    c->MouseUp(b, s, x, y);
  }
  static void DblClick(TCustomControl* c) { c->DblClick(); }
  static bool MouseWheel(TCustomControl* c, TShiftState s, int16_t d, int32_t x, int32_t y) {
    return c->MouseWheel(s, d, x, y);
  }
  static void KeyDown(TCustomControl* c, uint16_t& key, TShiftState s) { c->KeyDown(key, s); }
  static void KeyUp(TCustomControl* c, uint16_t& key, TShiftState s) { c->KeyUp(key, s); }
  static void Resize(TCustomControl* c) { c->Resize(); }
  static void HScroll(TCustomControl* c, TScrollCode code, int32_t pos) { c->HScroll(code, pos); }
  static void VScroll(TCustomControl* c, TScrollCode code, int32_t pos) { c->VScroll(code, pos); }
  static void TimerEvent(TCustomControl* c, int32_t id) { c->TimerEvent(id); }
  static void HandleMessage(TCustomControl* c, uint32_t m, intptr_t w, intptr_t l) { c->HandleMessage(m, w, l); }
  static void MouseEnter(TCustomControl* c) { c->MouseEnter(); }
  static void MouseLeave(TCustomControl* c) { c->MouseLeave(); }
  static void CaptureChanged(TCustomControl* c) { c->CaptureChanged(); }
  static void DevicePixelRatioChanged(TCustomControl* c) { c->DevicePixelRatioChanged(); }
};
