// The progress context handed to every reader: where to report progress, and the abort
// flag that a reader sets on failure and polls to stop early.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "base/qvtypes.h"

struct TProgressRec {
  // Progress handler; normally the component's internal handler, which forwards to
  // OnProgress.
  TProgressEvent fOnProgress;
  TObject* Sender = nullptr;
  // Counters and factors for the reader's own use (per1 is typically 100 / rows).
  int32_t val = 0, tot = 0;
  double per1 = 0, per2 = 0;
  // The component's abort flag; readers set it on failure and stop once it is set.
  std::atomic<bool>* Aborting = nullptr;
  // Where a reader leaves the reason of its failure (the component's last error text).
  std::string* ErrorText = nullptr;
  // Set from another thread when the read's result is no longer wanted: readers stop as
  // they do when aborting (what they leave behind then means nothing).
  const std::atomic<bool>* Cancelled = nullptr;

  bool IsAborting() const {
    return (Aborting != nullptr && Aborting->load(std::memory_order_relaxed)) ||
           (Cancelled != nullptr && Cancelled->load(std::memory_order_relaxed));
  }
  // Marks the read as failed and records why ("header claims 12287 MB from a 54-byte file").
  void Fail(const std::string& why) {
    if (Aborting != nullptr) Aborting->store(true);
    if (ErrorText != nullptr && ErrorText->empty()) *ErrorText = why;
  }
  // Calls the handler with percentage when it is assigned and differs from the last value
  // reported through this record; returns false when reading must stop.
  bool Report(int32_t percentage) {
    if (fOnProgress && percentage != lastReported_) {
      lastReported_ = percentage;
      fOnProgress(Sender, percentage);
    }
    return !IsAborting();
  }

 private:
  int32_t lastReported_ = -1;
};

// A context of one's own for calling a reader directly (tests, tools, fuzzers).
struct TQVStandaloneProgress {
  std::atomic<bool> aborting{false};
  std::string error;
  TProgressRec rec;
  TQVStandaloneProgress() {
    rec.Aborting = &aborting;
    rec.ErrorText = &error;
  }
  TQVStandaloneProgress(const TQVStandaloneProgress&) = delete;
  TQVStandaloneProgress& operator=(const TQVStandaloneProgress&) = delete;
};
