/*
 * Joins each standard control to a Qt widget through a TControlHandle subclass. The control object
 * holds the state (checked_, items_, itemIndex_, min_, max_, position_) and pushes every change
 * into handle_->widget. User actions travel the other way: a signal connection in the handle calls
 * the control's Click or Select through CallGuarded, so a user action and a programmatic one
 * follow the same path. Each constructor sets a default size, installs its handle and calls
 * SyncAll. The setters then cast handle_->widget to the concrete Qt class, so they depend on that
 * handle being in place.
 */
#include "platform/std_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>

#include "platform/application.h"
#include "platform/qt_handle.h"

namespace {

struct TLabelHandle final : TControlHandle {
  TLabelHandle(TLabel* label, QWidget* parent) : TControlHandle(label, new QLabel(parent)) {}
  void ApplyCaption() override {
    if (control) static_cast<QLabel*>(widget)->setText(QString::fromStdString(control->Caption()));
  }
};

struct TCheckBoxHandle final : TControlHandle {
  TCheckBoxHandle(TCheckBox* box, QWidget* parent) : TControlHandle(box, new QCheckBox(parent)) {
    // Clicks of the toolkit go through Click so that the state and OnClick follow one road.
    QObject::connect(static_cast<QCheckBox*>(widget), &QCheckBox::clicked, widget, [this](bool) {
      // Once the handle's control is null, clicks are ignored. Qt has already toggled its own box,
      // so Click's SetChecked writes a state the widget already shows.
      if (auto* b = static_cast<TCheckBox*>(control)) CallGuarded([b] { b->Click(); });
    });
  }
  void ApplyCaption() override {
    if (control) static_cast<QCheckBox*>(widget)->setText(QString::fromStdString(control->Caption()));
  }
};

}  // namespace

// This handle sits at namespace scope rather than in the anonymous namespace, so it is the type
// that TComboBox's friend declaration names.
struct TComboBoxHandle final : TControlHandle {
  TComboBoxHandle(TComboBox* box, QWidget* parent) : TControlHandle(box, new QComboBox(parent)) {
    // activated is emitted only for user choices, not for setCurrentIndex, so SetItemIndex never
    // loops back into Select.
    QObject::connect(static_cast<QComboBox*>(widget), QOverload<int>::of(&QComboBox::activated), widget,
                     [this](int index) {
                       if (auto* b = static_cast<TComboBox*>(control)) CallGuarded([b, index] { b->Select(index); });
                     });
  }
  QComboBox* Box() const { return static_cast<QComboBox*>(widget); }
};

// ---------------------------------------------------------------------------
TLabel::TLabel(TWinControl* parent) : TControl(parent) {
  width_ = 0;
  height_ = 13;
  SetHandle(new TLabelHandle(this, TControlHandle::ParentWidget(parent)));
  handle_->SyncAll();
}

void TLabel::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  FitCaption();
}

void TLabel::SetCaption(const std::string& caption) {
  TControl::SetCaption(caption);
  FitCaption();
}

void TLabel::FitCaption() {
  // With AutoSize off, or before the handle exists, the bounds stay as they are; turning AutoSize
  // off keeps the last fitted size.
  if (!autoSize_ || !handle_) return;
  const QFontMetrics metrics(handle_->widget->font());
  const int w = metrics.horizontalAdvance(QString::fromStdString(caption_));
  // The height only grows. A 13-pixel label with a 16-pixel font becomes 16, and a later smaller
  // font keeps 16.
  SetBounds(left_, top_, w, std::max(height_, metrics.height()));
}

// ---------------------------------------------------------------------------
TCheckBox::TCheckBox(TWinControl* parent) : TWinControl(parent) {
  width_ = 97;
  height_ = 17;
  SetHandle(new TCheckBoxHandle(this, TControlHandle::ParentWidget(parent)));
  handle_->SyncAll();
}

void TCheckBox::SetChecked(bool checked) {
  checked_ = checked;
  static_cast<QCheckBox*>(handle_->widget)->setChecked(checked);
}

void TCheckBox::Click() {
  SetChecked(!checked_);
  if (OnClick) OnClick(this);
}

// ---------------------------------------------------------------------------
TComboBox::TComboBox(TWinControl* parent) : TWinControl(parent) {
  width_ = 145;
  height_ = 21;
  SetHandle(new TComboBoxHandle(this, TControlHandle::ParentWidget(parent)));
  handle_->SyncAll();
}

void TComboBox::Clear() {
  items_.clear();
  itemIndex_ = -1;
  // The model is reset before the widget is cleared, so both agree on -1.
  static_cast<TComboBoxHandle*>(handle_)->Box()->clear();
}

void TComboBox::AddItem(const std::string& text, int64_t value) {
  items_.push_back({text, value});
  QComboBox* box = static_cast<TComboBoxHandle*>(handle_)->Box();
  box->addItem(QString::fromStdString(text));
  // Adding to an empty QComboBox makes item 0 current. Resetting to itemIndex_ keeps the widget
  // showing the model's choice, for example nothing after Clear.
  box->setCurrentIndex(itemIndex_);
}

void TComboBox::SetItemIndex(int32_t index) {
  // Out-of-range values become -1 rather than being clamped: with 3 items, 5 or -7 both select
  // nothing.
  if (index < -1 || index >= ItemCount()) index = -1;
  itemIndex_ = index;
  static_cast<TComboBoxHandle*>(handle_)->Box()->setCurrentIndex(index);
}

void TComboBox::Select(int32_t index) {
  SetItemIndex(index);
  // OnChange runs even when the index is unchanged.
  if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------
TProgressBar::TProgressBar(TWinControl* parent) : TWinControl(parent) {
  width_ = 150;
  height_ = 17;
  SetHandle(new TControlHandle(this, new QProgressBar(TControlHandle::ParentWidget(parent))));
  handle_->SyncAll();
  // The widget takes its range from min_ and max_, which are 0 and 100 until SetRange.
  static_cast<QProgressBar*>(handle_->widget)->setRange(min_, max_);
}

void TProgressBar::SetRange(int32_t min, int32_t max) {
  min_ = min;
  // std::clamp needs min_ <= max_, so a reversed range collapses first. SetRange(10, 5) gives
  // 10..10 and moves position 0 to 10.
  max_ = std::max(min, max);
  position_ = std::clamp(position_, min_, max_);
  auto* bar = static_cast<QProgressBar*>(handle_->widget);
  bar->setRange(min_, max_);
  bar->setValue(position_);
}

void TProgressBar::SetPosition(int32_t position) {
  // With a range of 0..100, a position of 150 becomes 100.
  position_ = std::clamp(position, min_, max_);
  static_cast<QProgressBar*>(handle_->widget)->setValue(position_);
}
