// A view in a shown form of its own, set up as a form description sets it up: w x h logical
// pixels at (left, top) of the form, with a border and scroll bars as the main window has them
// unless `bare`, layers kept in ordinary storage (as after "Open Image").
#pragma once

#include <memory>

#include "platform/application.h"
#include "platform/forms.h"
#include "view/quorvex_vect.h"

namespace qvtest {

template <class TView = TQuorvexVect>
class TViewWindowOf {
 public:
  TViewWindowOf(int32_t w, int32_t h, bool bare = false, int32_t left = 0, int32_t top = 0)
      : form_(std::make_unique<TForm>()) {
    form_->SetBounds(0, 0, left + w, top + h);
    view_ = new TView(form_.get());
    view_->BeginLoading();
    view_->SetBounds(left, top, w, h);
    if (bare) {
      view_->SetBorderStyle(bsNone);
      view_->SetScrollBars(ssNone);
    }
    view_->Loaded();
    view_->SetLegacyBitmap(false);
    form_->Show();
    Application->ProcessMessages();
  }
  TView* View() { return view_; }
  TForm* Form() { return form_.get(); }
  // Composes and paints everything pending.
  void Paint() {
    view_->Update();
    view_->Repaint();
    Application->ProcessMessages();
  }

 private:
  std::unique_ptr<TForm> form_;
  TView* view_;  // owned by the form
};

using TViewWindow = TViewWindowOf<>;

}  // namespace qvtest
