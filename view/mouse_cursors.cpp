// The view's cursors: the program's own images registered as platform cursors, the normal
// cursor and the temporary ones of interactions.
#include "resources/cursor_glyphs.h"
#include "view/quorvex_view.h"

namespace {

TCursorImage ToCursorImage(const TQVCursorGlyph& glyph) {
  TCursorImage image;
  image.Width = glyph.Width;
  image.Height = glyph.Height;
  image.HotX = glyph.HotX;
  image.HotY = glyph.HotY;
  image.Pixels = glyph.Pixels;
  return image;
}

void RegisterProgramCursors() {
  const auto& names = QVCursorResourceNames();
  for (int32_t i = 1; i <= kCursorResourceCount; ++i)
    RegisterCursor(kFirstCursorId - 1 + i, ToCursorImage(QVDrawCursorGlyph(names[i - 1])));
}

}  // namespace

void TQuorvexView::InitMouseInteraction(bool hasOwner) {
  AutoCursors = hasOwner;
  if (hasOwner) RegisterProgramCursors();
  SetCursor(fCursor);
}

void TQuorvexView::SetCurrentCursor(int32_t value) {
  fCurrentCursor = value;
  SetControlCursor(value);
}

void TQuorvexView::SetCursor(int32_t value) {
  if (OnSetCursor) OnSetCursor(this, value);
  fCursor = value;
  SetCurrentCursor(value);
}

void TQuorvexView::SetTempCursor(int32_t value, bool alsoScreen) {
  if (OnSetCursor) OnSetCursor(this, value);
  if (!AutoCursors) return;
  SetCurrentCursor(value);
  // The platform shows the control's cursor wherever the mouse is while it is captured, which
  // is what a screen-wide cursor gives during a drag; it is remembered to be put back.
  if (alsoScreen) fScreenCursorSet = true;
}

void TQuorvexView::RestoreCursor() {
  if (fCurrentCursor != fCursor) SetCurrentCursor(fCursor);
  fScreenCursorSet = false;
}
