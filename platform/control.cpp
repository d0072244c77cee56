// The base control and the windowed control: stored properties mirrored onto the widget,
// ownership of children, and alignment of children in the client area.
#include <QWidget>
#include <algorithm>

#include "platform/controls.h"
#include "platform/qt_convert.h"
#include "platform/qt_handle.h"

// ---------------------------------------------------------------------------
TControlHandle::~TControlHandle() { delete widget; }

QSize TControlHandle::ClientSize() const {
  return control ? QSize(control->Width(), control->Height()) : QSize();
}

void TControlHandle::ApplyBounds() {
  if (!control) return;
  widget->setGeometry(control->Left(), control->Top(), control->Width(), control->Height());
}

void TControlHandle::ApplyFont() {
  if (control) widget->setFont(QtFontOf(control->Font));
}

// Pushes every stored property onto the widget. A detached handle (control cleared) still runs the
// Apply methods but skips enabled and visible.
void TControlHandle::SyncAll() {
  ApplyBounds();
  ApplyCaption();
  ApplyColor();
  ApplyFont();
  if (!control) return;
  widget->setEnabled(control->Enabled());
  widget->setVisible(control->Visible());
}

QWidget* TControlHandle::ParentWidget(TWinControl* parent) {
  TControlHandle* h = Of(parent);
  return h ? h->Container() : nullptr;
}

// Only a size change realigns children and sends Resize to custom controls; a move alone calls
// BoundsChanged only.
void TControlHandle::AfterBoundsChange(TControl* control, bool sizeChanged) {
  if (sizeChanged) {
    if (auto* win = dynamic_cast<TWinControl*>(control)) win->Realign();
    if (auto* custom = dynamic_cast<TCustomControl*>(control)) custom->Resize();
  }
  control->BoundsChanged();
}

// Stores geometry the toolkit reported without applying it back to the widget; unchanged geometry
// returns early.
void TControlHandle::BoundsFromToolkit(TControl* control, const QRect& g) {
  const bool sizeChanged = g.width() != control->width_ || g.height() != control->height_;
  if (!sizeChanged && g.x() == control->left_ && g.y() == control->top_) return;
  control->StoreBounds(g.x(), g.y(), g.width(), g.height());
  AfterBoundsChange(control, sizeChanged);
}

// ---------------------------------------------------------------------------
TControl::TControl(TWinControl* parent) : parent_(parent) {
  if (parent_) {
    parent_->children_.push_back(this);
    Font = parent_->Font;
  }
}

TControl::~TControl() {
  // Clears the handle's back pointer before deleting it, so toolkit callbacks fired during
  // teardown find no control.
  if (handle_) handle_->control = nullptr;
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  delete handle_;
}

void TControl::StoreBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  left_ = left;
  top_ = top;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
}

void TControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  // Negative sizes become 0: SetBounds(0, 0, -5, 10) stores a width of 0.
  width = std::max(width, 0);
  height = std::max(height, 0);
  const bool sizeChanged = width != width_ || height != height_;
  if (!sizeChanged && left == left_ && top == top_) return;
  StoreBounds(left, top, width, height);
  if (handle_) handle_->ApplyBounds();
  TControlHandle::AfterBoundsChange(this, sizeChanged);
  // An aligned control asks its parent to lay out again, except while the parent's own Realign is
  // setting its bounds.
  if (parent_ && align_ != alNone && !parent_->aligning_) parent_->Realign();
}

void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  if (parent_) parent_->Realign();
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (handle_) handle_->widget->setVisible(visible);
  // Realign skips hidden children, so showing or hiding an aligned one changes the layout.
  if (parent_ && align_ != alNone) parent_->Realign();
}

void TControl::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (handle_) handle_->widget->setEnabled(enabled);
}

void TControl::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (handle_) handle_->ApplyCaption();
}

void TControl::SetHint(const std::string& hint) {
  hint_ = hint;
  if (handle_) handle_->widget->setToolTip(QString::fromStdString(hint));
}

void TControl::SetColor(TColor color) {
  color_ = color;
  if (handle_) handle_->ApplyColor();
}

