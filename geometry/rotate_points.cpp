/*
 * Rotates points in place about a centre by Angle degrees, truncating each rotated offset toward
 * zero before adding it to the centre. Non-finite angles and null arrays are left untouched.
 */
#include <cmath>

#include "geometry/rotate.h"

void QVRotatePoints(TPoint* Points, int32_t LastIndex, double CenterX, double CenterY,
                    double Angle) {
  if (!Points || !std::isfinite(Angle)) return;
  // Counter-clockwise on screen, where y grows downwards.
  const Extended r = -static_cast<Extended>(Angle) * QV_PI / 180;
  const Extended c = std::cos(r), s = std::sin(r);
  // LastIndex is inclusive, and a negative value rotates nothing.
  for (int32_t i = 0; i <= LastIndex; ++i) {
    const Extended dx = Points[i].X - static_cast<Extended>(CenterX);
    const Extended dy = Points[i].Y - static_cast<Extended>(CenterY);
    // Both new coordinates come from dx and dy, which are read before either coordinate is
    // written.
    Points[i].X = static_cast<int32_t>(CenterX + std::trunc(c * dx - s * dy));
    Points[i].Y = static_cast<int32_t>(CenterY + std::trunc(s * dx + c * dy));
  }
}
