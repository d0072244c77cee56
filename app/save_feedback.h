// What the user sees while layers are saved: the hourglass for the whole save and, for a
// large stack, a small window over the main one with the share written so far. It listens
// to the stack's save progress while it lives; everything is taken down when it goes, also
// when the save fails.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/qvtypes.h"

class TForm;
class TProgressBar;
class TQVLayerStack;

class TSaveFeedback {
 public:
  // `name` is what is being saved, as the user knows it; `showProgress` asks for the window.
  // `onProgress` hears each step after the screen shows it.
  TSaveFeedback(TForm* owner, TQVLayerStack& layers, const std::string& name, bool showProgress,
                TProgressEvent onProgress);
  ~TSaveFeedback();
  TSaveFeedback(const TSaveFeedback&) = delete;
  TSaveFeedback& operator=(const TSaveFeedback&) = delete;

  // Lets the windowing system put up the cursor and the window before the save holds the
  // message loop. Events other than the user's input are handled meanwhile.
  void Present();
  // Shows the percent at once: the save holds the message loop, so nothing else would.
  void Progress(int32_t percent);
  // The progress window and its bar while shown; null for a save without them.
  TForm* ProgressWindow() const { return window_.get(); }
  TProgressBar* ProgressBar() const { return bar_; }

 private:
  TQVLayerStack& layers_;
  std::unique_ptr<TForm> window_;
  TProgressBar* bar_ = nullptr;
};