// Applies the font, then recurses only into children that still follow their parent's font.
void TControlHandle::InheritFont(TControl* control, const TFont& font) {
  control->Font = font;
  if (control->handle_) control->handle_->ApplyFont();
  if (auto* win = dynamic_cast<TWinControl*>(control)) {
    for (TControl* child : win->Controls()) {
      if (child->ParentFont()) InheritFont(child, font);
    }
  }
}

void TControl::SetFont(const TFont& font) {
  TControlHandle::InheritFont(this, font);
  // The control stops following its parent only after the font is set; its ParentFont children
  // still take the new one.
  parentFont_ = false;
}

void TControl::SetParentFont(bool parentFont) {
  // Turning ParentFont back on copies the parent's current font at once.
  if (parentFont && !parentFont_ && parent_) TControlHandle::InheritFont(this, parent_->Font);
  parentFont_ = parentFont;
}

// ---------------------------------------------------------------------------
TWinControl::TWinControl(TWinControl* parent) : TControl(parent) {}

// Each child's destructor erases it from children_, which makes the loop shrink and end.
TWinControl::~TWinControl() {
  // Children unlink themselves as they go.
  while (!children_.empty()) delete children_.back();
}

int32_t TWinControl::ClientWidth() const {
  return handle_ ? handle_->ClientAreaSize().width() : width_;
}

int32_t TWinControl::ClientHeight() const {
  return handle_ ? handle_->ClientAreaSize().height() : height_;
}

void TWinControl::SetFocus() {
  if (handle_) handle_->Container()->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const { return handle_ && handle_->Container()->hasFocus(); }

void TWinControl::SetTabOrder(int32_t order) {
  tabOrder_ = order;
  if (!parent_) return;
  // Chain the siblings' widgets by tab order; unset orders keep creation order.
  std::vector<std::pair<int64_t, TWinControl*>> chain;
  const auto& siblings = parent_->children_;
  for (size_t i = 0; i < siblings.size(); ++i) {
    auto* win = dynamic_cast<TWinControl*>(siblings[i]);
    if (!win || !win->handle_) continue;
    // Controls with no order sort after every set order. Creation index breaks ties. Example: A,
    // unset at index 0, gets key 2^32·4096; B, order 1 at index 1, gets 4097, so B comes first.
    // Controls without a handle are left out.
    const int64_t key = win->tabOrder_ >= 0 ? win->tabOrder_ : int64_t{1} << 32;
    chain.emplace_back(key * 4096 + static_cast<int64_t>(i), win);
  }
  std::sort(chain.begin(), chain.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 1; i < chain.size(); ++i) {
    QWidget::setTabOrder(chain[i - 1].second->handle_->Container(), chain[i].second->handle_->Container());
  }
}

void TWinControl::Realign() {
  if (aligning_) return;
  // The guard clears aligning_ even when a child's SetBounds throws.
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{aligning_ = true};
  // Children are laid out in logical pixels, whatever units the client area reports.
  const QSize client = handle_ ? handle_->ClientSize() : QSize(width_, height_);
  TRect area = Rect(0, 0, client.width(), client.height());
  // Each alignment takes its slice from the shrinking area in this order. Example: a 200×100
  // client, an alTop child 30 high at (0,0,200,30), an alLeft child 50 wide at (0,30,50,70), an
  // alClient child at (50,30,150,70).
  const TAlign order[] = {alTop, alBottom, alLeft, alRight, alClient};
  for (TAlign kind : order) {
    for (TControl* child : children_) {
      if (child->Align() != kind || !child->Visible()) continue;
      const int32_t w = child->Width(), h = child->Height();
      switch (kind) {
        case alTop:
          child->SetBounds(area.Left, area.Top, area.Width(), h);
          // Each edge is clamped so the area never inverts when children overrun it.
          area.Top = std::min(area.Top + h, area.Bottom);
          break;
        case alBottom:
          child->SetBounds(area.Left, area.Bottom - h, area.Width(), h);
          area.Bottom = std::max(area.Bottom - h, area.Top);
          break;
        case alLeft:
          child->SetBounds(area.Left, area.Top, w, area.Height());
          area.Left = std::min(area.Left + w, area.Right);
          break;
        case alRight:
          child->SetBounds(area.Right - w, area.Top, w, area.Height());
          area.Right = std::max(area.Right - w, area.Left);
          break;
        default:
          child->SetBounds(area.Left, area.Top, area.Width(), area.Height());
          break;
      }
    }
  }
}
