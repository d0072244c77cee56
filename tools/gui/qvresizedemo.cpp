// A window caught in the middle of resizing a layer, to look at: a photo-like layer 0 and a
// selected layer whose bottom-right grip is being dragged, with its box, its eight grips and
// the size hint. scripts/resize_screenshot.sh runs it on a virtual screen and saves what it
// shows.
#include <algorithm>
#include <cmath>

#include "platform/application.h"
#include "platform/forms.h"
#include "view/quorvex_vect.h"

namespace {

// Smooth colour ramps with a soft highlight, like a photograph's tones.
void FillPhotoLike(TQVBitmap* b) {
  const int32_t w = b->Width(), h = b->Height();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const double light = std::max(0.0, 1.0 - 2.2 * std::hypot(x - w * 0.35, y - h * 0.4) / w);
      b->SetPixels(x, y,
                   TRGB{static_cast<uint8_t>(90 + 120 * y / h),
                        static_cast<uint8_t>(60 + 100 * light + 40 * x / w),
                        static_cast<uint8_t>(40 + 180 * light)});
    }
}

// The view with its mouse handlers reachable, to drive the drag as the mouse would.
class TDemoView : public TQuorvexVect {
 public:
  using TQuorvexVect::MouseDown;
  using TQuorvexVect::MouseMove;
  using TQuorvexVect::TQuorvexVect;
};

}  // namespace

class TDemoForm : public TForm {
 public:
  TDemoForm() {
    SetBounds(0, 0, 1000, 700);
    view = new TDemoView(this);
    view->BeginLoading();
    view->SetBounds(0, 0, 1000, 700);
    view->Loaded();
    view->SetBackground(0x00707070);
    TQVBitmap* photo = view->GetLayer(0)->Bitmap;
    photo->Allocate(900, 600, qv24RGB);
    FillPhotoLike(photo);
    const int32_t card = view->LayersAdd(300, 200, qv24RGB, 250, 180);
    TQVBitmap* b = view->GetLayer(card)->Bitmap;
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 300; ++x)
        b->SetPixels(x, y, ((x / 25) + (y / 25)) % 2 ? TRGB{240, 240, 240} : TRGB{200, 60, 30});
    view->SetMouseInteract({miMoveLayers, miResizeLayers});
    view->SetLayersCurrentEx(card, false, true);
    view->Fit(false);
  }

  // Presses the bottom-right grip of the card as last painted and drags it out.
  void StartResizing() {
    TQVGripCoords grips;
    view->CalcLayerGripCoords(1, grips);
    const TRect& g = grips[qvBottomRight - 1];
    const int32_t x = (g.Left + g.Right) / 2, y = (g.Top + g.Bottom) / 2;
    view->MouseDown(mbLeft, {ssLeft}, x, y);
    for (int32_t step = 1; step <= 12; ++step)
      view->MouseMove({ssLeft}, x + 10 * step, y + 6 * step);
  }

  TDemoView* view = nullptr;
};

int main() {
  Application->Initialize();
  TDemoForm* form = nullptr;
  Application->CreateForm(form);
  form->Show();
  Application->ProcessMessages();
  form->view->Repaint();
  Application->ProcessMessages();
  form->StartResizing();
  Application->Run();
  return 0;
}
