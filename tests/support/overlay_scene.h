// A small window whose view shows everything the view draws itself: a chessboard background
// around a patterned image at a zoom below 100 %, a half-transparent layer turned by 30
// degrees, a plain layer, and the boxes, resize grips, rotation centres and dimmed outside
// that the mouse modes add. Shared by the tests that compare what reaches the screen.
#pragma once

#include <QImage>
#include <QWidget>

#include "platform/qt_handle.h"
#include "tests/support/view_window.h"
#include "view/quorvex_vect.h"

namespace qvtest {

// Colour of pixel (x, y) of pattern `seed`: gradients with a fine grid, so that a pixel out
// of place changes the picture.
inline TRGB ScenePixel(int32_t x, int32_t y, int seed) {
  const bool grid = (x % 7 == 0) || (y % 5 == 0);
  return TRGB{static_cast<uint8_t>(grid ? 20 : (x * 3 + seed * 40) & 255),
              static_cast<uint8_t>((y * 5 + seed * 90) & 255),
              static_cast<uint8_t>(grid ? 230 : (x + y + seed * 70) & 255)};
}

inline void FillScenePattern(TQVBitmap& b, int seed) {
  for (int32_t y = 0; y < b.Height(); ++y) {
    auto* row = static_cast<TRGB*>(b.Scanline(y));
    for (int32_t x = 0; x < b.Width(); ++x) row[x] = ScenePixel(x, y, seed);
  }
}

class TOverlayScene {
 public:
  // The view at (10, 5) of the form, 240 x 190, with the mouse mode that decides which
  // overlays are drawn; layer 2 is current.
  explicit TOverlayScene(TQVMouseInteract mode) : window_(240, 190, false, 10, 5) {
    TQuorvexVect* view = window_.View();
    view->BackgroundStyle = qvbsChessboard;
    view->ChessboardSize = 8;

    TQVBitmap* image = view->QVBitmap();
    image->Allocate(300, 200, qv24RGB);
    FillScenePattern(*image, 0);
    auto* turned = new TQVBitmap(80, 60, qv24RGB);
    FillScenePattern(*turned, 1);
    TQVBitmap* alpha = turned->AlphaChannel();
    for (int32_t y = 0; y < alpha->Height(); ++y) {
      auto* row = static_cast<uint8_t*>(alpha->Scanline(y));
      for (int32_t x = 0; x < alpha->Width(); ++x) row[x] = static_cast<uint8_t>(96 + x * 2);
    }
    const int32_t a = view->LayersAdd(turned, false);
    view->GetLayer(a)->SetPosX(40);
    view->GetLayer(a)->SetPosY(30);
    view->GetLayer(a)->SetRotate(30);
    auto* plain = new TQVBitmap(50, 50, qv24RGB);
    FillScenePattern(*plain, 2);
    const int32_t b = view->LayersAdd(plain, false);
    view->GetLayer(b)->SetPosX(180);
    view->GetLayer(b)->SetPosY(100);
    view->GetLayer(b)->DrawOuter = true;
    view->GetLayer(a)->SetSelectedFlag(true);
    view->GetLayer(b)->SetSelectedFlag(true);
    view->SetLayersCurrentEx(b, false, false);
    // The bake that entering rotation mode does would change the layers: it is off here.
    view->AutoFixRotationBorders = false;
    view->SetMouseInteract(mode);
    view->SetZoom(75);
    window_.Paint();
  }

  TQuorvexVect* View() { return window_.View(); }
  TForm* Form() { return window_.Form(); }

  // Every pending paint, then the client area as it reached the window.
  QImage Shot() {
    window_.Paint();
    return TControlHandle::Of(View())->Container()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

 private:
  TViewWindow window_;
};

}  // namespace qvtest
