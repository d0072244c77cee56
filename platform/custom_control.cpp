// The custom control: border, scroll bars and client area laid out by us, paint, input,
// timers and posted messages delivered to the control's handlers on the window's thread.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTimerEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <set>

#include "platform/application.h"
#include "platform/capture.h"
#include "platform/cursors_qt.h"
#include "platform/custom_widget.h"
#include "platform/input_state.h"
#include "platform/qt_convert.h"

namespace {

// One event type registered for all posted messages, so customEvent can tell them from other
// custom events.
const QEvent::Type kPostedMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Carries a message and its two parameters from PostMessage to the outer widget's customEvent; the
// event queue owns and deletes it after delivery.
struct TPostedMessage : QEvent {
  TPostedMessage(uint32_t msg, intptr_t w, intptr_t l)
      : QEvent(kPostedMessageEvent), msg(msg), wParam(w), lParam(l) {}
  uint32_t msg;
  intptr_t wParam, lParam;
};

// Only left, right and middle map to a button; press, double-click and release of any other button
// are dropped.
bool ButtonOf(Qt::MouseButton qt, TMouseButton& button) {
  switch (qt) {
    case Qt::LeftButton: button = mbLeft; return true;
    case Qt::RightButton: button = mbRight; return true;
    case Qt::MiddleButton: button = mbMiddle; return true;
    default: return false;
  }
}


// The outer widget: border, the corner between the bars, timers and posted messages.
class QvOuterWidget final : public QWidget {
 public:
  QvOuterWidget(TCustomHandle* handle, QWidget* parent) : QWidget(parent), handle_(handle) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  // Cleared by the handle's destructor; every handler checks handle_ first, so events arriving
  // afterwards do nothing.
  void Detach() { handle_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!handle_) return;
    QPainter p(this);
    const QRect r = rect();
    const int edge = handle_->EdgeWidth();
    // Edge 1 is a single frame; drawRect is given the rectangle shrunk by one because a one-pixel
    // pen outline reaches the right and bottom pixel rows. Edge 2 draws two rings, each with its
    // top and left sides in the first colour.
    if (edge == 1) {
      p.setPen(QtColor(clWindowFrame));
      p.drawRect(r.adjusted(0, 0, -1, -1));
    } else if (edge == 2) {
      auto ring = [&](const QRect& q, TColor topLeft, TColor bottomRight) {
        p.fillRect(QRect(q.left(), q.top(), q.width(), 1), QtColor(topLeft));
        p.fillRect(QRect(q.left(), q.top(), 1, q.height()), QtColor(topLeft));
        p.fillRect(QRect(q.left(), q.bottom(), q.width(), 1), QtColor(bottomRight));
        p.fillRect(QRect(q.right(), q.top(), 1, q.height()), QtColor(bottomRight));
      };
      ring(r, clBtnShadow, clBtnHighlight);
      ring(r.adjusted(1, 1, -1, -1), cl3DDkShadow, cl3DLight);
    }
    // With both bars shown the square below the vertical bar and right of the horizontal one is
    // filled with the button face; both its sides use the vertical bar's width.
    if (handle_->barState[sbHorizontal].shown && handle_->barState[sbVertical].shown) {
      const QRect c = handle_->ClientGeometry();
      const int size = GetSystemMetrics(SM_CXVSCROLL);
      p.fillRect(QRect(c.right() + 1, c.bottom() + 1, size, size), QtColor(clBtnFace));
    }
  }

  void timerEvent(QTimerEvent* e) override {
    if (!handle_ || !handle_->control) return;
    // Maps the toolkit's timer id back to the control's id by a linear search of the timer map.
    for (const auto& [id, qtId] : handle_->timers) {
      if (qtId == e->timerId()) {
        TCustomControl* c = handle_->Custom();
        // The id is copied out because it refers into the map, and a handler that kills or resets
        // the timer erases or replaces that entry.
        const int32_t ourId = id;
        CallGuarded([&] { TControlHandle::TimerEvent(c, ourId); });
        return;
      }
    }
  }

