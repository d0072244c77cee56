// Cursor ids: the built-in shapes of the toolkit, and images the program registers.
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <map>

#include "platform/controls.h"
#include "platform/cursors_qt.h"

namespace {

// Registered images by id, built on first use. A registered id takes precedence over a built-in
// shape of the same id in both ApplyControlCursor and SetScreenCursor.
std::map<int32_t, TCursorImage>& Registered() {
  static std::map<int32_t, TCursorImage> images;
  return images;
}

bool BuiltInShape(int32_t id, Qt::CursorShape& shape) {
  switch (id) {
    case crArrow: shape = Qt::ArrowCursor; return true;
    case crNone: shape = Qt::BlankCursor; return true;
    case crCross: shape = Qt::CrossCursor; return true;
    case crIBeam: shape = Qt::IBeamCursor; return true;
    case crSizeNESW: shape = Qt::SizeBDiagCursor; return true;
    case crSizeNS: shape = Qt::SizeVerCursor; return true;
    case crSizeNWSE: shape = Qt::SizeFDiagCursor; return true;
    case crSizeWE: shape = Qt::SizeHorCursor; return true;
    case crUpArrow: shape = Qt::UpArrowCursor; return true;
    case crHourGlass: shape = Qt::WaitCursor; return true;
    case crDrag: shape = Qt::DragCopyCursor; return true;
    case crNoDrop: shape = Qt::ForbiddenCursor; return true;
    case crHSplit: shape = Qt::SplitHCursor; return true;
    case crVSplit: shape = Qt::SplitVCursor; return true;
    case crHandPoint: shape = Qt::PointingHandCursor; return true;
    case crSizeAll: shape = Qt::SizeAllCursor; return true;
    default: return false;
  }
}

// Pixels are read row by row, Width values per row, each copied unchanged as a QRgb into an ARGB32
// image; the hot spot is HotX, HotY.
QCursor ImageCursor(const TCursorImage& image) {
  QImage argb(image.Width, image.Height, QImage::Format_ARGB32);
  for (int32_t y = 0; y < image.Height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
    for (int32_t x = 0; x < image.Width; ++x) row[x] = image.Pixels[size_t(y) * image.Width + x];
  }
  return QCursor(QPixmap::fromImage(argb), image.HotX, image.HotY);
}

}  // namespace

// Rejects empty images and pixel counts other than Width times Height, so ImageCursor never reads
// past Pixels. Registering an id again replaces its image, and controls showing that id take the
// new one.
bool RegisterCursor(int32_t id, const TCursorImage& image) {
  if (image.Width <= 0 || image.Height <= 0 ||
      image.Pixels.size() != size_t(image.Width) * size_t(image.Height)) {
    return false;
  }
  Registered()[id] = image;
  RefreshCursorUsers(id);
  return true;
}

bool IsCursorRegistered(int32_t id) { return Registered().count(id) != 0; }

void ApplyControlCursor(QWidget* widget, int32_t id) {
  Qt::CursorShape shape;
  const auto it = Registered().find(id);
  if (it != Registered().end()) {
    widget->setCursor(ImageCursor(it->second));
  } else if (BuiltInShape(id, shape)) {
    widget->setCursor(QCursor(shape));
  } else {
    // crDefault and unknown ids show the usual arrow.
    widget->unsetCursor();
  }
}

namespace {
// Id of the override cursor currently pushed, crDefault when none is.
int32_t& ScreenCursorId() {
  static int32_t id = crDefault;
  return id;
}
}  // namespace

void SetScreenCursor(int32_t cursorId) {
  if (cursorId == ScreenCursorId()) return;
  // At most one override is kept on the application's stack: the previous one is popped before
  // another is pushed. Without an application object only the id is recorded.
  if (qApp && ScreenCursorId() != crDefault) QApplication::restoreOverrideCursor();
  ScreenCursorId() = cursorId;
  if (!qApp || cursorId == crDefault) return;
  Qt::CursorShape shape;
  const auto it = Registered().find(cursorId);
  if (it != Registered().end()) {
    QApplication::setOverrideCursor(ImageCursor(it->second));
  } else if (BuiltInShape(cursorId, shape)) {
    QApplication::setOverrideCursor(QCursor(shape));
  } else {
    // An unknown id still pushes an arrow, so the pop done on the next change has an override to
    // remove.
    QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
  }
}

int32_t ScreenCursor() { return ScreenCursorId(); }
