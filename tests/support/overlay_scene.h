// A small window whose view shows everything the view draws itself: a chessboard background
// around a patterned image at a zoom below 100 %, a half-transparent layer turned by 30
// degrees, a plain layer, and the boxes, resize grips, rotation centres and dimmed outside
// that the mouse modes add. Shared by the tests that compare what reaches the screen.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

#include "platform/application.h"
#include "platform/forms.h"
#include "platform/qt_handle.h"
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
  explicit TOverlayScene(TQVMouseInteract mode) : form_(std::make_unique<TForm>()) {
    form_->SetBounds(0, 0, 260, 200);
    view_ = new TQuorvexVect(form_.get());
    view_->BeginLoading();
    view_->SetBounds(10, 5, 240, 190);
    view_->Loaded();
    view_->SetLegacyBitmap(false);
    view_->BackgroundStyle = qvbsChessboard;
    view_->ChessboardSize = 8;
    form_->Show();
    Application->ProcessMessages();

    TQVBitmap* image = view_->QVBitmap();
    image->Allocate(300, 200, qv24RGB);
    FillScenePattern(*image, 0);
    auto* turned = new TQVBitmap(80, 60, qv24RGB);
    FillScenePattern(*turned, 1);
    TQVBitmap* alpha = turned->AlphaChannel();
    for (int32_t y = 0; y < alpha->Height(); ++y) {
      auto* row = static_cast<uint8_t*>(alpha->Scanline(y));
      for (int32_t x = 0; x < alpha->Width(); ++x) row[x] = static_cast<uint8_t>(96 + x * 2);
    }
    const int32_t a = view_->LayersAdd(turned, false);
    view_->GetLayer(a)->SetPosX(40);
    view_->GetLayer(a)->SetPosY(30);
    view_->GetLayer(a)->SetRotate(30);
    auto* plain = new TQVBitmap(50, 50, qv24RGB);
    FillScenePattern(*plain, 2);
    const int32_t b = view_->LayersAdd(plain, false);
    view_->GetLayer(b)->SetPosX(180);
    view_->GetLayer(b)->SetPosY(100);
    view_->GetLayer(b)->DrawOuter = true;
    view_->GetLayer(a)->SetSelectedFlag(true);
    view_->GetLayer(b)->SetSelectedFlag(true);
    view_->SetLayersCurrentEx(b, false, false);
    // The bake that entering rotation mode does would change the layers: it is off here.
    view_->AutoFixRotationBorders = false;
    view_->SetMouseInteract(mode);
    view_->SetZoom(75);
    Paint();
  }

  TQuorvexVect* View() { return view_; }
  TForm* Form() { return form_.get(); }

  // Every pending paint, then the client area as it reached the window.
  QImage Shot() {
    Paint();
    return TControlHandle::Of(view_)->Container()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  void Paint() {
    view_->Update();
    view_->Repaint();
    Application->ProcessMessages();
  }

 private:
  std::unique_ptr<TForm> form_;
  TQuorvexVect* view_;  // owned by the form
};

}  // namespace qvtest
