#include "app/save_feedback.h"

#include <chrono>
#include <thread>

#include "platform/application.h"
#include "platform/forms.h"
#include "platform/std_controls.h"
#include "view/core/layer_stack.h"

namespace {

constexpr int32_t kWindowWidth = 320, kWindowHeight = 72, kMargin = 12;

// Lets the windowing system put up what was just shown (the cursor, the window) before the
// save holds the loop; the user's input waits. A window manager takes a moment to map a new
// window, so this waits a little for it, never long.
void LetTheScreenCatchUp(TForm* window) {
  Application->ProcessMessagesWithoutInput();
  for (int round = 0; window != nullptr && !window->Exposed() && round < 20; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Application->ProcessMessagesWithoutInput();
  }
}

}  // namespace

TSaveFeedback::TSaveFeedback(TForm* owner, TQVLayerStack& layers, const std::string& name,
                             bool showProgress, TProgressEvent onProgress)
    : layers_(layers) {
  SetScreenCursor(crHourGlass);
  if (showProgress) {
    window_ = std::make_unique<TForm>();
    window_->SetCaption("Saving Layers");
    window_->ToolWindow = true;
    window_->PopupParent = owner;
    if (owner != nullptr) window_->SetFont(owner->Font);
    // Centred over the main window.
    const TRect over = owner != nullptr ? owner->BoundsRect() : Rect(0, 0, kWindowWidth, kWindowHeight);
    window_->SetBounds(over.Left + (over.Width() - kWindowWidth) / 2,
                       over.Top + (over.Height() - kWindowHeight) / 2, kWindowWidth, kWindowHeight);
    auto* label = new TLabel(window_.get());
    label->SetBounds(kMargin, kMargin, kWindowWidth - 2 * kMargin, 13);
    label->SetCaption("Saving " + name + "\xE2\x80\xA6");
    bar_ = new TProgressBar(window_.get());
    bar_->SetBounds(kMargin, kMargin + 24, kWindowWidth - 2 * kMargin, 17);
    bar_->SetRange(0, 100);
    window_->Show();
  }
  layers_.OnSaveProgress = [this, onProgress = std::move(onProgress)](TObject* sender,
                                                                     int32_t percent) {
    Progress(percent);
    if (onProgress) onProgress(sender, percent);
  };
}

TSaveFeedback::~TSaveFeedback() {
  layers_.OnSaveProgress = nullptr;
  window_.reset();
  SetScreenCursor(crDefault);
}

void TSaveFeedback::Present() {
  LetTheScreenCatchUp(window_.get());
}

void TSaveFeedback::Progress(int32_t percent) {
  if (bar_ != nullptr) bar_->SetPosition(percent);
}
