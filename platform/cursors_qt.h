// Cursor ids turned into the toolkit's cursors. Private to platform/.
#pragma once

#include <QWidget>
#include <cstdint>

// Shows the cursor of `id` over the widget (crDefault: the parent's).
void ApplyControlCursor(QWidget* widget, int32_t id);
// Controls showing `id` take its new image.
void RefreshCursorUsers(int32_t id);