  void customEvent(QEvent* e) override {
    // The control pointer is nulled by the control's destructor, so messages still queued after
    // that are dropped.
    if (e->type() != kPostedMessageEvent || !handle_ || !handle_->control) return;
    const auto* m = static_cast<TPostedMessage*>(e);
    TCustomControl* c = handle_->Custom();
    CallGuarded([&] { TControlHandle::HandleMessage(c, m->msg, m->wParam, m->lParam); });
  }

 private:
  TCustomHandle* handle_;
};

}  // namespace

// The client area: paint through the control's canvas, mouse, wheel and keys.
class QvClientWidget final : public QWidget {
 public:
  // ratio_ starts at the widget's current ratio, so NoticeRatio reports only later changes.
  QvClientWidget(TCustomHandle* handle, QWidget* parent)
      : QWidget(parent), handle_(handle), canvas_(handle, this), ratio_(devicePixelRatioF()) {
    // The control paints every pixel itself: no background erase before a paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The live set lets CancelMouseCapture and RefreshCursorUsers reach every client widget; the
    // destructor removes the entry.
    Live().insert(this);
  }
  ~QvClientWidget() override { Live().erase(this); }

  static std::set<QvClientWidget*>& Live() {
    static std::set<QvClientWidget*> live;
    return live;
  }

  void Detach() {
    handle_ = nullptr;
    canvas_.Detach();
  }
  TControlCanvas& Canvas() { return canvas_; }
  // Capture is held either explicitly or implicitly while a button is pressed, the latter ending
  // early once cancelled.
  bool Capture() const { return explicitCapture_ || (pressed_ != Qt::NoButton && !captureCancelled_); }

  void SetExplicitCapture(bool capture) {
    if (capture == explicitCapture_) return;
    explicitCapture_ = capture;
    if (capture) {
      grabMouse();
    } else {
      releaseMouse();
    }
  }

  // Capture taken away: moves and releases outside the client no longer reach the control.
  void CancelCapture() {
    if (!Capture()) return;
    if (explicitCapture_) SetExplicitCapture(false);
    // Marked cancelled only while a button is still down; the move and release handlers then drop
    // events outside the client until every button is up.
    captureCancelled_ = pressed_ != Qt::NoButton;
    if (handle_ && handle_->control) {
      try {
        TControlHandle::CaptureChanged(handle_->Custom());
      } catch (...) {
        // Cancelling capture is part of reporting another error; it adds none.
      }
    }
  }

