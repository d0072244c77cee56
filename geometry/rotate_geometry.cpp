#include "geometry/rotate_geometry.h"

#include <cmath>

namespace {

Extended Radians(double angle) { return static_cast<Extended>(angle) * QV_PI / 180; }

// Whole degrees of the angle modulo `modulus`, keeping the angle's sign; fmod keeps this
// exact for angles far beyond the 64-bit integers.
Extended TruncMod(Extended value, Extended modulus) {
  return std::fmod(std::trunc(value), modulus);
}

}  // namespace

void QVRotationCosSin(double angle, Extended& c, Extended& s) {
  const Extended rad = Radians(angle);
  c = std::cos(rad);
  s = std::sin(rad);
}

bool QVIsRightAngle(double angle) {
  if (!std::isfinite(angle)) return false;
  const Extended a = angle;
  return std::trunc(a) == a && TruncMod(a, 90) == 0;
}

int32_t QVRightAngleQuarterTurns(double angle) {
  const Extended k = TruncMod(angle, 360);
  if (k == 90 || k == -270) return 1;
  if (k == 180 || k == -180) return 2;
  if (k == 270 || k == -90) return 3;
  return 0;
}

TQVRotatedSize QVNearestRotatedSize(int32_t width, int32_t height, double angle) {
  Extended c, s;
  QVRotationCosSin(angle, c, s);
  return {QVRoundX(std::fabs(c * width) + std::fabs(s * height)),
          QVRoundX(std::fabs(s * width) + std::fabs(c * height))};
}

TQVRotatedSize QVQualityRotatedSize(int32_t width, int32_t height, double angle) {
  Extended c, s;
  QVRotationCosSin(angle, c, s);
  const Extended w = static_cast<Extended>(width) - 1, h = static_cast<Extended>(height) - 1;
  return {QVRoundX(std::fabs(c * w) + std::fabs(s * h)),
          QVRoundX(std::fabs(s * w) + std::fabs(c * h))};
}

TQVShearGeometry QVShearGeometry(int32_t width, int32_t height, double angle) {
  TQVShearGeometry g;
  // The angle to a thousandth of a degree, within one turn.
  Extended a = TruncMod(static_cast<Extended>(angle) * 1000, 360000) / 1000;
  int32_t turns = 0;
  while (a > 45) {
    a -= 90;
    ++turns;
  }
  while (a < -45) {
    a += 90;
    --turns;
  }
  g.QuarterTurns = ((turns % 4) + 4) % 4;
  g.Angle = a;
  const TQVRotatedSize turned = QVQuarterTurnedSize(width, height, g.QuarterTurns);
  g.W = turned.Width;
  g.H = turned.Height;
  g.Shear = a != 0;
  if (!g.Shear) return g;

  const Extended theta = a * QV_PI / 180;
  g.Positive = theta > 0;
  g.T = std::fabs(std::sin(theta / 2) / std::cos(theta / 2));
  g.U = std::fabs(std::sin(theta));
  const Extended W = g.W, H = g.H;
  g.W1 = QVRoundX(H * g.T + W + 1);
  g.Off1 = QVRoundX((g.W1 - W) * g.U);
  g.H2Full = QVRoundX(g.W1 * g.U + H + 1);
  g.Off2 = QVRoundX((g.H2Full - H - g.Off1) * g.T);
  g.H2 = g.H2Full - 2 * g.Off1;
  g.W3 = QVRoundX(g.H2 * g.T + g.W1 + 1 - 2 * g.Off2);
  return g;
}

TQV1bitGeometry QV1bitGeometry(int32_t width, int32_t height, double angle) {
  TQV1bitGeometry g;
  // Every right angle is an exact move (a full turn leaves the image as it is).
  if (QVIsRightAngle(angle)) {
    g.Exact = true;
    g.QuarterTurns = QVRightAngleQuarterTurns(angle);
    const TQVRotatedSize size = QVQuarterTurnedSize(width, height, g.QuarterTurns);
    g.Width = size.Width;
    g.Height = size.Height;
    return g;
  }
  const Extended theta = static_cast<Extended>(angle) / 57.295779513082320877L;
  g.C4 = std::trunc(std::cos(-theta) * 10000) / 10000;
  g.S4 = std::trunc(std::sin(-theta) * 10000) / 10000;
  g.Width = QVTruncX(std::fabs(width * g.C4) + std::fabs(height * g.S4));
  g.Height = QVTruncX(std::fabs(width * g.S4) + std::fabs(height * g.C4));
  // Cutting the coefficients can drop a thin image's size to 0 near a right angle
  // (1 x 1 at 89.999 degrees); it keeps at least one pixel.
  if (width > 0 && height > 0) {
    if (g.Width < 1) g.Width = 1;
    if (g.Height < 1) g.Height = 1;
  }
  return g;
}
