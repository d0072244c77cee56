/*
 * Draws the program's cursor images in code. Each shape function paints strokes into an Ink grid
 * of 32 by 32 cells, marking a cell when its pixel centre falls inside a line, arc, triangle or
 * box. Compose then turns inked cells into opaque black, blank cells touching ink into an opaque
 * white rim and all others into transparent zero, with the hot spot it is given. QVDrawCursorGlyph
 * maps each resource name to one of the shape functions, and QVCursorResourceNames holds the
 * registration list whose numbered names select a marked cross hair.
 */
#include "resources/cursor_glyphs.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Side of the ink grid and of every composed glyph.
constexpr int kSize = 32;
constexpr double kPi = 3.14159265358979323846;

// Strokes are collected as ink on a grid, then given a one-pixel white rim.
class Ink {
 public:
  // One flag per pixel, row-major, all clear; painting only sets flags, so shapes add up.
  Ink() : cells_(kSize * kSize, false) {}

  // Round-capped stroke: a pixel is inked when its centre lies within width / 2 of the segment.
  void Line(double x0, double y0, double x1, double y1, double width = 2) {
    Paint(
        [&](double px, double py) { return SegmentDistance(px, py, x0, y0, x1, y1) <= width / 2; });
  }
  void Ring(double cx, double cy, double r, double width = 2) { Arc(cx, cy, r, 0, 360, width); }
  // Arc from angle a0 to a1 (degrees, screen y downwards, 0 pointing right).
  void Arc(double cx, double cy, double r, double a0, double a1, double width = 2) {
    Paint([&](double px, double py) {
      // Keeps a band of thickness width around the circle.
      if (std::abs(std::hypot(px - cx, py - cy) - r) > width / 2) return false;
      double a = std::atan2(py - cy, px - cx) * 180 / kPi;
      // Angles are folded into 0..360; the second test also accepts a range whose end passes 360,
      // e.g. 300 to 420 covers 300..360 and 0..60.
      if (a < 0) a += 360;
      return (a >= a0 && a <= a1) || (a + 360 >= a0 && a + 360 <= a1);
    });
  }
  void Triangle(double ax, double ay, double bx, double by, double cx, double cy) {
    Paint([&](double px, double py) {
      const double d1 = Cross(px, py, ax, ay, bx, by), d2 = Cross(px, py, bx, by, cx, cy);
      const double d3 = Cross(px, py, cx, cy, ax, ay);
      // A centre is inside when the three edge cross products never take both signs, which holds
      // for either vertex order and counts points on an edge as inside.
      const bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
      return !(neg && pos);
    });
  }
  void Box(double x0, double y0, double x1, double y1) {
    Paint([&](double px, double py) { return px >= x0 && px <= x1 && py >= y0 && py <= y1; });
  }
  // A line with an arrowhead at its end point.
  void Arrow(double x0, double y0, double x1, double y1) {
    Line(x0, y0, x1, y1, 2);
    Head(x1, y1, x1 - x0, y1 - y0);
  }
  // Arrowhead with its tip at (x, y) pointing along (dx, dy).
  void Head(double x, double y, double dx, double dy) {
    const double len = std::hypot(dx, dy);
    if (len == 0) return;
    const double ux = dx / len, uy = dy / len;
    // The base sits 6 pixels back along the direction, 4.5 either side across it; e.g. tip (16, 2)
    // pointing up gives corners (20.5, 8) and (11.5, 8).
    const double bx = x - ux * 6, by = y - uy * 6;
    Triangle(x, y, bx - uy * 4.5, by + ux * 4.5, bx + uy * 4.5, by - ux * 4.5);
  }

  TQVCursorGlyph Compose(int32_t hotX, int32_t hotY) const {
    TQVCursorGlyph glyph{kSize, kSize, hotX, hotY, std::vector<uint32_t>(kSize * kSize, 0)};
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        if (At(x, y)) {
          glyph.Pixels[y * kSize + x] = 0xFF000000u;
          continue;
        }
        // A blank pixel becomes rim when any of its eight neighbours is inked; At reports cells
        // beyond the grid as blank, so edges need no special case.
        bool rim = false;
        for (int dy = -1; dy <= 1 && !rim; ++dy)
          for (int dx = -1; dx <= 1 && !rim; ++dx) rim = At(x + dx, y + dy);
        if (rim) glyph.Pixels[y * kSize + x] = 0xFFFFFFFFu;
      }
    }
    return glyph;
  }

 private:
  template <class F>
  void Paint(F inside) {
    // Pixel centres sit at x + 0.5.
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        if (inside(x + 0.5, y + 0.5)) cells_[y * kSize + x] = true;
  }
  bool At(int x, int y) const {
    return x >= 0 && y >= 0 && x < kSize && y < kSize && cells_[y * kSize + x];
  }
  static double Cross(double px, double py, double ax, double ay, double bx, double by) {
    return (px - bx) * (ay - by) - (ax - bx) * (py - by);
  }
  static double SegmentDistance(double px, double py, double x0, double y0, double x1, double y1) {
    const double vx = x1 - x0, vy = y1 - y0, len2 = vx * vx + vy * vy;
    // A zero-length segment measures to its single point; clamping t keeps the nearest point on
    // the segment, which gives the round caps.
    double t = len2 == 0 ? 0 : ((px - x0) * vx + (py - y0) * vy) / len2;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (x0 + t * vx), py - (y0 + t * vy));
  }

  std::vector<bool> cells_;
};

