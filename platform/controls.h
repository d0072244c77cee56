// Windowed controls of the platform layer, free of any toolkit header: the base control,
// the custom control with a canvas that the view derives from, and the services a control
// uses (invalidation, scroll bars, timers, cursors, mouse capture, posted messages).
// The windowing implementation lives in platform/*.cpp behind a private handle.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/canvas.h"
#include "base/qvtypes.h"

class TWinControl;
struct TControlHandle;  // the toolkit's widget, private to the implementation

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TScrollBarKind { sbHorizontal, sbVertical };
// Scroll notification codes as the platform sends them.
enum TScrollCode {
  SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8
};
// Built-in cursor ids; the program registers its own from 1778 up.
enum : int32_t {
  crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
  crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11,
  crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15, crHandPoint = -21,
  crSizeAll = -22
};

using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int32_t x, int32_t y)>;

// ---------------------------------------------------------------------------
class TControl : public TObject {
 public:
  explicit TControl(TWinControl* parent = nullptr);
  ~TControl() override;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  TWinControl* Parent() const { return parent_; }

  int32_t Left() const { return left_; }
  int32_t Top() const { return top_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Moves and resizes; the view overrides it to follow with its working bitmap.
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  TRect BoundsRect() const { return Rect(left_, top_, left_ + width_, top_ + height_); }

  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  const std::string& Caption() const { return caption_; }
  virtual void SetCaption(const std::string& caption);

  TColor Color() const { return color_; }
  virtual void SetColor(TColor color);
  // Tool tip shown when the mouse rests over the control.
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& hint);
  // Read Font freely; change it with SetFont, which also reaches children that use their
  // parent's font (ParentFont, the default).
  TFont Font;
  void SetFont(const TFont& font);
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool parentFont);

  // Toolkit handle; nullptr for controls without a window of their own.
  TControlHandle* Handle() const { return handle_; }

 protected:
  // Called by the windowing layer after the toolkit moved or resized the control.
  virtual void BoundsChanged() {}
  void StoreBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  void SetHandle(TControlHandle* handle) { handle_ = handle; }

  TWinControl* parent_ = nullptr;
  TControlHandle* handle_ = nullptr;
  int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TAlign align_ = alNone;
  bool visible_ = true, enabled_ = true, parentFont_ = true;
  std::string name_, caption_, hint_;
  TColor color_ = clBtnFace;

  friend struct TControlHandle;
};

// ---------------------------------------------------------------------------
// A control that can hold children and has a window of its own.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TWinControl* parent = nullptr);
  ~TWinControl() override;

  // Children are owned: a control frees the children still attached when it is freed.
  const std::vector<TControl*>& Controls() const { return children_; }
  int32_t ClientWidth() const;
  int32_t ClientHeight() const;
  TRect ClientRect() const { return Rect(0, 0, ClientWidth(), ClientHeight()); }
  void SetFocus();
  bool Focused() const;
  // Position in the keyboard focus chain among the siblings (creation order by default).
  int32_t TabOrder() const { return tabOrder_; }
  void SetTabOrder(int32_t order);

  // Lays out aligned children (alLeft, alClient, ...) in the client area.
  void Realign();

 protected:
  friend class TControl;
  std::vector<TControl*> children_;
  int32_t tabOrder_ = -1;
  bool aligning_ = false;
};

