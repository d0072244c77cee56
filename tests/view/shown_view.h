// The window's view in a shown form of its own, set up as the main window sets it up.
#pragma once

#include "platform/forms.h"
#include "view/quorvex_vect.h"

namespace qvtest {

struct TShownView {
  // legacyBitmap: layers kept as platform bitmaps (as the main window starts), or in
  // ordinary storage (as after "Open Image" has read an image).
  TShownView(int32_t width, int32_t height, bool legacyBitmap) : view(new TQuorvexVect(&form)) {
    form.SetBounds(0, 0, width, height);
    view->BeginLoading();
    view->SetBounds(0, 0, width, height);
    view->Loaded();
    view->SetLegacyBitmap(legacyBitmap);
    form.Show();
  }
  TForm form;
  TQuorvexVect* view;  // owned by the form
};

}  // namespace qvtest
