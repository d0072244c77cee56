// Colour conversions: CMYK by formula or through a registered colour engine, CIE Lab
// against published reference values, platform colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "raster/bitmap.h"
#include "raster/color_cmyk.h"
#include "tests/raster/raster_test_util.h"

using namespace rastertest;

TEST(Cmyk, FormulaOnTheStoredInvertedBytes) {
  struct Case {
    TRGB rgb;
    TCMYK cmyk;
    TRGB back;
  } cases[] = {
      {CreateRGB(0, 0, 0), TCMYK{255, 255, 255, 0}, CreateRGB(0, 0, 0)},
      {CreateRGB(255, 255, 255), TCMYK{255, 255, 255, 255}, CreateRGB(255, 255, 255)},
      {CreateRGB(255, 0, 0), TCMYK{255, 0, 0, 255}, CreateRGB(255, 0, 0)},
      {CreateRGB(200, 100, 50), TCMYK{255, 127, 63, 200}, CreateRGB(200, 99, 49)},
      {CreateRGB(10, 20, 40), TCMYK{63, 127, 255, 40}, CreateRGB(9, 19, 40)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QVRGB2CMYKFormula(c.rgb), c.cmyk);
    EXPECT_EQ(QVCMYK2RGBFormula(c.cmyk), c.back);
  }
}

namespace {
// An engine that marks what passed through it.
class MarkingEngine : public TQVCMYKEngine {
 public:
  void CMYKToRGB(const TCMYK*, TRGB* dst, int32_t count) override {
    for (int32_t i = 0; i < count; ++i) dst[i] = CreateRGB(1, 2, 3);
  }
  void RGBToCMYK(const TRGB*, TCMYK* dst, int32_t count) override {
    for (int32_t i = 0; i < count; ++i) dst[i] = TCMYK{4, 5, 6, 7};
  }
};
std::unique_ptr<TQVCMYKEngine> MakeMarking() { return std::make_unique<MarkingEngine>(); }
std::unique_ptr<TQVCMYKEngine> MakeNothing() { return nullptr; }
}  // namespace

TEST(Cmyk, ColourEngineIsUsedWhileTheSettingIsOnAndItCouldBeSetUp) {
  SettingsGuard guard;
  QVSetCMYKEngineFactory(MakeMarking);
  QVGlobalSettings().UseCMYKProfile = true;
  EXPECT_EQ(QVCMYK2RGB(TCMYK{0, 0, 0, 0}), CreateRGB(1, 2, 3));
  TQVBitmap b(3, 1, qv24RGB);
  b.SetPixelFormat(qvCMYK);
  EXPECT_EQ(b.Pixels_qvCMYK(2, 0), (TCMYK{4, 5, 6, 7}));
  QVGlobalSettings().UseCMYKProfile = false;
  EXPECT_EQ(QVCMYK2RGB(TCMYK{255, 255, 255, 255}), CreateRGB(255, 255, 255));
  // A set-up that fails falls back to the formulas.
  QVSetCMYKEngineFactory(MakeNothing);
  QVGlobalSettings().UseCMYKProfile = true;
  EXPECT_EQ(QVCMYK2RGB(TCMYK{255, 255, 255, 255}), CreateRGB(255, 255, 255));
  QVSetCMYKEngineFactory(nullptr);
}

TEST(Lab, MatchesPublishedValuesForThePrimaries) {
  // D65 reference values: red L 53.24 a 80.09 b 67.20; green 87.73 -86.18 83.18;
  // blue 32.30 79.19 -107.86; grey 128: 53.59 0 0. L is stored as L * 2.55.
  struct Case {
    TRGB rgb;
    TCIELab lab;
  } cases[] = {
      {CreateRGB(255, 0, 0), TCIELab{135, 80, 67}},
      {CreateRGB(0, 255, 0), TCIELab{223, -86, 83}},
      {CreateRGB(0, 0, 255), TCIELab{82, 79, -107}},
      {CreateRGB(128, 128, 128), TCIELab{136, 0, 0}},
      {CreateRGB(0, 0, 0), TCIELab{0, 0, 0}},
  };
  for (const Case& c : cases) {
    const TCIELab lab = QVRGB2CIELAB(c.rgb);
    EXPECT_EQ(lab.l, c.lab.l);
    EXPECT_EQ(lab.a, c.lab.a);
    EXPECT_EQ(lab.b, c.lab.b);
  }
}

TEST(Lab, RoundTripsStayWithinTheStoredPrecision) {
  int worst = 0;
  double total = 0;
  int count = 0;
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 15)
      for (int b = 0; b < 256; b += 15) {
        const TRGB c = CreateRGB(r, g, b);
        const TRGB back = QVCIELAB2RGB(QVRGB2CIELAB(c));
        const int error = std::max({std::abs(back.r - c.r), std::abs(back.g - c.g), std::abs(back.b - c.b)});
        worst = std::max(worst, error);
        total += error;
        ++count;
      }
  // Whole units of a and b cost a few levels on average; a channel near zero beside two
  // saturated ones (cyan, blue) sits on the steep start of the sRGB curve and loses more.
  EXPECT_LE(total / count, 3.0);
  EXPECT_LE(worst, 40);
  EXPECT_EQ(QVCIELAB2RGB(TCIELab{0, 0, 0}), CreateRGB(0, 0, 0));
  // A grey stays a grey (a = b = 0), its level kept within L's 255ths of 100.
  const TRGB grey = QVCIELAB2RGB(QVRGB2CIELAB(CreateRGB(128, 128, 128)));
  EXPECT_EQ(grey.r, grey.g);
  EXPECT_EQ(grey.g, grey.b);
  EXPECT_NEAR(grey.r, 128, 1);
}

TEST(PlatformColour, SystemColoursResolveBeforeUse) {
  EXPECT_EQ(TColor2TRGB(clBtnFace), CreateRGB(240, 240, 240));
  EXPECT_EQ(TColor2TRGB(0x00332211), CreateRGB(0x11, 0x22, 0x33));
  EXPECT_EQ(TRGB2TColor(CreateRGB(0x11, 0x22, 0x33)), 0x00332211);
}