  void RefreshCursor(int32_t changedId) {
    // Only a widget whose control currently shows the changed id re-applies it.
    if (handle_ && handle_->control && handle_->Custom()->ControlCursor() == changedId) {
      ApplyControlCursor(this, changedId);
    }
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ScreenChangeInternal) NoticeRatio();
    return QWidget::event(e);
  }

  void paintEvent(QPaintEvent* e) override {
    // A change of screen that arrived without its own notice is found here, before the
    // control paints with the new ratio.
    NoticeRatio();
    if (!handle_ || !handle_->control) return;
    QPainter painter(this);
    // Bind gives the canvas the painter and the update region before the control paints;
    // FillBeyondClient then runs on the same painter, and Unbind must come before the painter goes
    // out of scope.
    canvas_.Bind(&painter, e->region());
    TCustomControl* c = handle_->Custom();
    CallGuarded([&] { TControlHandle::Paint(c); });
    canvas_.FillBeyondClient();
    canvas_.Unbind();
  }

  void mousePressEvent(QMouseEvent* e) override {
    RecordInputState(e->modifiers(), e->buttons());
    TMouseButton b;
    if (!ButtonOf(e->button(), b) || !Alive()) return;
    // pressed_ records the buttons down for implicit capture; a new press lifts any earlier
    // cancellation.
    pressed_ |= e->button();
    captureCancelled_ = false;
    TCustomControl* c = handle_->Custom();
    const TShiftState s = ShiftStateOf(e->modifiers(), e->buttons());
    const QPoint at = handle_->ClientPixel(e->position());
    CallGuarded([&] { TControlHandle::MouseDown(c, b, s, at.x(), at.y()); });
  }

  void mouseDoubleClickEvent(QMouseEvent* e) override {
    RecordInputState(e->modifiers(), e->buttons());
    TMouseButton b;
    if (!ButtonOf(e->button(), b) || !Alive()) return;
    pressed_ |= e->button();
    captureCancelled_ = false;
    TCustomControl* c = handle_->Custom();
    // A double click reaches the control as DblClick (left button only) followed by MouseDown with
    // ssDouble added to the shift state.
    const TShiftState s = ShiftStateOf(e->modifiers(), e->buttons()) + ssDouble;
    const QPoint at = handle_->ClientPixel(e->position());
    CallGuarded([&] {
      if (b == mbLeft) TControlHandle::DblClick(c);
      TControlHandle::MouseDown(c, b, s, at.x(), at.y());
    });
  }

  void mouseMoveEvent(QMouseEvent* e) override {
    RecordInputState(e->modifiers(), e->buttons());
    // After a cancelled capture, moves are delivered only while the pointer is inside the client.
    if (!Alive() || (captureCancelled_ && !rect().contains(e->position().toPoint()))) return;
    TCustomControl* c = handle_->Custom();
    const TShiftState s = ShiftStateOf(e->modifiers(), e->buttons());
    const QPoint at = handle_->ClientPixel(e->position());
    CallGuarded([&] { TControlHandle::MouseMove(c, s, at.x(), at.y()); });
  }

  void mouseReleaseEvent(QMouseEvent* e) override {
    RecordInputState(e->modifiers(), e->buttons());
    TMouseButton b;
    if (!ButtonOf(e->button(), b)) return;
    // The button is removed from pressed_ even when the control is gone, so the implicit-capture
    // state stays right.
    pressed_ &= ~Qt::MouseButtons(e->button());
    // Delivery is decided before the cancellation is cleared, so a release outside the client
    // after a cancel is still dropped; the cancellation ends once no button is down.
    const bool deliver = !captureCancelled_ || rect().contains(e->position().toPoint());
    if (pressed_ == Qt::NoButton) captureCancelled_ = false;
    if (!deliver || !Alive()) return;
    TCustomControl* c = handle_->Custom();
    const TShiftState s = ShiftStateOf(e->modifiers(), e->buttons());
    const QPoint at = handle_->ClientPixel(e->position());
    CallGuarded([&] { TControlHandle::MouseUp(c, b, s, at.x(), at.y()); });
  }

  void wheelEvent(QWheelEvent* e) override {
    RecordInputState(e->modifiers(), e->buttons());
    const int dy = e->angleDelta().y();
    if (!Alive() || dy == 0) {
      e->ignore();
      return;
    }
    // The vertical angle delta is saturated to 16 bits: a typical notch of 120 passes unchanged,
    // 40000 becomes 32767. An unhandled wheel is left unaccepted so it can reach the parent.
    const auto delta = static_cast<int16_t>(std::clamp(dy, -32768, 32767));
    TCustomControl* c = handle_->Custom();
    const TShiftState s = ShiftStateOf(e->modifiers(), e->buttons());
    bool handled = false;
    const QPoint at = handle_->ClientPixel(e->position());
    CallGuarded([&] { handled = TControlHandle::MouseWheel(c, s, delta, at.x(), at.y()); });
    e->setAccepted(handled);
  }

  void keyPressEvent(QKeyEvent* e) override { Key(e, true); }
  void keyReleaseEvent(QKeyEvent* e) override { Key(e, false); }

  void enterEvent(QEnterEvent*) override {
    if (Alive()) {
      TCustomControl* c = handle_->Custom();
      CallGuarded([&] { TControlHandle::MouseEnter(c); });
    }
  }
  void leaveEvent(QEvent*) override {
    if (Alive()) {
      TCustomControl* c = handle_->Custom();
      CallGuarded([&] { TControlHandle::MouseLeave(c); });
    }
  }

 private:
  bool Alive() const { return handle_ && handle_->control; }

  void NoticeRatio() {
    const double ratio = devicePixelRatioF();
    // Exact comparison: any change of ratio, however small, is reported once.
    if (ratio == ratio_) return;
    ratio_ = ratio;
    if (!Alive()) return;
    TCustomControl* c = handle_->Custom();
    CallGuarded([&] { TControlHandle::DevicePixelRatioChanged(c); });
  }

  void Key(QKeyEvent* e, bool down) {
    // Key events carry no mouse buttons, so the recorded buttons are read from the application.
    RecordInputState(e->modifiers(), QGuiApplication::mouseButtons());
    uint16_t key = VirtualKeyOf(e->key());
    // Keys without a virtual key code are ignored and left to propagate.
    if (!Alive() || key == 0) {
      e->ignore();
      return;
    }
    TCustomControl* c = handle_->Custom();
    const TShiftState s = ShiftStateOf(e->modifiers(), Qt::NoButton);
    CallGuarded([&] {
      if (down) {
        TControlHandle::KeyDown(c, key, s);
      } else {
        TControlHandle::KeyUp(c, key, s);
      }
    });
    // A handler that zeroes the key has consumed it.
    e->setAccepted(key == 0);
  }

  TCustomHandle* handle_;
  TControlCanvas canvas_;
  // Default-constructed flags are empty, which equals Qt::NoButton.
  Qt::MouseButtons pressed_;
  double ratio_;  // as last seen
  bool explicitCapture_ = false;
  bool captureCancelled_ = false;
};

