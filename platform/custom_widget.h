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

class TCustomHandle;

// The canvas of a control: during a paint event it draws on the widget; outside one there
// is nothing to draw on, so drawing only asks for the area to be painted again. On a control
// in device pixels its coordinates are the screen's own pixels, whose grid it takes from the
// painter of each paint event.
class TControlCanvas final : public TQtCanvas {
 public:
  TControlCanvas(TCustomHandle* handle, QWidget* widget) : handle_(handle), widget_(widget) {}
  void Bind(QPainter* painter, const QRegion& area);
  void Unbind();
  void Detach() { handle_ = nullptr; }
  bool Painting() const { return painter_ != nullptr; }
  // The area being painted, in the canvas's pixels.
  QRect PaintRect() const { return deviceArea_.boundingRect(); }
  QSize DeviceSize() const override;
  QRegion SystemClip() const override { return painter_ ? deviceArea_ : QRegion(); }
  QTransform BaseTransform() const override { return base_; }
  // Where the toolkit gives the client a device column or row more than its size (its edges
  // round apart on the window's grid), that strip repeats the last one painted instead of
  // showing whatever the window held there.
  void FillBeyondClient();

 protected:
  QPainter* Painter() override { return painter_; }
  void Touched(const QRect& rect) override;

 private:
  TCustomHandle* handle_;
  QWidget* widget_;
  QPainter* painter_ = nullptr;
  QRegion deviceArea_;
  QTransform base_;
  QPoint origin_;  // the client's first device pixel on the painter's device
  QRect span_;     // the device pixels the toolkit gives the client, from origin_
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
  QWidget* ClientWidget() const;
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

  // Device pixels (see TCustomControl::SetDevicePixels). The client covers the device
  // pixels the toolkit gives it on the window's grid: its logical edges times the ratio,
  // rounded. Its size is taken as its logical size times the ratio, rounded, which a grab
  // of the client alone shows; on the window the covered span may be one pixel longer or
  // shorter, depending on where the client lies.
  bool devicePixels = false;
  QSize ClientAreaSize() const override;
  // The ratio the client area is measured with: the screen's, or 1 without device pixels.
  double MappingRatio() const;
  // How far the client's logical origin lies from the device pixel its area starts at, on
  // the window's grid (each coordinate within half a pixel).
  QPointF WindowPhase() const;
  // A mouse position in the client's logical coordinates as a client pixel.
  QPoint ClientPixel(const QPointF& logical) const;
  // A logical rectangle of the client as the client pixels it touches (given the phase),
  // and back.
  QRect ClientPixels(const QRect& logical, const QPointF& phase) const;
  QRect LogicalRect(const QRect& pixels) const;
};
