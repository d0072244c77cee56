// Which mouse interactions may be active together. Adding an interaction that excludes
// others drops them; rotation of layers excludes their resizing.
#pragma once

#include "view/view_types.h"

// The set the view keeps when `value` replaces `current`: the first rule whose item is newly
// added decides which items stay (scroll, select, polygon, circle, lasso, zoom box, zoom,
// magic wand, in that order); otherwise rotation, moving or resizing of layers decide.
TQVMouseInteract QVCompatibleMouseInteract(TQVMouseInteract current, TQVMouseInteract value);
