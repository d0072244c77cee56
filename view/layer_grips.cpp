/*
 * Builds the nine square grips of a layer: four corners, four edge midpoints and the centre, from
 * either an axis-aligned box or the four turned corners. Hit tests then pick the first grip
 * containing a point or the grip whose centre lies nearest.
 */
#include "view/layer_grips.h"

#include <cmath>

// A square of side 2s centred on (x, y); s = 4 at (10, 10) gives 6..14.
TRect QVGripSquare(int32_t x, int32_t y, int32_t s) {
  return Rect(x - s, y - s, x + s, y + s);
}

namespace {

TQVGripCoords FromPoints(const TPoint corners[4], TPoint center, int32_t s) {
  const TPoint& p0 = corners[0];
  const TPoint& p1 = corners[1];
  const TPoint& p2 = corners[2];
  const TPoint& p3 = corners[3];
  // Integer division truncates toward zero, as the midpoints are defined.
  auto mid = [](int32_t a, int32_t b) { return static_cast<int32_t>((int64_t{a} + b) / 2); };
  // Order: corners 0 to 3, then midpoints of edges p0-p3, p1-p2, p0-p1, p2-p3, then the centre.
  return TQVGripCoords{
      QVGripSquare(p0.X, p0.Y, s),
      QVGripSquare(p1.X, p1.Y, s),
      QVGripSquare(p2.X, p2.Y, s),
      QVGripSquare(p3.X, p3.Y, s),
      QVGripSquare(mid(p0.X, p3.X), mid(p0.Y, p3.Y), s),
      QVGripSquare(mid(p1.X, p2.X), mid(p1.Y, p2.Y), s),
      QVGripSquare(mid(p0.X, p1.X), mid(p0.Y, p1.Y), s),
      QVGripSquare(mid(p2.X, p3.X), mid(p2.Y, p3.Y), s),
      QVGripSquare(center.X, center.Y, s),
  };
}

}  // namespace

TQVGripCoords QVLayerGripCoords(const TRect& box, TPoint center, int32_t s) {
  const TPoint corners[4] = {Point(box.Left, box.Top), Point(box.Right, box.Top),
                             Point(box.Right, box.Bottom), Point(box.Left, box.Bottom)};
  return FromPoints(corners, center, s);
}

TQVGripCoords QVRotatedLayerGripCoords(const TPoint corners[4], TPoint center, int32_t s) {
  return FromPoints(corners, center, s);
}

// Edges count as inside, and overlapping grips go to the lowest index, so corners win over
// midpoints.
int32_t QVFirstGripAt(const TQVGripCoords& coords, int32_t x, int32_t y) {
  for (int32_t g = 0; g < 9; ++g) {
    const TRect& r = coords[g];
    if (x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom) return g;
  }
  return -1;
}

// `distance` is both limit and result: only grips nearer than its incoming value count, else -1.
int32_t QVNearestGrip(const TQVGripCoords& coords, int32_t x, int32_t y, double& distance) {
  int32_t best = -1;
  for (int32_t g = 0; g < 9; ++g) {
    const TRect& r = coords[g];
    const double cx = (static_cast<double>(r.Left) + r.Right) / 2;
    const double cy = (static_cast<double>(r.Top) + r.Bottom) / 2;
    const double d = std::hypot(x - cx, y - cy);
    if (d < distance) {
      distance = d;
      best = g;
    }
  }
  return best;
}
