// Device pixels of a custom control's client area: where its pixels lie on the window's
// grid at the screen's device pixel ratio, mouse positions and rectangles mapped between
// logical and device pixels, and the canvas that paints in device pixels.
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <cmath>

#include "platform/custom_widget.h"

namespace {

int32_t Floor(qreal v) { return static_cast<int32_t>(std::floor(v)); }
int32_t Ceil(qreal v) { return static_cast<int32_t>(std::ceil(v)); }

}  // namespace

double TCustomHandle::MappingRatio() const { return devicePixels ? ClientWidget()->devicePixelRatioF() : 1.0; }

QSize TCustomHandle::ClientAreaSize() const {
  const QSize logical = ClientSize();
  const double r = MappingRatio();
  if (r == 1.0) return logical;
  return QSize(qRound(logical.width() * r), qRound(logical.height() * r));
}

QPointF TCustomHandle::WindowPhase() const {
  const double r = MappingRatio();
  if (r == 1.0) return QPointF();
  const QPoint at = ClientWidget()->mapTo(ClientWidget()->window(), QPoint(0, 0));
  return QPointF(at.x() * r - qRound(at.x() * r), at.y() * r - qRound(at.y() * r));
}

QPoint TCustomHandle::ClientPixel(const QPointF& logical) const {
  const double r = MappingRatio();
  if (r == 1.0) return QPoint(Floor(logical.x()), Floor(logical.y()));
  // The toolkit's position is the device position divided by the ratio: a little slack
  // keeps the rounding of that division from moving a point into the pixel before.
  constexpr double kSlack = 1e-6;
  const QPointF phase = WindowPhase();
  return QPoint(Floor(logical.x() * r + phase.x() + kSlack), Floor(logical.y() * r + phase.y() + kSlack));
}

QRect TCustomHandle::ClientPixels(const QRect& logical, const QPointF& phase) const {
  const double r = MappingRatio();
  if (r == 1.0 || logical.isEmpty()) return logical;
  const int left = Floor(logical.left() * r + phase.x()), top = Floor(logical.top() * r + phase.y());
  const int right = Ceil((logical.left() + logical.width()) * r + phase.x());
  const int bottom = Ceil((logical.top() + logical.height()) * r + phase.y());
  return QRect(left, top, right - left, bottom - top);
}

QRect TCustomHandle::LogicalRect(const QRect& pixels) const {
  const double r = MappingRatio();
  if (r == 1.0 || pixels.isEmpty()) return pixels;
  const QPointF phase = WindowPhase();
  const int left = Floor((pixels.left() - phase.x()) / r), top = Floor((pixels.top() - phase.y()) / r);
  const int right = Ceil((pixels.left() + pixels.width() - phase.x()) / r);
  const int bottom = Ceil((pixels.top() + pixels.height() - phase.y()) / r);
  return QRect(left, top, right - left, bottom - top);
}

// ---------------------------------------------------------------------------
void TControlCanvas::Bind(QPainter* painter, const QRegion& area) {
  ResetDeviceState();
  painter_ = painter;
  base_ = QTransform();
  span_ = QRect();
  if (!handle_ || handle_->MappingRatio() == 1.0) {
    deviceArea_ = area;
    return;
  }
  // The painter maps logical client coordinates onto the device: times the ratio, then the
  // client's offset, which may fall between device pixels. The canvas's pixel 0 is the
  // device pixel the client's area starts at, where the toolkit's rounding puts it.
  const QTransform device = painter->deviceTransform();
  origin_ = QPoint(qRound(device.dx()), qRound(device.dy()));
  base_ = QTransform::fromTranslate(origin_.x(), origin_.y()) * device.inverted();
  const QPointF end = device.map(QPointF(widget_->width(), widget_->height()));
  span_ = QRect(QPoint(0, 0), QPoint(qRound(end.x()) - origin_.x() - 1, qRound(end.y()) - origin_.y() - 1));
  const QPointF phase(device.dx() - origin_.x(), device.dy() - origin_.y());
  QRegion pixels;
  for (const QRect& r : area) pixels += handle_->ClientPixels(r, phase);
  deviceArea_ = pixels & QRect(QPoint(0, 0), DeviceSize());
}

void TControlCanvas::Unbind() {
  painter_ = nullptr;
  deviceArea_ = QRegion();
  base_ = QTransform();
  ResetDeviceState();
}

QSize TControlCanvas::DeviceSize() const {
  return handle_ && handle_->devicePixels ? handle_->ClientAreaSize() : widget_->size();
}

void TControlCanvas::Touched(const QRect& rect) {
  if (!painter_) widget_->update(handle_ ? handle_->LogicalRect(rect) : rect);
}

void TControlCanvas::FillBeyondClient() {
  const QSize size = DeviceSize();
  const int extraW = span_.width() - size.width(), extraH = span_.height() - size.height();
  if (!painter_ || size.isEmpty() || (extraW <= 0 && extraH <= 0)) return;
  QPaintEngine* engine = painter_->paintEngine();
  QPaintDevice* target = engine ? engine->paintDevice() : nullptr;
  if (!target || (target->devType() != QInternal::Image && target->devType() != QInternal::Pixmap)) return;
  // A copy of what was painted, read from the target without touching its storage.
  auto painted = [target](const QRect& r) {
    if (target->devType() == QInternal::Image) return static_cast<const QImage*>(target)->copy(r);
    return static_cast<const QPixmap*>(target)->copy(r).toImage();
  };
  painter_->save();
  painter_->setTransform(base_);
  painter_->setClipping(false);
  painter_->setCompositionMode(QPainter::CompositionMode_Source);
  if (extraW > 0) {
    const QImage column = painted(QRect(origin_.x() + size.width() - 1, origin_.y(), 1, size.height()));
    painter_->drawImage(QRect(size.width(), 0, extraW, size.height()), column);
  }
  if (extraH > 0) {
    const QImage row = painted(QRect(origin_.x(), origin_.y() + size.height() - 1, span_.width(), 1));
    painter_->drawImage(QRect(0, size.height(), span_.width(), extraH), row);
  }
  painter_->restore();
}
