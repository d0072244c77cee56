// The picture a view shows while a file loads: fitted to the client area over the
// background, in place of the layers, which stay exactly as they are and come back after.
#include <gtest/gtest.h>

#include "tests/view/paint_fixture.h"

namespace qvpaint {
namespace {

TEST_F(PaintTest, ALoadingPictureIsShownFittedInPlaceOfTheLayersWhichComeBackUnchanged) {
  SetImage(40, 30, TRGB{0, 0, 200});
  const int32_t layer = AddLayer(10, 10, TRGB{0, 200, 0}, 5, 5);
  view->Fit(true);
  const TRGB layerColour = At(view->XBmp2Scr(10), view->YBmp2Scr(10));
  ASSERT_TRUE(Near(layerColour, TRGB{0, 200, 0}));

  // A wide picture (4:1) in a 400 x 300 view: 400 x 100, centred.
  TQVBitmap picture(80, 20, qv24RGB);
  picture.Fill(Opaque(TRGB{200, 0, 0}));
  view->ShowLoadingPicture(&picture);
  const TRect place = view->LoadingPictureRect();
  EXPECT_EQ(place.Width(), 400);
  EXPECT_EQ(place.Height(), 100);
  EXPECT_EQ(place.Top, 100);
  EXPECT_TRUE(Near(At(200, 150), TRGB{200, 0, 0}));
  EXPECT_TRUE(Near(At(2, 102), TRGB{200, 0, 0}));
  // Above and below it the background, not the layers.
  EXPECT_TRUE(Near(At(200, 50), TRGB{0, 0, 0}));
  EXPECT_TRUE(Near(At(200, 250), TRGB{0, 0, 0}));
  EXPECT_EQ(view->LayersCount(), 2);
  EXPECT_EQ(view->GetLayer(layer)->PosX(), 5);

  view->ClearLoadingPicture();
  EXPECT_EQ(view->LoadingPicture(), nullptr);
  EXPECT_TRUE(Near(At(view->XBmp2Scr(10), view->YBmp2Scr(10)), layerColour));
}

}  // namespace
}  // namespace qvpaint
