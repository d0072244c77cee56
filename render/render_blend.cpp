/*
 * Combines a source pixel into a destination pixel for each render operation, working on B, G, R
 * byte triples. QVBlendPixel handles the operations that need the whole pixel (copies, single
 * channels, HSL and luma mixes, stereo mixes) and hands every other operation to QVBlendChannel
 * one channel at a time. The HSL and luma helpers work in doubles and round back to clamped bytes.
 * The shared state is the cosine table, built once at static initialisation, and the grey weights,
 * which are read from the global settings on each call.
 */
#include "render/render_blend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "raster/settings.h"

namespace {

// Each entry climbs along half a cosine, from 0 at i = 0 to 128 at i = 255 (64 - cos(pi) * 64).
// Interpolation adds two entries, so the sum can reach 256, and Min255 caps it.
std::array<int32_t, 256> BuildCosineTab() {
  std::array<int32_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<int32_t>(Round(64 - std::cos(i * QV_PI / 255) * 64));
  return t;
}

const std::array<int32_t, 256> kCosine = BuildCosineTab();

inline int32_t Min255(int32_t v) { return std::min(v, 255); }
inline int32_t Max0(int32_t v) { return std::max(v, 0); }

// --- HSL and YCbCr for the component operations ------------------------------------------

struct Hsl {
  double h, s, l;  // h in 0..6, s and l in 0..1
};

// Hue is kept in sextants from 0 to 6 rather than degrees. A grey (c <= 0) keeps h and s at 0.
// Pure red (1, 0, 0) gives l = 0.5, s = 1, h = 0.
Hsl ToHsl(double r, double g, double b) {
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  Hsl o{0, 0, (mx + mn) / 2};
  const double c = mx - mn;
  if (c <= 0) return o;
  o.s = o.l <= 0.5 ? c / (mx + mn) : c / (2 - mx - mn);
  // A tie between maxima goes to red first. Adding 6 when g < b keeps the hue non-negative:
  // magenta (1, 0, 1) gives (0 - 1) / 1 + 6 = 5.
  if (mx == r) o.h = (g - b) / c + (g < b ? 6 : 0);
  else if (mx == g) o.h = (b - r) / c + 2;
  else o.h = (r - g) / c + 4;
  return o;
}

// FromHsl passes h ± 2 with h in 0..6, so a single wrap brings it back into range. The channel
// rises over 0..1, holds q over 1..3, falls over 3..4 and stays at p otherwise.
double HueToChannel(double p, double q, double h) {
  if (h < 0) h += 6;
  if (h >= 6) h -= 6;
  if (h < 1) return p + (q - p) * h;
  if (h < 3) return q;
  if (h < 4) return p + (q - p) * (4 - h);
  return p;
}

void FromHsl(const Hsl& c, double& r, double& g, double& b) {
  if (c.s <= 0) {
    r = g = b = c.l;
    return;
  }
  // q is the upper channel level and p the lower one, with 2l = p + q.
  const double q = c.l < 0.5 ? c.l * (1 + c.s) : c.l + c.s - c.l * c.s;
  const double p = 2 * c.l - q;
  r = HueToChannel(p, q, c.h + 2);
  g = HueToChannel(p, q, c.h);
  b = HueToChannel(p, q, c.h - 2);
}

// The clamp catches the small overshoots that floating-point rounding can produce.
uint8_t ToByte(double v) { return static_cast<uint8_t>(Clamp<int64_t>(Round(v * 255), 0, 255)); }

// Bytes arrive as B, G, R, so index 2 goes in as red. The destination's HSL is kept and one or two
// components are taken from the source. The default branch serves qvlLuminosity and any other op
// passed in.
void MixHsl(TQVRenderOperation op, const uint8_t s[3], uint8_t t[3]) {
  const Hsl hs = ToHsl(s[2] / 255.0, s[1] / 255.0, s[0] / 255.0);
  const Hsl hd = ToHsl(t[2] / 255.0, t[1] / 255.0, t[0] / 255.0);
  Hsl o = hd;
  switch (op) {
    case qvlHue: o.h = hs.h; break;
    case qvlSaturation: o.s = hs.s; break;
    case qvlColor: o.h = hs.h; o.s = hs.s; break;
    default: o.l = hs.l; break;  // qvlLuminosity
  }
  double r, g, b;
  FromHsl(o, r, g, b);
  t[2] = ToByte(r);
  t[1] = ToByte(g);
  t[0] = ToByte(b);
}

// Full-range BT.601 luma of the source with the chroma of the destination.
void MixLuma(const uint8_t s[3], uint8_t t[3]) {
  // The recombined channels can leave 0..255, which is why each one is clamped.
  const double y = 0.299 * s[2] + 0.587 * s[1] + 0.114 * s[0];
  const double cb = -0.168736 * t[2] - 0.331264 * t[1] + 0.5 * t[0];
  const double cr = 0.5 * t[2] - 0.418688 * t[1] - 0.081312 * t[0];
  t[2] = static_cast<uint8_t>(Clamp<int64_t>(Round(y + 1.402 * cr), 0, 255));
  t[1] = static_cast<uint8_t>(Clamp<int64_t>(Round(y - 0.344136 * cb - 0.714136 * cr), 0, 255));
  t[0] = static_cast<uint8_t>(Clamp<int64_t>(Round(y + 1.772 * cb), 0, 255));
}

int32_t Grey(int32_t r, int32_t g, int32_t b) {
  const TQVGlobalSettings& gs = QVGlobalSettings();
  // The coefficients act as percentages, hence the division by 100.
  return (r * gs.RedToGrayCoef + g * gs.GreenToGrayCoef + b * gs.BlueToGrayCoef) / 100;
}

uint8_t ClampRound(double v) { return static_cast<uint8_t>(Clamp<int64_t>(Round(v), 0, 255)); }

}  // namespace

