/*
 * Implements the speed button on a checkable tool button. A click runs Click inside CallGuarded,
 * and Click toggles Down for grouped buttons before OnClick runs. SetDown, SetGroupIndex and Click
 * push down_ to the widget through ShowState. They also raise any other down button with the same
 * parent and group index. The widget never checks itself, so its look follows only down_.
 */
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QToolButton>

#include "platform/application.h"
#include "platform/forms.h"
#include "platform/qt_handle.h"

namespace {

// A tool button whose checked look follows the speed button's Down, never its own clicks.
class QvSpeedButtonWidget final : public QToolButton {
 public:
  explicit QvSpeedButtonWidget(QWidget* parent) : QToolButton(parent) {
    setCheckable(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  // The empty override stops the button from toggling its own checked state when clicked.
  void nextCheckState() override {}
};

struct TSpeedButtonHandle final : TControlHandle {
  TSpeedButtonHandle(TSpeedButton* button, QWidget* parent)
      : TControlHandle(button, new QvSpeedButtonWidget(parent)) {
    QObject::connect(static_cast<QToolButton*>(widget), &QToolButton::clicked, widget, [this] {
      // control is cleared once the control starts to die, so a late click is dropped.
      if (auto* b = static_cast<TSpeedButton*>(control)) CallGuarded([b] { b->Click(); });
    });
  }
  void ApplyCaption() override {
    if (control) static_cast<QToolButton*>(widget)->setText(QString::fromStdString(control->Caption()));
  }
};

}  // namespace

TSpeedButton::TSpeedButton(TWinControl* parent) : TControl(parent) {
  width_ = 23;
  height_ = 22;
  SetHandle(new TSpeedButtonHandle(this, TControlHandle::ParentWidget(parent)));
  handle_->SyncAll();
}

void TSpeedButton::SetDown(bool down) {
  // Buttons outside a group (index 0) can never stay down.
  if (groupIndex_ == 0) down = false;
  if (down == down_) return;
  // In a group that must keep one button down, only pressing another raises this one.
  if (down_ && !allowAllUp_) return;
  down_ = down;
  ShowState();
  if (down_) RaiseOthersInGroup();
}

void TSpeedButton::SetGroupIndex(int32_t index) {
  groupIndex_ = index;
  if (groupIndex_ == 0 && down_) {
    down_ = false;
    ShowState();
  }
  // A down button moved into a group raises any other down button there.
  if (down_) RaiseOthersInGroup();
}

void TSpeedButton::SetAllowAllUp(bool allow) {
  allowAllUp_ = allow;
  // The group shares the setting.
  if (!parent_ || groupIndex_ == 0) return;
  for (TControl* sibling : parent_->Controls()) {
    auto* other = dynamic_cast<TSpeedButton*>(sibling);
    // The field is written directly, so siblings do not pass the setting on again.
    if (other && other != this && other->groupIndex_ == groupIndex_) other->allowAllUp_ = allow;
  }
}

void TSpeedButton::SetFlat(bool flat) {
  flat_ = flat;
  static_cast<QToolButton*>(handle_->widget)->setAutoRaise(flat);
}

void TSpeedButton::SetGlyph(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
  auto* button = static_cast<QToolButton*>(handle_->widget);
  // A size that does not match the pixel count clears the icon and falls back to text.
  if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height)) {
    button->setIcon(QIcon());
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return;
  }
  QImage image(width, height, QImage::Format_ARGB32);
  for (int32_t y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Pixels are row-major; for example, pixel (3,1) of a 16-wide glyph is pixels[19].
    for (int32_t x = 0; x < width; ++x) row[x] = pixels[size_t(y) * width + x];
  }
  button->setIcon(QIcon(QPixmap::fromImage(image)));
  button->setIconSize(QSize(width, height));
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void TSpeedButton::Click() {
  // Grouped buttons toggle before OnClick, so the handler sees the new Down. With AllowAllUp off,
  // clicking a down button leaves it down.
  if (groupIndex_ != 0) SetDown(!down_);
  if (OnClick) OnClick(this);
}

void TSpeedButton::RaiseOthersInGroup() {
  if (!parent_) return;
  for (TControl* sibling : parent_->Controls()) {
    auto* other = dynamic_cast<TSpeedButton*>(sibling);
    if (!other || other == this || other->groupIndex_ != groupIndex_ || !other->down_) continue;
    // Raised by its neighbour: its OnClick does not run.
    other->down_ = false;
    other->ShowState();
  }
}

void TSpeedButton::ShowState() { static_cast<QToolButton*>(handle_->widget)->setChecked(down_); }
