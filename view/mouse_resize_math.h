// The arithmetic of resizing layers, free of the view.
//
// A layer's frame is its float position and display size in layer-0 pixels. A resize drag
// holds one of the eight grips of the current layer C; every mouse step turns the mouse
// position into two scale factors sx, sy, and every selected layer's new size is its size
// divided by them, scaled about C's edge opposite the grip:
//
//   grips whose x is anchored at C's right edge   top-left, bottom-left, left side
//   grips whose y is anchored at C's bottom edge  top-left, top-right, top side
//   all others are anchored at C's left (top) edge
//
// Corner grips measure from C's position or the press box (absolute); the left, right and
// bottom side grips add the mouse travel since the previous event (incremental). When the
// aspect ratio is kept, one mouse coordinate follows the other along the ratio and a side
// grip becomes a corner grip for the rest of the drag. A size never goes below 1 pixel, and
// a 1-pixel size leaves the position alone.
#pragma once

#include <cstdint>
#include <string>

#include "base/qvtypes.h"
#include "view/core/view_geometry.h"
#include "view/view_types.h"

// The largest display width or height a resize gives, in layer-0 pixels: far past any
// window, yet small enough that a layer's edges stay within 32-bit screen arithmetic and
// painting never sees a size the drawing tables cannot hold.
inline constexpr double kQVMaxLayerDisplaySize = 1 << 20;
// Float positions a resize gives stay within this distance of the origin.
inline constexpr double kQVMaxLayerPosition = 1 << 28;

// Float position and display size of a layer, layer-0 pixels.
struct TQVLayerFrame {
  double PosX = 0, PosY = 0, Width = 0, Height = 0;
  friend bool operator==(const TQVLayerFrame&, const TQVLayerFrame&) = default;
};

// One mouse step of a resize drag.
struct TQVResizeStep {
  TQVGrip Grip = qvNone;         // the grip the drag holds
  bool KeepAspectRatio = false;  // see QVKeepAspectRatio
  double AspectRatio = 1;        // height / width to keep
  TRect PressBox;                // C's ClientAreaBox at the press (L0, T0, R0, B0), screen
  TPoint Mouse, PreviousMouse;   // raw mouse positions, screen
  TQVLayerFrame Current;         // C before the step
};

// What a step does: the grip from now on and the two factors (a division by zero leaves a
// factor at 1).
struct TQVResizeFactors {
  TQVGrip Grip = qvNone;
  Extended ScaleX = 1, ScaleY = 1;
};

// Whether the aspect ratio is kept: never, with Alt, always, or for the four corner grips.
bool QVKeepAspectRatio(TQVLayersResizeAspectRatio mode, TQVGrip grip, bool altDown);

// The factors of one step; screen points are converted through `geometry`.
TQVResizeFactors QVResizeFactors(const TQVViewGeometry& geometry, const TQVResizeStep& step);

// One layer's frame after a step, scaled by the factors about C's opposite edge (`current`
// is C's frame before the step). Sizes are clamped to 1 .. kQVMaxLayerDisplaySize.
TQVLayerFrame QVScaleLayerFrame(const TQVLayerFrame& layer, const TQVLayerFrame& current,
                                const TQVResizeFactors& factors);

// A layer's frame with its display size multiplied by the factors about its centre (a factor
// of 0 gives 1 pixel; a factor that is not a number leaves that dimension alone).
TQVLayerFrame QVSizeLayerFrameAboutCentre(const TQVLayerFrame& layer, double horzSizing,
                                          double vertSizing);

// Hover cursor id over a grip; 0 leaves the cursor as it is (the rotation centre, none).
int32_t QVResizeCursorOf(TQVGrip grip);

// Hint of a resize drag: "W x H".
std::string QVResizeHintText(int32_t width, int32_t height);
inline constexpr const char* kQVResizeHintMinText = "0000 x 0000";