const int32_t* const QVCosineTab = kCosine.data();

// The final clamp bounds every case. For qvlDiv, s = 0 is treated as 1, so d = 200 stays 200. For
// qvlMul, >> 8 makes 255 * 255 give 254.
uint8_t QVBlendChannel(TQVRenderOperation op, int32_t s, int32_t d) {
  int32_t v;
  switch (op) {
    case qvlAdd: v = Min255(s + d); break;
    case qvlSub: v = std::abs(d - s); break;
    case qvlDiv: v = Min255(d / std::max(s, 1)); break;
    case qvlMul: v = (s * d) >> 8; break;
    case qvlOR: v = d | s; break;
    case qvlAND: v = d & s; break;
    case qvlXOR: v = d ^ s; break;
    case qvlMAX: v = std::max(d, s); break;
    case qvlMIN: v = std::min(d, s); break;
    case qvlAverage: v = (s + d) >> 1; break;
    case qvlScreen: v = static_cast<int32_t>(Trunc(255 - (255 - d) * (255 - s) / 255.0)); break;
    case qvlNegation: v = 255 - std::abs(255 - s - d); break;
    // With s = d = 255 this gives 255 + 255 - 508 = 2.
    case qvlExclusion: v = (d + s - (s * d) / 128) & 0xFF; break;
    // Overlay branches on d and HardLight on s. The >> 7 doubles the product over 256: s = d = 64
    // gives 32.
    case qvlOverlay: v = d >= 128 ? 255 - (((255 - s) * (255 - d)) >> 7) : (s * d) >> 7; break;
    case qvlHardLight: v = s >= 128 ? 255 - (((255 - s) * (255 - d)) >> 7) : (s * d) >> 7; break;
    case qvlSoftLight: {
      const double S = s / 255.0, D = d / 255.0;
      const double r = S >= 0.5 ? std::sqrt(D) * (2 * S - 1) + 2 * D * (1 - S) : (1 - 2 * S) * D * D + 2 * S * D;
      v = static_cast<int32_t>(Trunc(r * 255));
      break;
    }
    case qvlXFader: {
      const int32_t m = (s * d) / 256;
      // m is the multiply result. The second term moves it toward the screen value in proportion
      // to d.
      v = m + (((255 - (255 - d) * (255 - s) / 256 - m) * d) >> 8);
      break;
    }
    case qvlColorEdge: v = s == 255 ? 255 : Min255(d * 256 / (255 - s)); break;
    case qvlColorBurn: v = s == 0 ? 0 : Max0(255 - 256 * (255 - d) / s); break;
    case qvlInverseColorDodge: v = d == 255 ? 255 : Min255(s * 256 / (255 - d)); break;
    case qvlInverseColorBurn: v = d == 0 ? 0 : Max0(255 - 256 * (255 - s) / d); break;
    case qvlSoftDodge:
      // The divisions are guarded by the branch: s + d > 255 with s <= 255 means d >= 1, and in
      // SoftBurn likewise s >= 1.
      if (s + d > 255) v = Max0(255 - 128 * (255 - s) / d);
      else if (s == 255) v = 255;
      else v = Min255(d * 128 / (255 - s));
      break;
    case qvlSoftBurn:
      if (s + d > 255) v = Max0(255 - 128 * (255 - d) / s);
      else if (d == 255) v = 255;
      else v = Min255(s * 128 / (255 - d));
      break;
    case qvlReflect: v = s == 255 ? 255 : Min255(d * d / (255 - s)); break;
    case qvlGlow: v = d == 255 ? 255 : Min255(s * s / (255 - d)); break;
    case qvlFreeze: v = s == 0 ? 0 : Max0(255 - (255 - d) * (255 - d) / s); break;
    case qvlEat: v = d == 0 ? 0 : Max0(255 - (255 - s) * (255 - s) / d); break;
    case qvlSubtractive: v = Max0(s + d - 256); break;
    case qvlInterpolation: v = Min255(QVCosineTab[s] + QVCosineTab[d]); break;
    case qvlStamp: {
      const int32_t w = d + 2 * s;
      // Stamp is d + 2s - 256 limited to 0..255. For example, d = s = 100 gives 300 - 256 = 44.
      v = w <= 255 ? 0 : (w < 512 ? w - 256 : 255);
      break;
    }
    // Operations without a case here return the source channel.
    default: v = s; break;
  }
  return static_cast<uint8_t>(Clamp(v, 0, 255));
}

