// A window with a three-layer composition, to look at the painting: a photo-like layer 0, a
// half-transparent layer and a turned layer with its box, grips and rotation centre.
// scripts/paint_screenshot.sh runs it on a virtual screen and saves what it shows.
#include <cmath>

#include "platform/application.h"
#include "platform/forms.h"
#include "view/quorvex_vect.h"

namespace {

// Smooth colour ramps with a soft circular highlight, like a photograph's tones.
void FillPhotoLike(TQVBitmap* b) {
  const int32_t w = b->Width(), h = b->Height();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const double d = std::hypot(x - w * 0.35, y - h * 0.4) / w;
      const double light = std::max(0.0, 1.0 - 2.2 * d);
      b->SetPixels(x, y, TRGB{static_cast<uint8_t>(90 + 120 * y / h), static_cast<uint8_t>(60 + 100 * light + 40 * x / w),
                              static_cast<uint8_t>(40 + 180 * light)});
    }
}

}  // namespace

// The demo window: the view fills it.
class TDemoForm : public TForm {
 public:
  TDemoForm() {
    SetBounds(0, 0, 1000, 700);
    auto* view = new TQuorvexVect(this);
    view->BeginLoading();
    view->SetBounds(0, 0, 1000, 700);
    view->Loaded();
    view->BackgroundStyle = qvbsCropShadow;
    view->SetBackground(0x00707070);

    TQVBitmap* photo = view->GetLayer(0)->Bitmap;
    photo->Allocate(900, 600, qv24RGB);
    FillPhotoLike(photo);

    const int32_t glass = view->LayersAdd(360, 240, qv24RGB, 80, 60);
    view->GetLayer(glass)->Bitmap->Fill(TRGBA{40, 200, 255, 255});
    view->GetLayer(glass)->Transparency = 120;

    const int32_t turned = view->LayersAdd(300, 200, qv24RGB, 480, 300);
    TQVBitmap* card = view->GetLayer(turned)->Bitmap;
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 300; ++x)
        card->SetPixels(x, y, ((x / 25) + (y / 25)) % 2 ? TRGB{240, 240, 240} : TRGB{200, 60, 30});
    TQVLayer* layer = view->GetLayer(turned);
    layer->SetRotate(30);
    layer->SetSelectedFlag(true);
    layer->Locked = false;
    view->SetMouseInteract({miRotateLayers, miResizeLayers});
    view->SetLayersCurrentEx(turned, false, false);
    view->Fit(false);
  }
};

int main() {
  Application->Initialize();
  TDemoForm* form = nullptr;
  Application->CreateForm(form);
  Application->Run();
  return 0;
}