void CancelMouseCapture() {
  // Every live client gives up its capture first, then any widget still grabbing the mouse,
  // controls of other kinds included, releases it.
  for (QvClientWidget* w : QvClientWidget::Live()) w->CancelCapture();
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
}

void RefreshCursorUsers(int32_t id) {
  for (QvClientWidget* w : QvClientWidget::Live()) w->RefreshCursor(id);
}

// ---------------------------------------------------------------------------
TCustomHandle::TCustomHandle(TCustomControl* control, QWidget* parent)
    : TControlHandle(control, new QvOuterWidget(this, parent)) {
  // The client widget and both bars are children of the outer widget, which deletes them with
  // itself.
  client = new QvClientWidget(this, widget);
  for (int kind : {sbHorizontal, sbVertical}) {
    auto* bar = new QScrollBar(kind == sbHorizontal ? Qt::Horizontal : Qt::Vertical, widget);
    bar->hide();
    bar->setFocusPolicy(Qt::NoFocus);
    bars[kind] = bar;
    const auto k = static_cast<TScrollBarKind>(kind);
    // Each connection uses its bar as context, so it ends when the bar is destroyed; the captured
    // kind routes the action to the right bar state.
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [this, k](int action) { ScrollAction(k, action); });
    QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [this, k] { ThumbReleased(k); });
    ApplyBar(k);
  }
}

TCustomHandle::~TCustomHandle() {
  // Both widgets may still receive queued events after the handle is gone; detaching makes them
  // ignore those.
  static_cast<QvOuterWidget*>(widget)->Detach();
  client->Detach();
}

QWidget* TCustomHandle::Container() { return client; }

QWidget* TCustomHandle::ClientWidget() const { return client; }

