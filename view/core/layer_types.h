// Options and notifications of the layer stack, shared by the stack and the view.
#pragma once

#include "base/qvtypes.h"

enum TQVLayerOption { loAllowMultiSelect, loAutoSelectMask, loAutoUndoLayerChanges };
using TQVLayerOptions = TSet<TQVLayerOption>;

// Layer notifications, in this order.
enum TQVLayerEvent {
  qvlSelected,
  qvlMoved,
  qvlResized,
  qvlMoving,
  qvlResizing,
  qvlRotating,
  qvlRotated,
  qvlBeginResizing,
  qvlBeginMoving,
  qvlDeselected
};