// ---------------------------------------------------------------------------
// The custom control with a canvas. Paint() runs for each paint event with Canvas() bound
// to the window and clipped to the area being painted (PaintClipRect()).
class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TWinControl* parent = nullptr);
  ~TCustomControl() override;

  TCanvas* Canvas();
  TRect PaintClipRect() const;

  // Repaint requests, answered later without erasing the background.
  void Invalidate();
  void InvalidateRect(const TRect& rect);
  // Paints pending areas now.
  void Repaint();

  // Scroll bars: range, page and position as the platform keeps them.
  void SetScrollInfo(TScrollBarKind bar, int32_t min, int32_t max, int32_t page, int32_t pos);
  int32_t ScrollPos(TScrollBarKind bar) const;
  void ShowScrollBar(TScrollBarKind bar, bool show);
  bool ScrollBarVisible(TScrollBarKind bar) const;
  void EnableScrollBar(TScrollBarKind bar, bool enable);
  void SetFlatScrollBars(bool flat);
  // A one-pixel or sunken edge around the client area.
  void SetBorder(bool border, bool sunken);

  // Window timers: one TimerEvent per interval on the window's thread.
  void SetTimer(int32_t id, int32_t intervalMs);
  void KillTimer(int32_t id);

  // Cursor shown over the control (crDefault, a built-in id or a registered one).
  void SetControlCursor(int32_t cursorId);
  int32_t ControlCursor() const { return cursor_; }

  // Device pixels. The client area is normally measured in the toolkit's logical pixels,
  // which a screen with a device pixel ratio above 1 enlarges. With device pixels on,
  // everything on the client side is in the screen's own pixels: ClientWidth, ClientHeight
  // and ClientRect, the canvas, PaintClipRect and InvalidateRect, and the positions of
  // mouse and wheel events. Left, Top, Width and Height stay logical, as the parent lays
  // the control out; a control in device pixels holds no aligned children.
  void SetDevicePixels(bool devicePixels);
  bool DevicePixels() const { return devicePixels_; }
  // Device pixels per logical pixel on the screen the control shows on: 1 on an ordinary
  // screen, 2 on a typical HiDPI one, fractions such as 1.25 or 1.5 in between.
  double DevicePixelRatio() const;
  // A length given in logical pixels (a grip, a margin, a font height) in whole device
  // pixels, halves rounded up as the toolkit rounds its geometry; the length itself at
  // ratio 1.
  int32_t DeviceLength(int32_t logical) const;
  // The logical length that covers `device` device pixels (rounded up).
  int32_t LogicalCover(int32_t device) const;
  // The outer size in the units of the client area: the client's size without scroll bars
  // plus the border, each scaled on its own, so that outer minus twice the border is exactly
  // the client's size when no bar shows. Width() and Height() without device pixels.
  int32_t OuterWidth() const;
  int32_t OuterHeight() const;

  // Mouse capture: held from press to release by default. Losing it while a button is
  // held (the default exception handler cancels capture) calls CaptureChanged.
  void SetMouseCapture(bool capture);
  bool MouseCapture() const;

  // Messages posted from any thread, delivered to HandleMessage on the window's thread.
  void PostMessage(uint32_t msg, intptr_t wParam, intptr_t lParam);

  // Events (optional, as the form's event properties).
  TMouseEvent OnMouseDown, OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnResize;

 protected:
  virtual void Paint() {}
  virtual void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  virtual void MouseMove(TShiftState shift, int32_t x, int32_t y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  virtual void DblClick() {}
  // Wheel delta as a signed 16-bit value (120 per notch); position in client coordinates.
  // Return true when handled.
  virtual bool MouseWheel(TShiftState shift, int16_t delta, int32_t x, int32_t y);
  virtual void KeyDown(uint16_t& key, TShiftState shift) { (void)key; (void)shift; }
  virtual void KeyUp(uint16_t& key, TShiftState shift) { (void)key; (void)shift; }
  // Size message (after the client size changed). Showing or hiding a scroll bar changes
  // the client size and so sends it too, from inside ShowScrollBar.
  virtual void Resize();
  virtual void HScroll(TScrollCode code, int32_t pos) { (void)code; (void)pos; }
  virtual void VScroll(TScrollCode code, int32_t pos) { (void)code; (void)pos; }
  virtual void TimerEvent(int32_t id) { (void)id; }
  virtual void HandleMessage(uint32_t msg, intptr_t wParam, intptr_t lParam) {
    (void)msg; (void)wParam; (void)lParam;
  }
  virtual void MouseEnter() {}
  virtual void MouseLeave() {}
  // The mouse capture was taken away before the button was released: end any drag.
  virtual void CaptureChanged() {}
  // The device pixel ratio changed: the window moved to a screen of another ratio, or the
  // screen's scale changed. A control in device pixels is sent the size message (its client
  // measures differently now); every control is painted again.
  virtual void DevicePixelRatioChanged();

 private:
  int32_t OuterLength(int32_t logical) const;

  int32_t cursor_ = crDefault;
  bool devicePixels_ = false;
  friend struct TControlHandle;
};

// ---------------------------------------------------------------------------
// Cursors drawn by the program: 32-bit pixels 0xAARRGGBB, top row first, with a hot spot.
// Registering an id again replaces its image; controls showing it take the new one.
struct TCursorImage {
  int32_t Width = 0, Height = 0, HotX = 0, HotY = 0;
  std::vector<uint32_t> Pixels;
};
// False (nothing registered) when the image is empty or its pixel count does not match.
bool RegisterCursor(int32_t id, const TCursorImage& image);
bool IsCursorRegistered(int32_t id);

// ---------------------------------------------------------------------------
// Global input and system state.
// Letters and digits use their upper-case character code ('A', '0').
enum TVirtualKey : int32_t {
  VK_LBUTTON = 1, VK_RBUTTON = 2, VK_MBUTTON = 4, VK_BACK = 0x08, VK_TAB = 0x09,
  VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
  VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D,
  VK_DELETE = 0x2E, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_DIVIDE = 0x6F,
  VK_F1 = 0x70, VK_F12 = 0x7B, VK_OEM_PLUS = 0xBB, VK_OEM_MINUS = 0xBD
};
// High bit set (negative result) while the key is down. GetKeyState gives the state as of
// the input event being handled; GetAsyncKeyState asks the system now.
int16_t GetKeyState(int32_t virtualKey);
int16_t GetAsyncKeyState(int32_t virtualKey);
bool MouseButtonsSwapped();
int32_t ScreenColorDepth();
enum TSystemMetric {
  SM_CXEDGE, SM_CYEDGE, SM_CXBORDER, SM_CYBORDER, SM_CXVSCROLL, SM_CYHSCROLL, SM_CXSCREEN, SM_CYSCREEN
};
int32_t GetSystemMetrics(TSystemMetric metric);
// The cursor shown over every window of the program (crDefault: each control's own), as
// during a long operation.
void SetScreenCursor(int32_t cursorId);
int32_t ScreenCursor();