TQVCursorGlyph Magnifier(bool plus) {
  Ink ink;
  ink.Ring(12, 12, 8, 2);
  // Thick handle off the ring's lower right; the bar makes the minus, and plus adds the vertical
  // stroke. The hot spot is the ring centre.
  ink.Line(18, 18, 28, 28, 4);
  ink.Line(8, 12, 16, 12, 2);
  if (plus) ink.Line(12, 8, 12, 16, 2);
  return ink.Compose(12, 12);
}

// Cross hair with its hot spot at the centre; gap leaves the centre open.
void CrossHair(Ink& ink, double gap) {
  // With gap 0 the four arms meet at the centre; otherwise each stops gap pixels short of it.
  ink.Line(16, 3, 16, 16 - gap, 1);
  ink.Line(16, 16 + gap, 16, 29, 1);
  ink.Line(3, 16, 16 - gap, 16, 1);
  ink.Line(16 + gap, 16, 29, 16, 1);
}

// A small plus or minus in the bottom-right corner.
void Sign(Ink& ink, char sign) {
  // 0 means no sign; '-' draws the bar alone.
  if (sign == 0) return;
  ink.Line(22, 26, 30, 26, 2);
  if (sign == '+') ink.Line(26, 22, 26, 30, 2);
}

TQVCursorGlyph Cross(int variant, char sign) {
  Ink ink;
  // Variants differ in the centre gap and an added ring or box; any other value leaves only the
  // sign.
  switch (variant) {
    case 0:
      CrossHair(ink, 0);
      break;
    case 1:
      CrossHair(ink, 3);
      break;
    case 2:
      CrossHair(ink, 3);
      ink.Ring(16, 16, 6, 1);
      break;
    case 3:
      CrossHair(ink, 2);
      ink.Box(15, 15, 17, 17);
      break;
  }
  Sign(ink, sign);
  return ink.Compose(16, 16);
}

TQVCursorGlyph Eraser() {
  Ink ink;
  ink.Line(6, 24, 22, 8, 9);
  return ink.Compose(3, 28);
}

TQVCursorGlyph Hand() {
  Ink ink;
  ink.Box(9, 14, 23, 26);
  // Four fingers 4 pixels apart from x 10.5; the outer two start 3 pixels lower.
  for (int i = 0; i < 4; ++i)
    ink.Line(10.5 + i * 4, 6 + (i == 0 || i == 3 ? 3 : 0), 10.5 + i * 4, 16, 3);
  ink.Line(6, 14, 10, 20, 3);
  return ink.Compose(16, 16);
}

TQVCursorGlyph Pen() {
  Ink ink;
  ink.Line(10, 22, 26, 6, 5);
  ink.Triangle(3, 29, 6, 20, 12, 26);
  // The hot spot is the nib tip, the triangle's first vertex.
  return ink.Compose(3, 29);
}

TQVCursorGlyph DoubleArrow(double x0, double y0, double x1, double y1) {
  Ink ink;
  // Arrows from the midpoint to each end put heads at both ends; every caller's points have
  // midpoint (16, 16), the hot spot.
  ink.Arrow((x0 + x1) / 2, (y0 + y1) / 2, x1, y1);
  ink.Arrow((x0 + x1) / 2, (y0 + y1) / 2, x0, y0);
  return ink.Compose(16, 16);
}

TQVCursorGlyph FourArrows() {
  Ink ink;
  ink.Arrow(16, 16, 16, 2);
  ink.Arrow(16, 16, 16, 30);
  ink.Arrow(16, 16, 2, 16);
  ink.Arrow(16, 16, 30, 16);
  return ink.Compose(16, 16);
}

