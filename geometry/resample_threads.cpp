/*
 * Chooses a worker count for an image and runs a range of rows in bands. QVGetRequiredThreads
 * returns 1 below the configured minimum pixel count; otherwise it returns the configured maximum,
 * capped by the core count. RunBands serves both public runners, the shared form running the last
 * band on the caller.
 */
#include "geometry/resample_threads.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "geometry/resample.h"
#include "raster/settings.h"

int32_t QVGetCoresCount() {
  return QVGlobalSettings().CoresCount();
}

int32_t QVGetRequiredThreads(int32_t srcW, int32_t srcH) {
  TQVGlobalSettings& settings = QVGlobalSettings();
  // The product is taken in 64 bits so large images do not overflow.
  if (int64_t{srcW} * srcH < settings.ImageProcThreadsMinSize) return 1;
  return std::max(1, std::min(std::max(1, settings.ImageProcMaxThreads), QVGetCoresCount()));
}

namespace {

void RunBands(int32_t rows, int32_t bands, bool callerTakesLast,
              const std::function<void(int32_t first, int32_t end, int32_t band)>& work) {
  if (rows <= 0) return;
  // No band is left empty; 10 rows in 3 bands gives 3, 3 and 4 rows.
  bands = std::clamp(bands, 1, rows);
  if (bands == 1) {
    work(0, rows, 0);
    return;
  }
  const int32_t perBand = rows / bands;
  std::vector<std::exception_ptr> errors(static_cast<size_t>(bands));
  auto run = [&](int32_t b) {
    const int32_t first = b * perBand;
    const int32_t end = b == bands - 1 ? rows : first + perBand;
    try {
      work(first, end, b);
    } catch (...) {
      // Caught per band so an exception never escapes a thread, which would end the process.
      errors[static_cast<size_t>(b)] = std::current_exception();
    }
  };
  const int32_t started = callerTakesLast ? bands - 1 : bands;
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(started));
  for (int32_t b = 0; b < started; ++b) {
    try {
      threads.emplace_back(run, b);
    } catch (const std::system_error&) {
      // No thread to be had: the band runs here; the started ones are still joined below.
      run(b);
    }
  }
  if (callerTakesLast) run(bands - 1);
  // Joined before anything is rethrown, since the threads refer to errors and work.
  for (std::thread& t : threads) t.join();
  // Only the lowest-numbered failing band's exception reaches the caller.
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace

void QVRunRowBands(int32_t rows, int32_t bands,
                   const std::function<void(int32_t first, int32_t end, int32_t band)>& work) {
  RunBands(rows, bands, false, work);
}

void QVShareRowBands(int32_t rows, int32_t bands,
                     const std::function<void(int32_t first, int32_t end, int32_t band)>& work) {
  RunBands(rows, bands, true, work);
}
