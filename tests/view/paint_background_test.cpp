// Background styles around a 100 x 100 image centred in a 400 x 300 view (image area
// (150, 100) to (250, 200)), read back from the composed buffer.
#include <gtest/gtest.h>

#include <cmath>

#include "paint_fixture.h"

using qvpaint::PaintTest;

namespace {

constexpr TRGB kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{0, 0, 255};
constexpr TColor kGreyish = 0x00C8B4A0;  // R 160, G 180, B 200

class BackgroundTest : public PaintTest {
 protected:
  void Show(TQVBackgroundStyle style, TColor background = kGreyish) {
    SetImage(100, 100, kRed);
    view->SetBackground(background);
    view->BackgroundStyle = style;
    view->Update();
    Flush();
    ASSERT_EQ(view->OffsetX(), 150);
    ASSERT_EQ(view->OffsetY(), 100);
  }
  static TRGB Scaled(const TRGB& c, double f) {
    return TRGB{static_cast<uint8_t>(c.b * f), static_cast<uint8_t>(c.g * f), static_cast<uint8_t>(c.r * f)};
  }
  const TRGB grey{200, 180, 160};
};

TEST_F(BackgroundTest, ChessboardStartsWithTheBackgroundInSquaresOfSixteen) {
  Show(qvbsChessboard);
  const TRGB inverse{55, 75, 95};
  for (int32_t y : {0, 15})
    for (int32_t x : {0, 15}) EXPECT_EQ(At(x, y), grey) << x << "," << y;
  EXPECT_EQ(At(16, 0), inverse);
  EXPECT_EQ(At(0, 16), inverse);
  EXPECT_EQ(At(16, 16), grey);
  EXPECT_EQ(At(200, 150), kRed) << "the image is drawn over it";
  // A customised second colour is GradientEndColor.
  view->ChessboardSecondColorCustom = true;
  view->GradientEndColor = clWhite;
  view->Update();
  EXPECT_EQ(At(16, 0), kWhite);
}

TEST_F(BackgroundTest, CropShadowDarkensRightAndBottomByTheFalloffFactors) {
  Show(qvbsCropShadow);
  const int32_t right = 250, bottom = 200, top = 100, left = 150;
  // The shadow starts six rows below the top and six columns right of the left edge.
  EXPECT_EQ(At(right, top), grey);
  EXPECT_EQ(At(right, top + 5), grey);
  EXPECT_EQ(At(left + 5, bottom), grey);
  for (int32_t g = 0; g <= 5; ++g) {
    const double factor = std::exp(-0.1 - std::pow((6.0 - g) / 2, 2) / 6);
    SCOPED_TRACE(g);
    EXPECT_EQ(At(right + g, top + 6), Scaled(grey, factor));
    EXPECT_EQ(At(right + g, bottom + g), Scaled(grey, factor));
    EXPECT_EQ(At(left + 6, bottom + g), Scaled(grey, factor));
  }
  EXPECT_EQ(At(right, bottom), Scaled(grey, 0.2018965)) << "about 0.20 next to the image";
  EXPECT_EQ(At(right + 6, bottom), grey);
  EXPECT_EQ(At(right, bottom + 6), grey);
}

TEST_F(BackgroundTest, SoftShadowFadesOutsideTheImageAndNeverInside) {
  Show(qvbsSoftShadow);
  // Darkest right next to the image, fading outwards; nothing far away or above the image.
  const TRGB near = At(251, 150), middle = At(254, 150), far = At(262, 150);
  EXPECT_LT(near.r, middle.r);
  EXPECT_LT(middle.r, far.r);
  EXPECT_EQ(far, grey);
  EXPECT_EQ(At(200, 90), grey);
  EXPECT_EQ(At(249, 150), kRed);
  EXPECT_LT(At(252, 202).r, grey.r);
}

TEST_F(BackgroundTest, PhotoLikeFramesTheImageAreaOnGrey) {
  Show(qvbsPhotoLike);
  // A fully transparent image shows what lies under it.
  view->GetLayer(0)->Bitmap->AlphaChannel()->Fill(0.0);
  view->GetLayer(0)->Bitmap->AlphaChannel()->SetFull(false);
  view->Update();
  EXPECT_EQ(At(10, 10), (TRGB{176, 176, 176}));
  EXPECT_EQ(At(149, 150), kBlack);
  EXPECT_EQ(At(250, 150), kBlack);
  EXPECT_EQ(At(200, 99), kBlack);
  EXPECT_EQ(At(150, 100), grey) << "the chessboard starts inside the image area";
  EXPECT_EQ(At(166, 100), (TRGB{55, 75, 95}));
}

TEST_F(BackgroundTest, GradientRunsFromBackgroundAtTheTopToTheEndColourAtTheBottom) {
  view->GradientEndColor = clWhite;
  Show(qvbsGradient, clBlack);
  EXPECT_EQ(At(0, 0), kBlack);
  EXPECT_EQ(At(0, 299), kWhite);
  const TRGB middle = At(0, 150);
  EXPECT_NEAR(middle.r, 128, 2);
  EXPECT_EQ(middle.r, middle.b);
}

TEST_F(BackgroundTest, DiagonalsAndBlurredImageAndSolid) {
  Show(qvbsDiagonals);
  // The diagonal from (0, 0) to (400, 300) passes (40, 30).
  EXPECT_EQ(At(40, 30), (TRGB{55, 75, 95}));
  EXPECT_EQ(At(399 - 40, 30), (TRGB{55, 75, 95}));
  EXPECT_EQ(At(10, 30), grey);

  Show(qvbsSolid);
  EXPECT_EQ(At(10, 30), grey);

  // The blurred image covers the client area with the image at 75 % over the background.
  Show(qvbsBlurredImage, clBlack);
  ASSERT_NE(view->LiveBackground(), nullptr);
  EXPECT_TRUE(qvpaint::Near(At(10, 10), TRGB{0, 0, 191}));
  EXPECT_EQ(At(200, 150), kRed);
}

TEST_F(BackgroundTest, HandledBackgroundEventReplacesTheStyle) {
  view->OnDrawBackground = [](TObject*, TCanvas* canvas, const TRect& rect, bool& handled) {
    ASSERT_NE(canvas, nullptr);
    canvas->Brush.Color = clWhite;
    canvas->Brush.Style = bsSolid;
    canvas->FillRect(rect);
    handled = true;
  };
  Show(qvbsChessboard);
  EXPECT_EQ(At(0, 0), kWhite);
  EXPECT_EQ(At(16, 0), kWhite);
}

// Under an opaque first layer a solid background is filled only around it; every pixel
// ends as it does with the whole buffer filled first (which a background event that does not
// handle the drawing asks for), whatever was in the buffer before.
TEST_F(BackgroundTest, SolidFillSparedUnderAnOpaqueFirstLayerChangesNoPixel) {
  struct Case {
    double zoom;
    int32_t viewX, viewY, posX, posY;
    double resizedWidth;
  } cases[] = {{54.3, 0, 0, 0, 0, 0},  {100, 37, 11, 0, 0, 0},  {137.5, 5, 90, 0, 0, 0},
               {300, 211, 149, 0, 0, 0}, {77.7, 0, 0, 13, -9, 0}, {161.8, 20, 3, 4, 6, 231.4}};
  for (const Case& c : cases) {
    std::vector<TRGB> pictures[2];
    for (int run = 0; run < 2; ++run) {
      view->LayersClear();
      SetImage(250, 170, kBlack);
      TQVBitmap* image = view->GetLayer(0)->Bitmap;
      for (int32_t y = 0; y < 170; ++y)
        for (int32_t x = 0; x < 250; ++x)
          image->SetPixels_qv24RGB(x, y, TRGB{uint8_t(x), uint8_t(y), uint8_t(x ^ y)});
      view->GetLayer(0)->SetPosX(c.posX);
      view->GetLayer(0)->SetPosY(c.posY);
      if (c.resizedWidth != 0) view->GetLayer(0)->SetResizedWidth(c.resizedWidth);
      AddLayer(10, 10, kWhite, 20, 20);
      view->SetBackground(kGreyish);
      view->BackgroundStyle = qvbsSolid;
      view->OnDrawBackground = nullptr;
      if (run == 1) view->OnDrawBackground = [](TObject*, TCanvas*, const TRect&, bool&) {};
      view->SetZoom(c.zoom);
      view->SetViewXY(c.viewX, c.viewY);
      Flush();
      view->BackBufferBitmap()->Fill(qvpaint::Opaque(TRGB{255, 0, 255}));
      view->Update();
      Flush();
      TQVBitmap* buffer = view->BackBufferBitmap();
      for (int32_t y = 0; y < buffer->Height(); ++y)
        for (int32_t x = 0; x < buffer->Width(); ++x) pictures[run].push_back(buffer->Pixels_qv24RGB(x, y));
    }
    EXPECT_EQ(pictures[0], pictures[1]) << "zoom " << c.zoom << " at " << c.viewX << "," << c.viewY;
  }
  view->OnDrawBackground = nullptr;
}

TEST_F(BackgroundTest, WallpaperIsDrawnAtTheOriginOrTiled) {
  auto paper = std::make_shared<TQVBitmap>(10, 10, qv24RGB);
  paper->Fill(qvpaint::Opaque(kWhite));
  view->WallPaper = paper;
  Show(qvbsSolid);
  EXPECT_EQ(At(9, 9), kWhite);
  EXPECT_EQ(At(10, 10), grey);
  view->WallPaperStyle = qvwoTile;
  view->Update();
  EXPECT_EQ(At(395, 295), kWhite);
}

}  // namespace