QRect TCustomHandle::ClientGeometry() const {
  if (!control) return QRect();
  const int edge = EdgeWidth();
  // For a 200 by 100 control with edge 2 and only the vertical bar shown at 17 pixels, the client
  // is at (2, 2) and 179 by 96. Sizes below zero are clamped to zero.
  const int w = control->Width() - 2 * edge - (barState[sbVertical].shown ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  const int h = control->Height() - 2 * edge - (barState[sbHorizontal].shown ? GetSystemMetrics(SM_CYHSCROLL) : 0);
  return QRect(edge, edge, std::max(w, 0), std::max(h, 0));
}

QSize TCustomHandle::ClientSize() const { return ClientGeometry().size(); }

void TCustomHandle::ApplyBounds() {
  TControlHandle::ApplyBounds();
  // Lays out without notifying the control.
  Layout(false);
}

void TCustomHandle::ApplyColor() {
  widget->update();
  client->update();
}

void TCustomHandle::Layout(bool notify) {
  const QSize before = client->size();
  const QRect c = ClientGeometry();
  client->setGeometry(c);
  const int hs = GetSystemMetrics(SM_CYHSCROLL), vs = GetSystemMetrics(SM_CXVSCROLL);
  // Each bar sits just right of or below the client, whether shown or not, so showing it later
  // needs no new geometry.
  bars[sbHorizontal]->setGeometry(c.left(), c.top() + c.height(), c.width(), hs);
  bars[sbVertical]->setGeometry(c.left() + c.width(), c.top(), vs, c.height());
  widget->update();
  // The control hears of it only when the client size really changed.
  if (notify && control && c.size() != before) TControlHandle::AfterBoundsChange(control, true);
}

void TCustomHandle::ApplyBar(TScrollBarKind kind) {
  const BarState& s = barState[kind];
  QScrollBar* bar = bars[kind];
  // Signals the setters below would emit are blocked, so applying the control's own state does not
  // call back into it.
  const QSignalBlocker block(bar);
  // The platform's range runs from min to max with the page inside it; the thumb's last
  // position is max - page + 1.
  const int32_t last = std::max(s.min, s.max - std::max(s.page - 1, 0));
  bar->setRange(s.min, last);
  bar->setPageStep(std::max(s.page, 1));
  bar->setSingleStep(1);
  bar->setValue(s.pos);
}

// Steps, pages and ends are reported with the stored position; only a drag reports the slider's
// position. Other actions are ignored.
void TCustomHandle::ScrollAction(TScrollBarKind kind, int action) {
  if (!control) return;
  QScrollBar* bar = bars[kind];
  TScrollCode code = SB_ENDSCROLL;
  int32_t pos = barState[kind].pos;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
    case QAbstractSlider::SliderMove:
      code = SB_THUMBTRACK;
      pos = bar->sliderPosition();
      break;
    default: return;
  }
  TCustomControl* c = Custom();
  CallGuarded([&] {
    if (kind == sbHorizontal) {
      TControlHandle::HScroll(c, code, pos);
    } else {
      TControlHandle::VScroll(c, code, pos);
    }
  });
  // The control decides where the thumb goes (through SetScrollInfo); only a dragged thumb
  // follows the mouse meanwhile.
  if (code != SB_THUMBTRACK && control) bar->setSliderPosition(barState[kind].pos);
}

void TCustomHandle::ThumbReleased(TScrollBarKind kind) {
  if (!control) return;
  // A release reports the final thumb position, then ends the scroll, with the same position.
  const int32_t pos = bars[kind]->sliderPosition();
  TCustomControl* c = Custom();
  CallGuarded([&] {
    if (kind == sbHorizontal) {
      TControlHandle::HScroll(c, SB_THUMBPOSITION, pos);
      TControlHandle::HScroll(c, SB_ENDSCROLL, pos);
    } else {
      TControlHandle::VScroll(c, SB_THUMBPOSITION, pos);
      TControlHandle::VScroll(c, SB_ENDSCROLL, pos);
    }
  });
  if (control) bars[kind]->setSliderPosition(barState[kind].pos);
}

