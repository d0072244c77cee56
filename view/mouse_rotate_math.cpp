/*
 * Mouse arithmetic of rotation: a travel becomes an angle change, the angle snaps to steps and is
 * written as hint text, and the mouse's quadrant around the centre picks the cursor.
 */
#include "view/mouse_rotate_math.h"

#include <charconv>
#include <cmath>

#include "resources/cursor_ids.h"

double QVRotationDelta(double travelX, double travelY, int32_t x, int32_t y, int32_t cx,
                       int32_t cy) {
  double dx = travelX / kRotatePixelsPerDegree;
  double dy = travelY / kRotatePixelsPerDegree;
  // A travel of (8, 0) below the centre adds 2 degrees, and the same travel above it subtracts 2.
  if (cx < x) dy = -dy;
  if (cy > y) dx = -dx;
  return dx + dy;
}

double QVSnapAngle(double value, int32_t step) {
  // Infinite or NaN angles are returned as they are.
  if (step <= 0 || !std::isfinite(value)) return value;
  return std::trunc(value / step) * step;
}

std::string QVAngleHintText(double angle) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), angle);
  std::string text(buffer, result.ptr);
  // to_chars never writes a comma, but the hint must read the same whatever the locale.
  for (char& c : text)
    if (c == ',') c = '.';
  return text + "\xC2\xB0";
}

int32_t QVRotationCursorAt(int32_t x, int32_t y, int32_t cx, int32_t cy) {
  if (x < cx && y < cy) return kCursorRotateAboveLeft;
  if (x < cx && y > cy) return kCursorRotateBelowLeft;
  if (x > cx && y < cy) return kCursorRotateAboveRight;
  if (x > cx && y > cy) return kCursorRotateBelowRight;
  // Comparisons are strict, so any point on the centre's row or column gets 0.
  return 0;
}
