// Blend operations against values computed here independently: real arithmetic with explicit
// floors and clamps instead of the integer shortcuts of the renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "render/render_blend.h"

namespace {

// Floor is used wherever the reference formula rounds down, so negative intermediates go toward
// minus infinity, not toward zero.
double Fl(double v) { return std::floor(v); }
// Clamps to 0..255 and then truncates; for example, Cl(300.7) is 255 and Cl(-4) is 0.
int Cl(double v) { return static_cast<int>(std::min(255.0, std::max(0.0, v))); }

// Holds one blend operation, a label for failure messages, and its reference formula over source s
// and destination d. The formula takes doubles so that its divisions are real ones.
struct ChannelCase {
  TQVRenderOperation op;
  const char* name;
  std::function<int(double s, double d)> expect;
};

// The table is built once on the first call and returned by reference, so every use shares it.
const std::vector<ChannelCase>& ChannelCases() {
  static const std::vector<ChannelCase> cases = {
      {qvlAdd, "Add", [](double s, double d) { return Cl(s + d); }},
      {qvlSub, "Sub", [](double s, double d) { return static_cast<int>(std::fabs(d - s)); }},
      {qvlDiv, "Div", [](double s, double d) { return Cl(Fl(d / std::max(s, 1.0))); }},
      {qvlMul, "Mul", [](double s, double d) { return static_cast<int>(Fl(s * d / 256)); }},
      {qvlOR, "OR", [](double s, double d) { return static_cast<int>(s) | static_cast<int>(d); }},
      {qvlAND, "AND", [](double s, double d) { return static_cast<int>(s) & static_cast<int>(d); }},
      {qvlXOR, "XOR", [](double s, double d) { return static_cast<int>(s) ^ static_cast<int>(d); }},
      {qvlMAX, "MAX", [](double s, double d) { return static_cast<int>(std::max(s, d)); }},
      {qvlMIN, "MIN", [](double s, double d) { return static_cast<int>(std::min(s, d)); }},
      {qvlAverage, "Average", [](double s, double d) { return static_cast<int>(Fl((s + d) / 2)); }},
      {qvlScreen, "Screen", [](double s, double d) { return static_cast<int>(std::trunc(255 - (255 - d) * (255 - s) / 255)); }},
      {qvlNegation, "Negation", [](double s, double d) { return static_cast<int>(255 - std::fabs(255 - s - d)); }},
      {qvlExclusion, "Exclusion", [](double s, double d) { return static_cast<int>(std::fmod(d + s - Fl(s * d / 128) + 512, 256)); }},
      {qvlOverlay, "Overlay", [](double s, double d) { return d >= 128 ? static_cast<int>(255 - Fl((255 - s) * (255 - d) / 128)) : static_cast<int>(Fl(s * d / 128)); }},
      {qvlHardLight, "HardLight", [](double s, double d) { return s >= 128 ? static_cast<int>(255 - Fl((255 - s) * (255 - d) / 128)) : static_cast<int>(Fl(s * d / 128)); }},
      {qvlSoftLight, "SoftLight", [](double s, double d) {
         // Works on values scaled to 0..1 and splits at S = 0.5; for s = d = 255, S = D = 1 gives
         // v = 1 and so 255.
         const double S = s / 255, D = d / 255;
         const double v = S >= 0.5 ? std::sqrt(D) * (2 * S - 1) + 2 * D * (1 - S) : (1 - 2 * S) * D * D + 2 * S * D;
         return static_cast<int>(std::trunc(v * 255));
       }},
      {qvlXFader, "XFader", [](double s, double d) {
         // m is the Mul result; the second term adds d / 256 of the gap between a Screen-like
         // value and m. For s = d = 255, m = 254 and the gap is 1, which floors away and leaves
         // 254.
         const double m = Fl(s * d / 256);
         return static_cast<int>(m + Fl((255 - Fl((255 - d) * (255 - s) / 256) - m) * d / 256));
       }},
      {qvlColorEdge, "ColorEdge", [](double s, double d) { return s == 255 ? 255 : Cl(Fl(d * 256 / (255 - s))); }},
      {qvlColorBurn, "ColorBurn", [](double s, double d) { return s == 0 ? 0 : Cl(255 - Fl(256 * (255 - d) / s)); }},
      {qvlInverseColorDodge, "InverseColorDodge", [](double s, double d) { return d == 255 ? 255 : Cl(Fl(s * 256 / (255 - d))); }},
      {qvlInverseColorBurn, "InverseColorBurn", [](double s, double d) { return d == 0 ? 0 : Cl(255 - Fl(256 * (255 - s) / d)); }},
      {qvlSoftDodge, "SoftDodge", [](double s, double d) {
         // Here s + d > 255 forces d > 0, so the division is defined. Below it, s = 255 only
         // happens with d = 0, and that case is answered before dividing by 255 - s.
         if (s + d > 255) return Cl(255 - Fl(128 * (255 - s) / d));
         if (s == 255) return 255;
         return Cl(Fl(d * 128 / (255 - s)));
       }},
      {qvlSoftBurn, "SoftBurn", [](double s, double d) {
         // Mirrors SoftDodge with s and d swapped, and has the same guards against dividing by
         // zero.
         if (s + d > 255) return Cl(255 - Fl(128 * (255 - d) / s));
         if (d == 255) return 255;
         return Cl(Fl(s * 128 / (255 - d)));
       }},
      {qvlReflect, "Reflect", [](double s, double d) { return s == 255 ? 255 : Cl(Fl(d * d / (255 - s))); }},
      {qvlGlow, "Glow", [](double s, double d) { return d == 255 ? 255 : Cl(Fl(s * s / (255 - d))); }},
      {qvlFreeze, "Freeze", [](double s, double d) { return s == 0 ? 0 : Cl(255 - Fl((255 - d) * (255 - d) / s)); }},
      {qvlEat, "Eat", [](double s, double d) { return d == 0 ? 0 : Cl(255 - Fl((255 - s) * (255 - s) / d)); }},
      {qvlSubtractive, "Subtractive", [](double s, double d) { return Cl(s + d - 256); }},
      {qvlInterpolation, "Interpolation", [](double s, double d) {
         // c maps 0 to 0, 127 to 64 and 255 to 128 along a half cosine, so s = d = 255 sums to 256
         // and clamps to 255.
         auto c = [](double i) { return std::nearbyint(64 - std::cos(i * M_PI / 255) * 64); };
         return Cl(c(s) + c(d));
       }},
      {qvlStamp, "Stamp", [](double s, double d) {
         // v runs from 0 to 765; for s = 200 and d = 100, v = 500 lies in the middle band and
         // gives 244.
         const double v = d + 2 * s;
         return v <= 255 ? 0 : (v < 512 ? static_cast<int>(v - 256) : 255);
       }},
  };
  return cases;
}

// Corners, mid-points and values next to every branch boundary.
const int kValues[] = {0, 1, 2, 63, 64, 127, 128, 129, 200, 253, 254, 255};

// Every operation is checked at all 144 pairs of kValues; ASSERT stops at the first mismatch and
// names the operation and both inputs.
TEST(RenderBlend, EveryChannelOperationMatchesItsDefinition) {
  for (const ChannelCase& c : ChannelCases()) {
    for (int s : kValues)
      for (int d : kValues)
        ASSERT_EQ(QVBlendChannel(c.op, s, d), c.expect(s, d)) << c.name << " s=" << s << " d=" << d;
  }
}

// These entries match c(i) of the Interpolation formula at the checked points: 0, 64 and 128.
TEST(RenderBlend, CosineTableRunsFromZeroToOneHundredTwentyEight) {
  EXPECT_EQ(QVCosineTab[0], 0);
  EXPECT_EQ(QVCosineTab[255], 128);
  // cos(pi / 2) = 0 lies between entries 127 and 128.
  EXPECT_EQ(QVCosineTab[127], 64);
  // The table never decreases from one entry to the next.
  for (int i = 1; i < 256; ++i) EXPECT_GE(QVCosineTab[i], QVCosineTab[i - 1]);
}

// Returns a raw pointer into the vector, so the blend writes straight into the test's copy.
uint8_t* Px(std::vector<uint8_t>& v) { return v.data(); }

// Cases are in B, G, R order. row only matters to the stereo even and odd operations, where its
// parity chooses between source and destination.
TEST(RenderBlend, PixelOperationsPickOrMixChannels) {
  struct Case {
    TQVRenderOperation op;
    int row;
    std::vector<uint8_t> s, d, expect;  // B, G, R
  };
  // Grey of (R, G, B) with 21, 71, 8: (200, 100, 50) -> 117; (10, 20, 30) -> 18.
  const std::vector<Case> cases = {
      {qvlNormal, 0, {1, 2, 3}, {9, 9, 9}, {1, 2, 3}},
      {qvlRed, 0, {1, 2, 3}, {9, 9, 9}, {9, 9, 3}},
      {qvlGreen, 0, {1, 2, 3}, {9, 9, 9}, {9, 2, 9}},
      {qvlBlue, 0, {1, 2, 3}, {9, 9, 9}, {1, 9, 9}},
      {qvlStereoColor, 0, {1, 2, 3}, {7, 8, 9}, {1, 2, 9}},
      {qvlStereoBW, 0, {50, 100, 200}, {30, 20, 10}, {117, 117, 18}},
      {qvlStereoEven, 4, {1, 2, 3}, {7, 8, 9}, {1, 2, 3}},
      {qvlStereoEven, 5, {1, 2, 3}, {7, 8, 9}, {7, 8, 9}},
      {qvlStereoOdd, 4, {1, 2, 3}, {7, 8, 9}, {7, 8, 9}},
      {qvlStereoOdd, 7, {1, 2, 3}, {7, 8, 9}, {1, 2, 3}},
      // Dubois, destination red 200 and source blue 100: R = Round(91.22 - 0.156) = 91,
      // G = Round(-8.02 - 1.85) clamped to 0, B = Round(-3.04 + 122.64) = 120.
      {qvlStereoColorDubois, 0, {100, 0, 0}, {0, 0, 200}, {120, 0, 91}},
      {qvlStereoColorDubois, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  // t starts as a fresh copy of the destination, so each case is independent and the whole pixel
  // is compared at once.
  for (const Case& c : cases) {
    std::vector<uint8_t> t = c.d;
    QVBlendPixel(c.op, c.s.data(), Px(t), c.row);
    EXPECT_EQ(t, c.expect) << "op " << c.op << " row " << c.row;
  }
}

TEST(RenderBlend, HslAndLumaOperationsKeepTheRightComponents) {
  // Pure red source over a grey destination: hue and saturation come from red.
  const uint8_t red[3] = {0, 0, 255};
  uint8_t t[3] = {128, 128, 128};
  QVBlendPixel(qvlLuminosity, red, t, 0);  // grey has no hue: the result stays grey at red's L
  EXPECT_EQ(t[0], t[1]);
  EXPECT_EQ(t[1], t[2]);
  EXPECT_EQ(t[0], 128);  // L of pure red is 0.5

  uint8_t c[3] = {64, 64, 64};  // dark grey, L = 0.25
  QVBlendPixel(qvlColor, red, c, 0);
  EXPECT_EQ(c[2], 128);  // red with L 0.25 and S 1: (128, 0, 0)
  EXPECT_EQ(c[1], 0);
  EXPECT_EQ(c[0], 0);

  uint8_t h[3] = {255, 0, 0};  // blue keeps its saturation and lightness, takes red's hue
  // Blue has S = 1 and L = 0.5, so with red's hue it becomes pure red: R 255, B 0.
  QVBlendPixel(qvlHue, red, h, 0);
  EXPECT_EQ(h[2], 255);
  EXPECT_EQ(h[0], 0);

  // Grey 128 (L = 128 / 255) takes red's saturation: q = 1, p = 2L - 1 = 1 / 255.
  uint8_t s[3] = {128, 128, 128};
  QVBlendPixel(qvlSaturation, red, s, 0);
  EXPECT_EQ(s[2], 255);
  EXPECT_EQ(s[1], 1);
  EXPECT_EQ(s[0], 1);

  // Luma of white with the (zero) chroma of grey gives white; chroma survives on colours.
  const uint8_t white[3] = {255, 255, 255};
  uint8_t g[3] = {10, 10, 10};
  QVBlendPixel(qvlLuminosity2, white, g, 0);
  EXPECT_EQ(g[0], 255);
  EXPECT_EQ(g[2], 255);
  // b has B = 200 over R = G = 50; after taking the grey source's luma it keeps that tilt, so blue
  // stays above red.
  uint8_t b[3] = {200, 50, 50};
  const uint8_t greySrc[3] = {100, 100, 100};
  QVBlendPixel(qvlLuminosity2, greySrc, b, 0);
  EXPECT_GT(b[0], b[2]);  // still bluish
}

}  // namespace
