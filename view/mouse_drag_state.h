// The state of a layer drag with the mouse: which layer is being rotated, has its rotation
// centre moved, is being moved, or which grip resizes the current layer, and the points the
// drag measures from. Only one of the three layer indices is >= 0 or the resizing grip set
// during a drag; all are -1 and qvNone when idle.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/controls.h"
#include "base/qvtypes.h"
#include "view/core/layer.h"
#include "view/view_types.h"

// A point clamped into a layer's box extended by one pixel to the right and bottom, as the
// press and release points are compared.
inline TPoint QVClampIntoLayerBox(TPoint p, const TRect& box) {
  return Point(std::clamp(p.X, box.Left, std::max(box.Left, box.Right + 1)),
               std::clamp(p.Y, box.Top, std::max(box.Top, box.Bottom + 1)));
}

struct TQVMouseDragState {
  int32_t RotatingLayer = -1;
  double RotatingValue = 0;  // accumulated unsnapped angle of the drag, degrees
  int32_t RotationCenterLayer = -1;
  int32_t MovingLayer = -1;
  bool LayerMoved = false;     // a move changed a position during this drag
  bool ChangeStarted = false;  // the first change happened (undo snapshot taken)
  // The press selected or deselected a layer by Shift-click, so the release must not toggle
  // it back.
  bool PressToggledSelection = false;

  // Screen points: the press as it came and clamped into the current layer's box (extended
  // by one pixel right and down), and the previous press or move event.
  TPoint PressRaw, PressClamped;
  TPoint PreviousRaw, PreviousClamped;
  // View scroll position at the press.
  int32_t ScrollStartX = 0, ScrollStartY = 0;
  // A left drag with miScroll over a view that can scroll: the picture follows the mouse.
  bool Scrolling = false;

  // Resizing: the grip held (a side grip turns into a corner once the aspect ratio is kept),
  // the button that pressed it, the ratio to keep (height / width), the resized layer, and its box
  // at the press (screen, moved along when the view scrolls under the mouse).
  TQVGrip ResizingGrip = qvNone;
  TMouseButton ResizingButton = mbLeft;
  double ResizingAspectRatio = 1;
  TGUID ResizingLayer;
  TRect ResizePressBox;

  // The zoom filter is switched off for the drag and given back at the release.
  bool ZoomFilterSaved = false;
  TResampleFilter SavedZoomFilter = rfNone;

  bool Dragging() const {
    return RotatingLayer >= 0 || RotationCenterLayer >= 0 || MovingLayer >= 0 ||
           ResizingGrip != qvNone;
  }
};
