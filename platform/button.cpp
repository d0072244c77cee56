/*
 * A push button: its handle owns a QPushButton, whose clicks reach Click under the default
 * exception handler, and Click runs OnClick when it is assigned.
 */
#include <QPushButton>

#include "platform/application.h"
#include "platform/forms.h"
#include "platform/qt_handle.h"

namespace {
struct TButtonHandle final : TControlHandle {
  TButtonHandle(TButton* button, QWidget* parent) : TControlHandle(button, new QPushButton(parent)) {
    // The control is checked at click time because a freed control clears the handle's pointer to
    // it.
    QObject::connect(static_cast<QPushButton*>(widget), &QPushButton::clicked, widget, [this] {
      if (auto* b = static_cast<TButton*>(control)) CallGuarded([b] { b->Click(); });
    });
  }
  void ApplyCaption() override {
    if (control) static_cast<QPushButton*>(widget)->setText(QString::fromStdString(control->Caption()));
  }
};
}  // namespace

TButton::TButton(TWinControl* parent) : TWinControl(parent) {
  // The default size is stored before the handle exists, so SyncAll gives it to the new widget.
  width_ = 75;
  height_ = 25;
  SetHandle(new TButtonHandle(this, TControlHandle::ParentWidget(parent)));
  handle_->SyncAll();
}

void TButton::Click() {
  if (OnClick) OnClick(this);
}
