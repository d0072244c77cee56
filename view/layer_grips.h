// Grips of a layer box: the geometry and hit tests, free of the view.
//
// All rectangles are in screen (view client) coordinates. Grip number g (0 to 8) is the
// TQVGrip value g + 1:
//
//     0 ----- 6 ----- 1          0 top-left      4 left side
//     |               |          1 top-right     5 right side
//     4       8       5          2 bottom-right  6 top side
//     |               |          3 bottom-left   7 bottom side
//     3 ----- 7 ----- 2          8 rotation centre (wherever the layer's centre lies)
//
// Each grip is the square (cx - s, cy - s, cx + s, cy + s) around its point, s being the grip
// size; a point on a square's edge is inside it. Side midpoints are (a + b) div 2, rounding
// toward zero. A rotated layer takes its corners from the four drawn corners.
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/canvas.h"
#include "base/qvtypes.h"
#include "view/view_types.h"

using TQVGripCoords = std::array<TRect, 9>;
inline constexpr int32_t kRotationCenterGrip = 8;

// How the grips and the rotation-centre handle of selected layers are drawn.
struct TQVLayerGripStyle {
  TColor Color1 = 0;         // pen of grips and rotation centre (black)
  TColor Color2 = 0xBAFFFF;  // brush of grips and rotation centre (pale yellow)
  TBrushStyle BrushStyle = bsSolid;
  int32_t Size = 5;  // half the side of a grip's square, in screen pixels
  TQVGripShape Shape = qvgsCircle;
};

// The square of half-side s around (x, y).
TRect QVGripSquare(int32_t x, int32_t y, int32_t s);

// Grips of an unrotated layer from its screen box (L, T, R, B) and its centre on screen.
TQVGripCoords QVLayerGripCoords(const TRect& box, TPoint center, int32_t s);
// Grips of a rotated layer from its drawn corners (top-left, top-right, bottom-right,
// bottom-left) and its centre on screen.
TQVGripCoords QVRotatedLayerGripCoords(const TPoint corners[4], TPoint center, int32_t s);

// Number of the first grip (0 to 8) whose square contains the point, edges included; -1 none.
int32_t QVFirstGripAt(const TQVGripCoords& coords, int32_t x, int32_t y);

// Nearest grip centre (0 to 8; ties keep the earlier grip) and its Euclidean distance.
int32_t QVNearestGrip(const TQVGripCoords& coords, int32_t x, int32_t y, double& distance);

// Grip number (0 to 8) to its TQVGrip value.
inline TQVGrip QVGripOfNumber(int32_t number) {
  return static_cast<TQVGrip>(number + 1);
}
