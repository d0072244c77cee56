// The window's view in a shown form of its own, set up as the main window sets it up.
#pragma once

#include "platform/forms.h"
#include "view/quorvex_vect.h"

namespace qvtest {

// The view with its mouse handlers reachable, as the windowing layer calls them.
class TMouseView : public TQuorvexVect {
 public:
  using TQuorvexVect::MouseDown;
  using TQuorvexVect::MouseMove;
  using TQuorvexVect::MouseUp;
  using TQuorvexVect::TQuorvexVect;
};

template <class TView>
struct TShownViewOf {
  // legacyBitmap: layers kept as platform bitmaps (as the main window starts), or in
  // ordinary storage (as after "Open Image" has read an image).
  TShownViewOf(int32_t width, int32_t height, bool legacyBitmap) : view(new TView(&form)) {
    form.SetBounds(0, 0, width, height);
    view->BeginLoading();
    view->SetBounds(0, 0, width, height);
    view->Loaded();
    view->SetLegacyBitmap(legacyBitmap);
    form.Show();
  }
  TForm form;
  TView* view;  // owned by the form
};

using TShownView = TShownViewOf<TQuorvexVect>;

}  // namespace qvtest
