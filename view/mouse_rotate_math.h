// The arithmetic of rotating layers with the mouse, free of the view.
//
// Angles are degrees, positive counter-clockwise on screen. The mouse travel is measured in
// layer-0 pixels (so the speed follows the zoom) at 4 pixels per degree; its sign depends on
// the quadrant around the rotation centre (cx, cy), so that moving the mouse clockwise around
// the centre lowers the angle. The change is the sum of the signed travels / 4:
//
//               x <= cx       x > cx
//   y < cy     -dx +dy       -dx -dy      (above the centre; screen y grows downwards)
//   y >= cy    +dx +dy       +dx -dy      (below or on the centre's row)
#pragma once

#include <cstdint>
#include <string>

// Pixels of mouse travel per degree.
inline constexpr double kRotatePixelsPerDegree = 4.0;

// Change of the angle for a mouse travel of (travelX, travelY) layer-0 pixels ending at the
// screen point (x, y), with the rotation centre at (cx, cy) on screen: right of the centre
// the vertical travel counts negatively, above it the horizontal travel does.
double QVRotationDelta(double travelX, double travelY, int32_t x, int32_t y, int32_t cx,
                       int32_t cy);

// The angle snapped to whole steps by truncation toward zero (44.9 gives 0 and -50 gives
// -45 with step 45). A step of 0 or below snaps nothing.
double QVSnapAngle(double value, int32_t step);

// Hint text of an angle: the shortest decimal form that reads back as the same value, with a
// full stop as separator whatever the locale, then the degree sign ("12.5°").
std::string QVAngleHintText(double angle);

// Cursor id of rotation mode for the mouse at (x, y) around the centre (cx, cy); 0 on the
// centre's row or column (the cursor does not change there).
int32_t QVRotationCursorAt(int32_t x, int32_t y, int32_t cx, int32_t cy);