// Cursors of the vector objects: a cross hair with a small mark of its own in the corner.
TQVCursorGlyph MarkedCross(int number) {
  Ink ink;
  ink.Line(9, 1, 9, 17, 1);
  ink.Line(1, 9, 17, 9, 1);
  // number % 5 picks 3 to 7 sides and each group of five turns 0.35 radian more; e.g. 2 gives an
  // unturned pentagon, 8 a hexagon turned 0.35.
  const int sides = 3 + number % 5;
  const double r = 5, cx = 25, cy = 25, turn = (number / 5) * 0.35;
  for (int i = 0; i < sides; ++i) {
    const double a0 = turn + 2 * kPi * i / sides, a1 = turn + 2 * kPi * (i + 1) / sides;
    ink.Line(cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1),
             cy + r * std::sin(a1), 1.5);
  }
  return ink.Compose(9, 9);
}

// A quarter-circle arrow bulging up-left, for the mouse left of and above the rotation
// centre; the other three quadrants are its mirror images.
TQVCursorGlyph RotationArrow(bool mirrorX, bool mirrorY) {
  Ink ink;
  // 180 to 270 degrees is the up-left quarter, from (8, 26) to (26, 8); the heads point down at
  // (8, 31) and right at (31, 8).
  ink.Arc(26, 26, 18, 180, 270, 2.5);
  ink.Head(8, 31, 0, 1);
  ink.Head(31, 8, 1, 0);
  TQVCursorGlyph g = ink.Compose(13, 13);
  TQVCursorGlyph out = g;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // Each output pixel reads its mirrored source, and the hot spot is mirrored the same way,
      // e.g. 13 becomes 18.
      const int sx = mirrorX ? kSize - 1 - x : x, sy = mirrorY ? kSize - 1 - y : y;
      out.Pixels[y * kSize + x] = g.Pixels[sy * kSize + sx];
    }
  if (mirrorX) out.HotX = kSize - 1 - g.HotX;
  if (mirrorY) out.HotY = kSize - 1 - g.HotY;
  return out;
}

}  // namespace

const std::array<const char*, kCursorResourceCount>& QVCursorResourceNames() {
  // Built on first call and returned by reference afterwards.
  static const std::array<const char*, kCursorResourceCount> names = {
      "ZOOMMENO", "ZOOMPIU", "CROCE",   "GOMMA", "MANO", "PENNA",   "CROCE1",  "CROCE3",
      "MOVE2",    "MOVEY",   "MOVE1",   "MOVEX", "MOVE", "CROCE3+", "CROCE3-", "CROCE2",
      "CROCE2+",  "CROCE2-", "CROCE2-", "1795",  "1796", "1797",    "1798",    "1799",
      "1800",     "1801",    "1802",    "1803",  "1803", "1805",    "1806",    "1807",
      "1808",     "ROT1",    "ROT2",    "ROT3",  "ROT4"};
  return names;
}

TQVCursorGlyph QVDrawCursorGlyph(const std::string& name) {
  if (name == "ZOOMMENO") return Magnifier(false);
  if (name == "ZOOMPIU") return Magnifier(true);
  if (name == "CROCE") return Cross(0, 0);
  if (name == "CROCE1") return Cross(1, 0);
  if (name == "CROCE2") return Cross(2, 0);
  if (name == "CROCE2+") return Cross(2, '+');
  if (name == "CROCE2-") return Cross(2, '-');
  if (name == "CROCE3") return Cross(3, 0);
  if (name == "CROCE3+") return Cross(3, '+');
  if (name == "CROCE3-") return Cross(3, '-');
  if (name == "GOMMA") return Eraser();
  if (name == "MANO") return Hand();
  if (name == "PENNA") return Pen();
  if (name == "MOVE2") return DoubleArrow(3, 3, 29, 29);
  if (name == "MOVE1") return DoubleArrow(29, 3, 3, 29);
  if (name == "MOVEX") return DoubleArrow(2, 16, 30, 16);
  if (name == "MOVEY") return DoubleArrow(16, 2, 16, 30);
  if (name == "MOVE") return FourArrows();
  // Rotation arrows by the quadrant of the mouse around the centre.
  if (name == "ROT1") return RotationArrow(false, true);   // left of and below
  if (name == "ROT2") return RotationArrow(true, false);   // right of and above
  if (name == "ROT3") return RotationArrow(true, true);    // right of and below
  if (name == "ROT4") return RotationArrow(false, false);  // left of and above
  // The numbered resources of the vector objects, as far as the list names them.
  const auto& names = QVCursorResourceNames();
  const bool listed =
      std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
  // Numbered names count from 1795, so "1795" gives 0, a triangle; the size and first-character
  // checks limit stoi to four-character names starting with 1.
  if (listed && name.size() == 4 && name[0] == '1') return MarkedCross(std::stoi(name) - 1795);
  // Any other name gives an empty glyph, for which Empty() is true.
  return {};
}
