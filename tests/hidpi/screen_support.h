// Helpers of the screen tests: the ratio the program was started for, the client area as it
// reached the window, and mouse events at device pixels.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <cmath>
#include <cstdlib>

#include "platform/application.h"
#include "platform/forms.h"
#include "platform/qt_handle.h"
#include "tests/support/view_window.h"
#include "view/quorvex_vect.h"

namespace qvscreen {

// The device pixel ratio the program was started with (--ratio), 1 without one.
inline double StartedRatio() {
  const char* factor = std::getenv("QT_SCALE_FACTOR");
  return factor ? std::atof(factor) : 1.0;
}

inline QWidget* ClientOf(TControl* control) { return TControlHandle::Of(control)->Container(); }

// The client area of a control as it reached the window, one pixel per device pixel.
inline QImage Shot(TControl* control) {
  Application->ProcessMessages();
  return ClientOf(control)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The whole form as it reached the window.
inline QImage FormShot(TForm* form) {
  Application->ProcessMessages();
  return TControlHandle::Of(form)->widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Where the toolkit puts a client's first device pixel on its window: its logical offset
// times the ratio, rounded; the phase is what that rounding moved it by.
inline QPointF Phase(QWidget* client) {
  const double r = client->devicePixelRatioF();
  const QPoint at = client->mapTo(client->window(), QPoint(0, 0));
  return QPointF(at.x() * r - std::lround(at.x() * r), at.y() * r - std::lround(at.y() * r));
}

// A mouse event over the middle of device pixel (x, y) of the control's client area, as the
// windowing system reports it: in logical coordinates, which may be fractional.
inline void MouseAt(TControl* control, QEvent::Type type, int32_t x, int32_t y, Qt::MouseButton button,
                    Qt::MouseButtons held) {
  QWidget* client = ClientOf(control);
  const double r = client->devicePixelRatioF();
  const QPointF phase = Phase(client);
  const QPointF at((x + 0.5 - phase.x()) / r, (y + 0.5 - phase.y()) / r);
  QMouseEvent e(type, at, client->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(client, &e);
}
inline void PressAt(TControl* c, int32_t x, int32_t y) {
  MouseAt(c, QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton);
}
inline void DragTo(TControl* c, int32_t x, int32_t y) {
  MouseAt(c, QEvent::MouseMove, x, y, Qt::NoButton, Qt::LeftButton);
}
inline void ReleaseAt(TControl* c, int32_t x, int32_t y) {
  MouseAt(c, QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton);
}

using qvtest::TViewWindow;

}  // namespace qvscreen
