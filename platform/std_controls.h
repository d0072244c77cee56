// The standard controls of dialogs: label, check box, drop-down list and progress bar.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/controls.h"

// ---------------------------------------------------------------------------
// A line of text; with AutoSize it takes the width of its caption.
class TLabel : public TControl {
 public:
  explicit TLabel(TWinControl* parent);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool autoSize);
  void SetCaption(const std::string& caption) override;

 private:
  void FitCaption();
  bool autoSize_ = true;
};

// ---------------------------------------------------------------------------
class TCheckBox : public TWinControl {
 public:
  explicit TCheckBox(TWinControl* parent);
  bool Checked() const { return checked_; }
  // Changes the state without running OnClick.
  void SetChecked(bool checked);
  // A click as the user makes it: the state flips, then OnClick runs.
  void Click();
  TNotifyEvent OnClick;

 private:
  bool checked_ = false;
};

// ---------------------------------------------------------------------------
// A drop-down list (no typing): items with an integer value each.
class TComboBox : public TWinControl {
 public:
  explicit TComboBox(TWinControl* parent);
  void Clear();
  void AddItem(const std::string& text, int64_t value);
  int32_t ItemCount() const { return static_cast<int32_t>(items_.size()); }
  const std::string& ItemText(int32_t index) const { return items_.at(size_t(index)).text; }
  int64_t ItemValue(int32_t index) const { return items_.at(size_t(index)).value; }
  // -1: nothing selected. SetItemIndex does not run OnChange.
  int32_t ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int32_t index);
  // A choice as the user makes it: the selection changes, then OnChange runs.
  void Select(int32_t index);
  TNotifyEvent OnChange;

 private:
  struct Item {
    std::string text;
    int64_t value;
  };
  std::vector<Item> items_;
  int32_t itemIndex_ = -1;
  friend struct TComboBoxHandle;
};

// ---------------------------------------------------------------------------
class TProgressBar : public TWinControl {
 public:
  explicit TProgressBar(TWinControl* parent);
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  void SetRange(int32_t min, int32_t max);
  int32_t Position() const { return position_; }
  void SetPosition(int32_t position);

 private:
  int32_t min_ = 0, max_ = 100, position_ = 0;
};
