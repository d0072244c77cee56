// Worker threads and progress for the rotation kernels. The kernels write disjoint
// destination rows (or columns) from shared read-only inputs, so the result does not depend
// on the number of threads.
#pragma once

#include <cstdint>
#include <functional>

#include "base/qvtypes.h"

// Threads for an operation over `pixels` destination pixels: 1 below the global
// ImageProcThreadsMinSize, else min(ImageProcMaxThreads, cores), never below 1.
int32_t QVRotateThreadCount(int64_t pixels);

// Runs band(begin, end, first) over [0, count) split into `threads` consecutive bands; the
// calling thread runs the first band (first = true) and joins the others before returning.
void QVParallelBands(int32_t count, int32_t threads,
                     const std::function<void(int32_t begin, int32_t end, bool first)>& band);

// Reports whole percentages of `total` steps, only when the value changes.
class TQVProgressCounter {
 public:
  TQVProgressCounter(TProgressEvent onProgress, TObject* sender, int64_t total)
      : fOnProgress(std::move(onProgress)), fSender(sender), fTotal(total > 0 ? total : 1) {}

  void Report(int64_t done) {
    if (!fOnProgress) return;
    const int32_t percent = static_cast<int32_t>(Clamp<int64_t>(done * 100 / fTotal, 0, 100));
    if (percent == fLast) return;
    fLast = percent;
    fOnProgress(fSender, percent);
  }
  bool Active() const { return static_cast<bool>(fOnProgress); }

 private:
  TProgressEvent fOnProgress;
  TObject* fSender;
  int64_t fTotal;
  int32_t fLast = -1;
};