// ---------------------------------------------------------------------------
namespace {
TCustomHandle* CustomHandle(TControlHandle* h) { return static_cast<TCustomHandle*>(h); }
// Colours are resolved when the style is built; SetFlatScrollBars only builds it when the flat
// setting changes.
QString FlatBarStyle() {
  const QString face = QtColor(clBtnFace).name(), thumb = QtColor(clBtnShadow).name(),
                arrow = QtColor(clBtnText).name();
  return QStringLiteral(
             "QScrollBar { background: %1; border: none; }"
             "QScrollBar::handle { background: %2; border: none; min-width: 8px; min-height: 8px; }"
             "QScrollBar::add-line, QScrollBar::sub-line { background: %1; border: none;"
             " width: 17px; height: 17px; }"
             "QScrollBar::add-line:horizontal { subcontrol-position: right; }"
             "QScrollBar::sub-line:horizontal { subcontrol-position: left; }"
             "QScrollBar::add-line:vertical { subcontrol-position: bottom; }"
             "QScrollBar::sub-line:vertical { subcontrol-position: top; }"
             "QScrollBar::left-arrow, QScrollBar::right-arrow, QScrollBar::up-arrow,"
             " QScrollBar::down-arrow { width: 5px; height: 5px; background: %3; }"
             "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
      .arg(face, thumb, arrow);
}
}  // namespace

TCustomControl::TCustomControl(TWinControl* parent) : TWinControl(parent) {
  SetHandle(new TCustomHandle(this, TControlHandle::ParentWidget(parent)));
  // Runs after SetHandle so the new handle exists when everything is synchronised.
  handle_->SyncAll();
}

TCustomControl::~TCustomControl() {
  // Timers stop first and capture is cancelled while the control pointer is still set, so
  // CaptureChanged still reaches this control.
  for (const auto& [id, qtId] : CustomHandle(handle_)->timers) handle_->widget->killTimer(qtId);
  CustomHandle(handle_)->timers.clear();
  CustomHandle(handle_)->client->CancelCapture();
  // Toolkit events from here on find no control.
  handle_->control = nullptr;
}

TCanvas* TCustomControl::Canvas() { return &CustomHandle(handle_)->client->Canvas(); }

TRect TCustomControl::PaintClipRect() const {
  TControlCanvas& canvas = CustomHandle(handle_)->client->Canvas();
  // During a paint the bounds of the update region are returned; otherwise the whole client.
  if (canvas.Painting()) return TRectOf(canvas.PaintRect());
  return ClientRect();
}

void TCustomControl::Invalidate() { CustomHandle(handle_)->client->update(); }

void TCustomControl::InvalidateRect(const TRect& rect) {
  // The rectangle is converted by LogicalRect before the update is requested; empty rectangles
  // request nothing.
  if (!rect.IsEmpty()) CustomHandle(handle_)->client->update(CustomHandle(handle_)->LogicalRect(QtRect(rect)));
}

void TCustomControl::Repaint() {
  // Pending update requests are handled now, so exactly the invalidated areas are painted.
  QWidget* window = CustomHandle(handle_)->client->window();
  // Posted update requests of the whole window are handled now, painting synchronously before
  // Repaint returns.
  QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
  QCoreApplication::sendPostedEvents(window, QEvent::UpdateLater);
}

void TCustomControl::SetScrollInfo(TScrollBarKind bar, int32_t min, int32_t max, int32_t page, int32_t pos) {
  auto& s = CustomHandle(handle_)->barState[bar];
  s.min = min;
  // Normalises the range: with min 0 and max 99 a page of 200 is clamped to 100, and pos 95 with
  // page 10 to 90; a max below min is raised to min.
  s.max = std::max(max, min);
  s.page = std::clamp(page, 0, s.max - s.min + 1);
  s.pos = std::clamp(pos, s.min, std::max(s.min, s.max - std::max(s.page - 1, 0)));
  CustomHandle(handle_)->ApplyBar(bar);
}

int32_t TCustomControl::ScrollPos(TScrollBarKind bar) const { return CustomHandle(handle_)->barState[bar].pos; }

void TCustomControl::ShowScrollBar(TScrollBarKind bar, bool show) {
  TCustomHandle* h = CustomHandle(handle_);
  // Showing or hiding a bar changes the client geometry, so Layout notifies the control when the
  // size differs.
  if (h->barState[bar].shown == show) return;
  h->barState[bar].shown = show;
  h->bars[bar]->setVisible(show);
  h->Layout(true);
}

bool TCustomControl::ScrollBarVisible(TScrollBarKind bar) const { return CustomHandle(handle_)->barState[bar].shown; }

void TCustomControl::EnableScrollBar(TScrollBarKind bar, bool enable) {
  CustomHandle(handle_)->bars[bar]->setEnabled(enable);
}

void TCustomControl::SetFlatScrollBars(bool flat) {
  TCustomHandle* h = CustomHandle(handle_);
  if (h->flat == flat) return;
  h->flat = flat;
  for (QScrollBar* bar : h->bars) bar->setStyleSheet(flat ? FlatBarStyle() : QString());
}

void TCustomControl::SetBorder(bool border, bool sunken) {
  TCustomHandle* h = CustomHandle(handle_);
  // A changed border or sinking lays the client out again and notifies the control of a size
  // change.
  if (h->border == border && h->sunken == sunken) return;
  h->border = border;
  h->sunken = sunken;
  h->Layout(true);
}

void TCustomControl::SetDevicePixels(bool devicePixels) {
  if (devicePixels == devicePixels_) return;
  devicePixels_ = devicePixels;
  TCustomHandle* h = CustomHandle(handle_);
  const QSize before = h->ClientAreaSize();
  h->devicePixels = devicePixels;
  // Resize is called only if switching modes changes the client area's size; the control is
  // repainted either way.
  if (h->ClientAreaSize() != before) Resize();
  Invalidate();
}

double TCustomControl::DevicePixelRatio() const { return CustomHandle(handle_)->client->devicePixelRatioF(); }

int32_t TCustomControl::DeviceLength(int32_t logical) const {
  const double r = DevicePixelRatio();
  // At ratio 1.5, 10 logical pixels give 15 and 7 give qRound(10.5) = 11.
  return r == 1.0 ? logical : qRound(logical * r);
}

int32_t TCustomControl::LogicalCover(int32_t device) const {
  const double r = DevicePixelRatio();
  if (r == 1.0) return device;
  // A whole multiple is not pushed up by the division's rounding.
  return static_cast<int32_t>(std::ceil(device / r - 1e-9));
}

// The client without scroll bars plus the border: the same whether a bar shows or not.
int32_t TCustomControl::OuterLength(int32_t logical) const {
  const TCustomHandle* h = CustomHandle(handle_);
  const double r = h->MappingRatio();
  if (r == 1.0) return logical;
  const int edge = h->EdgeWidth();
  // At ratio 1.5 with edge 2, logical 100 gives qRound(96 × 1.5) = 144 plus 2 × qRound(3) = 6, so
  // 150.
  return qRound(std::max(logical - 2 * edge, 0) * r) + 2 * DeviceLength(edge);
}

int32_t TCustomControl::OuterWidth() const { return OuterLength(Width()); }

int32_t TCustomControl::OuterHeight() const { return OuterLength(Height()); }

void TCustomControl::DevicePixelRatioChanged() {
  // In device-pixel mode the client's size in device pixels changes with the ratio, so the control
  // is resized as well.
  if (devicePixels_) Resize();
  Invalidate();
}

void TCustomControl::SetTimer(int32_t id, int32_t intervalMs) {
  TCustomHandle* h = CustomHandle(handle_);
  // Setting an id again restarts its timer with the new interval, which is at least 1 ms; a failed
  // start, reported as 0, is not recorded.
  KillTimer(id);
  const int qtId = h->widget->startTimer(std::max(intervalMs, 1));
  if (qtId != 0) h->timers[id] = qtId;
}

void TCustomControl::KillTimer(int32_t id) {
  TCustomHandle* h = CustomHandle(handle_);
  const auto it = h->timers.find(id);
  if (it == h->timers.end()) return;
  h->widget->killTimer(it->second);
  h->timers.erase(it);
}

void TCustomControl::SetControlCursor(int32_t cursorId) {
  // The id is stored so RefreshCursor can tell whether a re-registered image concerns this
  // control.
  cursor_ = cursorId;
  ApplyControlCursor(CustomHandle(handle_)->client, cursorId);
}

void TCustomControl::SetMouseCapture(bool capture) {
  QvClientWidget* client = CustomHandle(handle_)->client;
  if (capture) {
    client->SetExplicitCapture(true);
  } else {
    // Releasing ends explicit and implicit capture alike and tells the control through
    // CaptureChanged.
    client->CancelCapture();
  }
}

bool TCustomControl::MouseCapture() const { return CustomHandle(handle_)->client->Capture(); }

void TCustomControl::PostMessage(uint32_t msg, intptr_t wParam, intptr_t lParam) {
  // Queued to the outer widget and delivered later by its customEvent on the event loop.
  QCoreApplication::postEvent(handle_->widget, new TPostedMessage(msg, wParam, lParam));
}

void TCustomControl::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TCustomControl::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TCustomControl::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

bool TCustomControl::MouseWheel(TShiftState shift, int16_t delta, int32_t x, int32_t y) {
  (void)shift, (void)delta, (void)x, (void)y;
  // Returning false leaves the wheel event unaccepted, so it can propagate to the parent.
  return false;
}

void TCustomControl::Resize() {
  if (OnResize) OnResize(this);
}
