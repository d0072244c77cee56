// Compositing of layers into the back buffer: paths, rotation, masks, soft crop, cropping
// and feathering. Layer 0 is 400 x 300 at zoom 100 unless a test says otherwise, so screen
// and layer-0 coordinates coincide.
#include <gtest/gtest.h>

#include <algorithm>

#include "paint_fixture.h"

using qvpaint::Near;
using qvpaint::PaintTest;

namespace {

constexpr TRGB kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{0, 0, 255}, kBlue{255, 0, 0};

// Black or white give or take the renderer's one level.
bool IsPure(const TRGB& p) {
  return Near(p, TRGB{0, 0, 0}) || Near(p, TRGB{255, 255, 255});
}

TEST_F(PaintTest, SingleUnmovedImageTakesThePlainPathAndAnythingElseThePositioned) {
  SetImage(800, 600, kRed);
  view->SetViewXY(50, 40);
  Flush();
  const TQVDrawingInfo plain = view->GetLayer(0)->DrawingInfo;
  EXPECT_EQ(plain.XDst, 0);
  EXPECT_EQ(plain.XSrc, 50) << "the plain path draws the visible part of the image";
  EXPECT_EQ(plain.YSrc, 40);

  // A second layer, even an invisible one, switches every layer to the positioned path,
  // which draws the whole bitmap from its on-screen position.
  const int32_t hidden = AddLayer(10, 10, kBlue, 0, 0);
  view->GetLayer(hidden)->Visible = false;
  view->Update();
  Flush();
  const TQVDrawingInfo positioned = view->GetLayer(0)->DrawingInfo;
  EXPECT_EQ(positioned.XDst, -50);
  EXPECT_EQ(positioned.YDst, -40);
  EXPECT_EQ(positioned.XSrc, 0);
  EXPECT_EQ(positioned.WidthSrc, 800);
  EXPECT_EQ(view->GetLayer(0)->ClientAreaBox, Rect(-50, -40, 750, 560));
  EXPECT_EQ(At(0, 0), kRed);
  EXPECT_EQ(At(399, 299), kRed);
}

TEST_F(PaintTest, QuarterTurnOfAWideLayerLandsWhereTheTruncatedCornersSay) {
  SetImage(400, 300, kBlack);
  const int32_t idx = AddLayer(200, 100, kWhite, 0, 0);
  TQVLayer* layer = view->GetLayer(idx);
  layer->SetRotate(90);
  view->Update();
  Flush();
  const TPoint* c = layer->DrawingInfo.RotatedDest;
  EXPECT_EQ(c[0], Point(50, 149));
  EXPECT_EQ(c[1], Point(51, -50));
  EXPECT_EQ(c[2], Point(150, -49));
  EXPECT_EQ(c[3], Point(149, 150));
  // Drawn as a 100 x 200 bitmap whose top-left lies at (50, -50).
  EXPECT_EQ(layer->ClientAreaBox, Rect(50, -50, 150, 150));
  EXPECT_TRUE(Near(At(100, 100), kWhite));
  EXPECT_EQ(At(49, 100), kBlack);
  EXPECT_EQ(At(150, 100), kBlack);
  EXPECT_EQ(At(100, 150), kBlack);
  // The layer itself keeps its geometry.
  EXPECT_EQ(layer->PosX(), 0);
  EXPECT_EQ(layer->Width(), 200);
  EXPECT_EQ(layer->ResizedWidth(), 0);
}

TEST_F(PaintTest, RotatedLayerBoxIsTheBoundingBoxOfItsCorners) {
  SetImage(400, 300, kBlack);
  const int32_t idx = AddLayer(150, 100, kWhite, 120, 90);
  TQVLayer* layer = view->GetLayer(idx);
  layer->Bitmap->AlphaChannel()->Fill(255.0);
  for (double angle : {30.0, -30.0, 135.0, 200.5}) {
    SCOPED_TRACE(angle);
    for (double zoom : {100.0, 150.0}) {
      SCOPED_TRACE(zoom);
      layer->SetRotate(angle);
      view->SetZoom(zoom);
      view->Update();
      Flush();
      const TPoint* c = layer->DrawingInfo.RotatedDest;
      int32_t minX = c[0].X, maxX = c[0].X, minY = c[0].Y, maxY = c[0].Y;
      for (int k = 1; k < 4; ++k) {
        minX = std::min(minX, c[k].X);
        maxX = std::max(maxX, c[k].X);
        minY = std::min(minY, c[k].Y);
        maxY = std::max(maxY, c[k].Y);
      }
      // The box is where the turned bitmap goes: its canvas is rounded up by the rotation
      // (up to two pixels past the truncated corners), and at other zooms both go through
      // their own screen conversions.
      const TRect box = layer->ClientAreaBox;
      if (zoom == 100) {
        EXPECT_EQ(box.Left, minX);
        EXPECT_EQ(box.Top, minY);
        EXPECT_NEAR(box.Right, maxX, 2);
        EXPECT_NEAR(box.Bottom, maxY, 2);
      } else {
        EXPECT_NEAR(box.Left, minX, 3);
        EXPECT_NEAR(box.Top, minY, 3);
        EXPECT_NEAR(box.Right, maxX, 5);
        EXPECT_NEAR(box.Bottom, maxY, 5);
      }
    }
  }
}

TEST_F(PaintTest, RotatedLayerShowsWhatIsUnderItOutsideTheTurnedImage) {
  SetImage(400, 300, kBlue);
  const int32_t idx = AddLayer(100, 100, kWhite, 100, 100);
  view->GetLayer(idx)->SetRotate(45);
  view->Update();
  // The bounding box's corner is not covered by the turned square.
  const TRect box = (Flush(), view->GetLayer(idx)->ClientAreaBox);
  EXPECT_EQ(At(box.Left + 2, box.Top + 2), kBlue);
  EXPECT_TRUE(Near(At((box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2), kWhite));
  EXPECT_EQ(view->GetLayer(idx)->Bitmap->Width(), 100) << "the stored bitmap is not turned";
}

// A turned layer without alpha is opaque: inside the turned image the colours are the layer's
// own, not mixed one level short toward what lies under it.
TEST_F(PaintTest, TurnedOpaqueLayerShowsItsOwnColoursExactly) {
  SetImage(400, 300, kBlack);
  const TRGB colour{255, 130, 1};
  const int32_t idx = AddLayer(100, 100, colour, 100, 100);
  view->GetLayer(idx)->SetRotate(30);
  view->Update();
  const TRect box = (Flush(), view->GetLayer(idx)->ClientAreaBox);
  const int32_t cx = (box.Left + box.Right) / 2, cy = (box.Top + box.Bottom) / 2;
  for (int32_t d = -20; d <= 20; d += 10) {
    EXPECT_EQ(At(cx + d, cy), colour) << d;
    EXPECT_EQ(At(cx, cy + d), colour) << d;
  }
  EXPECT_EQ(At(box.Left + 2, box.Top + 2), kBlack);
}

// While the delay counter runs the rotated layer is shown through the virtual rotation
// (no mixed pixels); once it runs out a filtered copy is drawn.
TEST_F(PaintTest, FilteredRotationFollowsTheDragOnceTheDelayCounterRunsOut) {
  SetImage(400, 300, kBlack);
  const int32_t idx = AddLayer(120, 120, kWhite, 140, 90);
  TQVLayer* layer = view->GetLayer(idx);
  layer->SetRotate(33);
  view->LayersRotationFilter = qvrBicubic;
  view->LayersRotationAntialias = true;
  view->LayersRotationUseFilterOnPreview = true;
  view->LayersRotationDelayFilterOnPreview = true;
  auto mixedPixels = [&] {
    Flush();
    int mixed = 0;
    for (int32_t y = 60; y < 240; ++y)
      for (int32_t x = 100; x < 300; ++x)
        if (!IsPure(At(x, y))) ++mixed;
    return mixed;
  };
  view->SetDelayStable(10);
  view->Update();
  EXPECT_EQ(mixedPixels(), 0) << "stable " << view->DelayStable();
  view->SetDelayStable(0);
  view->Update();
  EXPECT_GT(mixedPixels(), 50);
}

TEST_F(PaintTest, MaskHalfOutsideItsLayerLeavesTheUncoveredPartTransparent) {
  SetImage(400, 300, kBlack);
  const int32_t idx = AddLayer(100, 100, kRed, 100, 100);
  const int32_t maskIdx = AddLayer(50, 100, kWhite, 150, 100);
  view->GetLayer(maskIdx)->IsMask = true;
  view->GetLayer(maskIdx)->Visible = false;
  view->Update();
  EXPECT_EQ(At(120, 150), kBlack) << "no mask over this half";
  EXPECT_TRUE(Near(At(170, 150), kRed));
  TQVLayer* layer = view->GetLayer(idx);
  ASSERT_TRUE(layer->Bitmap->HasAlphaChannel());
  EXPECT_EQ(layer->Bitmap->AlphaChannel()->Pixels_qv8(10, 10), 255) << "the layer's own alpha came back";
  ASSERT_NE(layer->CachedLayerMask(), nullptr);
  EXPECT_EQ(layer->CachedLayerMask()->Pixels_qv8(10, 10), 0);
  EXPECT_EQ(layer->CachedLayerMask()->Pixels_qv8(60, 10), 255);
  // The mask's grey cuts the layer's own alpha; a coloured mask is read as grey and stays
  // as it was.
  view->GetLayer(maskIdx)->Bitmap->Fill(qvpaint::Opaque(TRGB{128, 128, 128}));
  view->Update();
  EXPECT_EQ(view->GetLayer(maskIdx)->Bitmap->PixelFormat(), qv24RGB);
  const TRGB half = At(170, 150);
  EXPECT_GT(half.r, 100);
  EXPECT_LT(half.r, 140);
}

TEST_F(PaintTest, CachedMaskIsReusedUntilUpdate) {
  SetImage(400, 300, kBlack);
  const int32_t idx = AddLayer(100, 100, kRed, 100, 100);
  const int32_t maskIdx = AddLayer(100, 100, kWhite, 100, 100);
  view->GetLayer(maskIdx)->IsMask = true;
  view->GetLayer(maskIdx)->Visible = false;
  view->Update();
  Flush();
  TQVBitmap* cached = view->GetLayer(idx)->CachedLayerMask();
  ASSERT_NE(cached, nullptr);
  // A partial repaint reuses the cache even though the mask changed meanwhile.
  view->GetLayer(maskIdx)->Bitmap->Fill(qvpaint::Opaque(kBlack));
  view->UpdateRect(Rect(0, 0, 400, 300));
  EXPECT_TRUE(Near(At(150, 150), kRed));
  EXPECT_EQ(view->GetLayer(idx)->CachedLayerMask(), cached);
  view->Update();
  EXPECT_EQ(At(150, 150), kBlack);
}

TEST_F(PaintTest, AlphaBlendSoftCropLetsAtMostTheSoftCropValueOutsideLayerZero) {
  SetImage(200, 200, kBlack);
  const int32_t idx = AddLayer(100, 100, kWhite, 150, 50);
  view->SoftCrop = qvsfAlphaBlend;
  view->Update();
  Flush();
  const TRect box = view->GetLayer(idx)->ClientAreaBox;
  // Inside layer 0 the layer is opaque; outside it, at most 60 of 255 over the background.
  EXPECT_TRUE(Near(At(box.Left + 10, box.Top + 10), kWhite));
  const TRGB outside = At(box.Left + 70, box.Top + 10);
  EXPECT_EQ(outside.r, (60 * 255) >> 8);
}

TEST_F(PaintTest, GridAndAddSoftCropChangeOnlyWhatLiesOutsideLayerZero) {
  SetImage(200, 200, kRed);
  view->SetBackground(clBlack);
  view->SoftCrop = qvsfGrid;
  view->Update();
  EXPECT_EQ(At(0, 0), (TRGB{128, 128, 128}));
  EXPECT_EQ(At(1, 0), kBlack);
  EXPECT_EQ(At(200, 150), kRed);
  view->SoftCrop = qvsfAdd;
  view->Update();
  EXPECT_EQ(At(1, 0), (TRGB{60, 60, 60}));
  EXPECT_EQ(At(200, 150), kRed);
}

TEST_F(PaintTest, CroppedLayerHangingOverTheLeftEdgeStartsAtTheImage) {
  SetImage(200, 200, kBlack);
  view->SetBackground(clBlue);
  const int32_t idx = AddLayer(100, 100, kWhite, -40, 50);
  view->Update();
  const int32_t left = view->OffsetX();
  ASSERT_EQ(left, 100);
  EXPECT_EQ(At(left - 10, 100), kWhite) << "uncropped, it hangs over the edge";
  view->GetLayer(idx)->Cropped = true;
  view->Update();
  EXPECT_EQ(At(left - 10, 100), TColor2TRGB(clBlue));
  EXPECT_EQ(At(left, 100), kWhite);
  EXPECT_EQ(At(left + 59, 100), kWhite);
  EXPECT_EQ(At(left + 60, 100), kBlack);
  EXPECT_EQ(view->GetLayer(idx)->ClientAreaBox.Left, left - 40) << "the box keeps the whole layer";
}

TEST_F(PaintTest, RepaintingAFeatheredLayerLeavesItsStoredAlphaAlone) {
  SetImage(400, 300, kBlack);
  const int32_t idx = AddLayer(100, 100, kWhite, 100, 100);
  TQVLayer* layer = view->GetLayer(idx);
  layer->Bitmap->AlphaChannel()->FillRect(0, 0, 9, 99, 0);
  layer->Bitmap->AlphaChannel()->SetFull(false);
  layer->AlphaEdgeFeathering = 8;
  TQVBitmap before(layer->Bitmap->AlphaChannel());
  for (int i = 0; i < 3; ++i) {
    view->Update();
    Flush();
  }
  TQVBitmap* after = layer->Bitmap->AlphaChannel();
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 100; ++x) ASSERT_EQ(after->Pixels_qv8(x, y), before.Pixels_qv8(x, y));
  // The drawn edge is feathered: partly covered pixels just right of the transparent band.
  const TRGB edge = At(112, 150);
  EXPECT_GT(edge.r, 0);
  EXPECT_LT(edge.r, 255);
}

TEST_F(PaintTest, MagnifierShowsAnEnlargedCopyOfWhatLiesUnderIt) {
  // Layer 0: left half black, right half white; a magnifier over the border.
  TQVBitmap* b = view->GetLayer(0)->Bitmap;
  ASSERT_TRUE(b->Allocate(400, 300, qv24RGB));
  b->Fill(qvpaint::Opaque(kBlack));
  b->FillRect(200, 0, 399, 299, static_cast<double>(clWhite));
  view->Update();
  const int32_t idx = AddLayer(80, 80, kRed, 160, 110);
  TQVLayer* magnifier = view->GetLayer(idx);
  magnifier->Magnify.Enabled = true;
  magnifier->Magnify.Rate = 4;
  magnifier->Magnify.Source = qvmBackgroundLayer;
  magnifier->Magnify.Style = qvmEllipse;
  view->Update();
  // The border at x = 200 stays at the magnifier's centre; the corner of the ellipse's box
  // shows layer 0 itself.
  EXPECT_EQ(At(185, 150), kBlack);
  EXPECT_EQ(At(215, 150), kWhite);
  EXPECT_EQ(At(161, 111), kBlack);
  EXPECT_EQ(At(238, 111), kWhite);
}

}  // namespace
