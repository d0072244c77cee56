/*
 * Draws a panel as a plain Qt widget. TPanel builds a TPanelHandle whose QvPanelWidget paints the
 * panel's colour, bevel and centred caption. It reads the TPanel back through the handle on each
 * paint. Setters only store the value and ask the widget to repaint.
 */
#include <QPainter>
#include <QWidget>

#include "platform/forms.h"
#include "platform/qt_convert.h"
#include "platform/qt_handle.h"

namespace {

class QvPanelWidget final : public QWidget {
 public:
  QvPanelWidget(TControlHandle* handle, QWidget* parent) : QWidget(parent), handle_(handle) {
    // The paint event fills every pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    auto* panel = static_cast<TPanel*>(handle_->control);
    // Nothing is painted once the handle no longer points at a control.
    if (!panel) return;
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, QtColor(panel->Color()));
    // A raised bevel is light on the top and left and dark on the bottom and right; a lowered one
    // is the other way round. It is one pixel wide and skipped on a widget only one pixel thin.
    if (panel->BevelOuter() != bvNone && r.width() > 1 && r.height() > 1) {
      const bool raised = panel->BevelOuter() == bvRaised;
      const QColor light = QtColor(clBtnHighlight), dark = QtColor(clBtnShadow);
      const QColor& topLeft = raised ? light : dark;
      const QColor& bottomRight = raised ? dark : light;
      p.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
      p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
      p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
      p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
    }
    if (!panel->Caption().empty()) {
      p.setFont(QtFontOf(panel->Font));
      p.setPen(QtColor(panel->Font.Color));
      p.drawText(r, Qt::AlignCenter, QString::fromStdString(panel->Caption()));
    }
  }

 private:
  TControlHandle* handle_;
};

struct TPanelHandle final : TControlHandle {
  TPanelHandle(TPanel* panel, QWidget* parent) : TControlHandle(panel, nullptr) {
    widget = new QvPanelWidget(this, parent);
  }
  // The caption is read only in paintEvent, so a repaint is all a new caption needs.
  void ApplyCaption() override { widget->update(); }
};

}  // namespace

TPanel::TPanel(TWinControl* parent) : TWinControl(parent) {
  // Default size, set before the handle and its widget are created.
  width_ = 185;
  height_ = 41;
  SetHandle(new TPanelHandle(this, TControlHandle::ParentWidget(parent)));
  handle_->SyncAll();
}

void TPanel::SetBevelOuter(TBevelCut bevel) {
  bevelOuter_ = bevel;
  handle_->widget->update();
}
