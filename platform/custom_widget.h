// The widgets of a custom control: an outer widget that draws the border and holds the two
// scroll bars, and the client widget inside that receives input and paints through the
// control's canvas. Private to platform/.
#pragma once

#include <QPainter>
#include <QScrollBar>
#include <QWidget>
#include <map>
#include <memory>

#include "platform/qt_canvas.h"
#include "platform/qt_handle.h"

// The canvas of a control: during a paint event it draws on the widget; outside one there
// is nothing to draw on, so drawing only asks for the area to be painted again.
class TControlCanvas final : public TQtCanvas {
 public:
  explicit TControlCanvas(QWidget* widget) : widget_(widget) {}
  void Bind(QPainter* painter, const QRegion& area);
  void Unbind();
  bool Painting() const { return painter_ != nullptr; }
  QRect PaintRect() const { return area_.boundingRect(); }
  QSize DeviceSize() const override { return widget_->size(); }
  QRegion SystemClip() const override { return painter_ ? area_ : QRegion(); }

 protected:
  QPainter* Painter() override { return painter_; }
  void Touched(const QRect& rect) override {
    if (!painter_) widget_->update(rect);
  }

 private:
  QWidget* widget_;
  QPainter* painter_ = nullptr;
  QRegion area_;
};

class QvClientWidget;

class TCustomHandle final : public TControlHandle {
 public:
  TCustomHandle(TCustomControl* control, QWidget* parent);
  ~TCustomHandle() override;

  TCustomControl* Custom() const { return static_cast<TCustomControl*>(control); }
  QWidget* Container() override;
  QSize ClientSize() const override;
  void ApplyBounds() override;
  void ApplyColor() override;

  QvClientWidget* client;
  QScrollBar* bars[2];
  struct BarState {
    int32_t min = 0, max = 100, page = 0, pos = 0;
    bool shown = false;
  } barState[2];
  bool border = false, sunken = false, flat = false;
  std::map<int32_t, int> timers;  // our id -> toolkit timer id

  // Places client and bars; when the client size changed, sends the size message.
  void Layout(bool notify);
  void ApplyBar(TScrollBarKind kind);
  void ScrollAction(TScrollBarKind kind, int action);
  void ThumbReleased(TScrollBarKind kind);
  int EdgeWidth() const { return border ? (sunken ? 2 : 1) : 0; }
  QRect ClientGeometry() const;
};
