// The state of a layer drag with the mouse: which layer is being rotated, has its rotation
// centre moved, or is being moved, and the points the drag measures from. Only one of the
// three layer indices is >= 0 during a drag; all are -1 when idle.
#pragma once

#include <cstdint>

#include "raster/qvtypes.h"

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

  // The zoom filter is switched off for the drag and given back at the release.
  bool ZoomFilterSaved = false;
  TResampleFilter SavedZoomFilter = rfNone;

  bool Dragging() const {
    return RotatingLayer >= 0 || RotationCenterLayer >= 0 || MovingLayer >= 0;
  }
};
