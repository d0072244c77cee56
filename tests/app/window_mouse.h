// Mouse events sent to a control's client widget the way the windowing system delivers them,
// so that they take the whole road through the platform layer (capture, buttons held,
// modifiers). A test fixture derives from it and names the control it drives.
#pragma once

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cstdlib>

#include "platform/qt_handle.h"
#include "base/qvtypes.h"

class TWindowMouse {
 protected:
  // The control the events go to.
  TControl* mouseTarget = nullptr;

  void Send(QEvent::Type type, TPoint p, Qt::MouseButton button, Qt::MouseButtons held,
            Qt::KeyboardModifiers mods) {
    QWidget* client = TControlHandle::Of(mouseTarget)->Container();
    const QPointF at(p.X, p.Y);
    QMouseEvent e(type, at, client->mapToGlobal(at), button, held, mods);
    QApplication::sendEvent(client, &e);
  }
  void Press(TPoint p, Qt::KeyboardModifiers m = {}) {
    Send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, m);
  }
  // A move with the left button held.
  void Move(TPoint p, Qt::KeyboardModifiers m = {}) {
    Send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, m);
  }
  void Release(TPoint p, Qt::KeyboardModifiers m = {}) {
    Send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, m);
  }
  // A move with no button held.
  void Hover(TPoint p) { Send(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, {}); }
  // Moves in steps of 4 screen pixels along a straight line.
  void Walk(TPoint from, TPoint to, Qt::KeyboardModifiers m = {}) {
    const int32_t n = std::max(std::abs(to.X - from.X), std::abs(to.Y - from.Y)) / 4;
    for (int32_t k = 1; k <= n; ++k)
      Move(Point(from.X + (to.X - from.X) * k / n, from.Y + (to.Y - from.Y) * k / n), m);
  }
};