void QVBlendPixel(TQVRenderOperation op, const uint8_t s[3], uint8_t t[3], int32_t row) {
  switch (op) {
    case qvlNormal:
      t[0] = s[0]; t[1] = s[1]; t[2] = s[2];
      return;
    case qvlRed: t[2] = s[2]; return;
    case qvlGreen: t[1] = s[1]; return;
    case qvlBlue: t[0] = s[0]; return;
    case qvlHue: case qvlSaturation: case qvlColor: case qvlLuminosity:
      MixHsl(op, s, t);
      return;
    case qvlLuminosity2:
      MixLuma(s, t);
      return;
    case qvlStereoBW: {
      // Destination grey goes to red and source grey to green and blue.
      const uint8_t dg = static_cast<uint8_t>(Grey(t[2], t[1], t[0]));
      const uint8_t sg = static_cast<uint8_t>(Grey(s[2], s[1], s[0]));
      t[2] = dg; t[1] = sg; t[0] = sg;
      return;
    }
    case qvlStereoColor:
      t[1] = s[1]; t[0] = s[0];
      return;
    case qvlStereoColorDubois: {
      const double dR = t[2], dG = t[1], dB = t[0], sR = s[2], sG = s[1], sB = s[0];
      // Each output channel is a fixed weighted sum of both pixels, rounded and clamped.
      const uint8_t r = ClampRound(0.4561 * dR + 0.500484 * dG + 0.176381 * dB - 0.0434706 * sR - 0.0879388 * sG - 0.00155529 * sB);
      const uint8_t g = ClampRound(-0.0400822 * dR - 0.0378246 * dG - 0.0157589 * dB + 0.378476 * sR + 0.73364 * sG - 0.0184503 * sB);
      const uint8_t b = ClampRound(-0.0152161 * dR - 0.0205971 * dG - 0.00546856 * dB - 0.0721527 * sR - 0.112961 * sG + 1.2264 * sB);
      t[2] = r; t[1] = g; t[0] = b;
      return;
    }
    case qvlStereoEven:
      // Only destination rows of the matching parity take the source. All other rows keep the
      // destination.
      if ((row & 1) == 0) { t[0] = s[0]; t[1] = s[1]; t[2] = s[2]; }
      return;
    case qvlStereoOdd:
      if ((row & 1) != 0) { t[0] = s[0]; t[1] = s[1]; t[2] = s[2]; }
      return;
    default:
      // Every remaining operation goes channel by channel, including any the channel switch does
      // not know, which end up copying s.
      for (int c = 0; c < 3; ++c) t[c] = QVBlendChannel(op, s[c], t[c]);
      return;
  }
}
