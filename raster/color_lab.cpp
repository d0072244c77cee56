// sRGB <-> CIE 1976 L*a*b* (D65). Stored Lab bytes: L scaled to 0..255, a and b signed.
#include <array>
#include <cmath>

#include "raster/bitmap.h"

namespace {

// The sRGB transfer curve undone for each byte value.
const std::array<double, 256>& LinearTable() {
  // The lambda runs once. The table is indexed by byte value: 255 gives 1.0, and 10 (v≈0.0392,
  // under 0.04045) takes the linear part, giving v/12.92.
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const double v = i / 255.0;
      t[i] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return t;
  }();
  return table;
}

// A cube root above the threshold and a straight line below it, so values near zero keep a finite
// slope.
double LabF(double t) { return t > 0.008856 ? std::pow(t, 1.0 / 3.0) : 7.787 * t + 16.0 / 116.0; }

double LabFInverse(double f) {
  const double cube = f * f * f;
  // The branch is chosen by the cube, compared with the same threshold that LabF uses.
  return cube > 0.008856 ? cube : (f - 16.0 / 116.0) / 7.787;
}

// Applies the sRGB curve, then rounds to a byte; linear values outside 0..1 are clamped to 0 or
// 255.
uint8_t Compand(double v) {
  v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
  return static_cast<uint8_t>(Clamp<int64_t>(Round(v * 255.0), 0, 255));
}

}  // namespace

TCIELab QVRGB2CIELAB(const TRGB& rgb) {
  const auto& lin = LinearTable();
  const double r = lin[rgb.r], g = lin[rgb.g], b = lin[rgb.b];
  // X and Z are divided by the D65 white, so sRGB white gives x, y and z all close to 1.
  const double x = (0.412453 * r + 0.35758 * g + 0.180423 * b) / 0.95047;
  const double y = 0.212671 * r + 0.71516 * g + 0.072169 * b;
  const double z = (0.019334 * r + 0.119193 * g + 0.950227 * b) / 1.088883;
  const double fx = LabF(x), fy = LabF(y), fz = LabF(z);
  const double l = y > 0.008856 ? 116.0 * fy - 16.0 : 903.3 * y;
  TCIELab out;
  // L on 0..100 is scaled by 2.55 onto the byte and truncated.
  out.l = static_cast<uint8_t>(Trunc(l * 2.55));
  // a and b keep their low 8 bits, read back as signed.
  out.a = static_cast<int8_t>(static_cast<uint8_t>(Trunc(500.0 * (fx - fy)) & 0xFF));
  out.b = static_cast<int8_t>(static_cast<uint8_t>(Trunc(200.0 * (fy - fz)) & 0xFF));
  return out;
}

TRGB QVCIELAB2RGB(const TCIELab& lab) {
  // Undoes the 2.55 scaling: byte 255 gives L=100, so fy=1.
  const double fy = (lab.l * 100.0 / 255.0 + 16.0) / 116.0;
  const double fx = fy + lab.a / 500.0;
  const double fz = fy - lab.b / 200.0;
  // Multiplying by the white point undoes the division done in QVRGB2CIELAB.
  const double x = LabFInverse(fx) * 0.95047;
  const double y = LabFInverse(fy);
  const double z = LabFInverse(fz) * 1.08883;
  // XYZ to linear sRGB; results outside 0..1 are clamped by Compand.
  const double r = 3.2406 * x - 1.5372 * y - 0.4986 * z;
  const double g = -0.9689 * x + 1.8758 * y + 0.0415 * z;
  const double b = 0.0557 * x - 0.204 * y + 1.057 * z;
  return CreateRGB(Compand(r), Compand(g), Compand(b));
}
