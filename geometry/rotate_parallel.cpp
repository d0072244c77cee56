/*
 * Chooses the thread count for a rotation from the global settings and splits a row range into
 * consecutive bands run on std::thread workers. The first band always runs on the calling thread.
 */
#include "geometry/rotate_parallel.h"

#include <system_error>
#include <thread>
#include <vector>

#include "raster/settings.h"

int32_t QVRotateThreadCount(int64_t pixels) {
  TQVGlobalSettings& settings = QVGlobalSettings();
  if (pixels < settings.ImageProcThreadsMinSize) return 1;
  const int32_t maxThreads = settings.ImageProcMaxThreads < 1 ? 1 : settings.ImageProcMaxThreads;
  const int32_t cores = settings.CoresCount();
  // Capped by the core count as well: with maxThreads 8 and 4 cores the result is 4, and a
  // reported core count of 0 gives 1.
  return maxThreads < cores ? maxThreads : (cores < 1 ? 1 : cores);
}

void QVParallelBands(int32_t count, int32_t threads,
                     const std::function<void(int32_t begin, int32_t end, bool first)>& band) {
  if (count <= 0) return;
  if (threads > count) threads = count;
  if (threads <= 1) {
    band(0, count, true);
    return;
  }
  // Every band but the last gets count / threads rows, and the last gets the remainder: count 10
  // with 3 threads gives [0,3), [3,6) and [6,10).
  const int32_t size = count / threads;
  std::vector<std::thread> workers;
  workers.reserve(static_cast<size_t>(threads - 1));
  int32_t begin = size;
  for (int32_t i = 1; i < threads; ++i) {
    const int32_t end = i == threads - 1 ? count : begin + size;
    try {
      workers.emplace_back(band, begin, end, false);
    } catch (const std::system_error&) {
      // No thread to be had: this band runs here after the first one.
      band(0, size, true);
      // When a thread cannot be started, [begin, count) runs here, covering the band that failed
      // and every later one; workers already started are joined before returning.
      band(begin, count, false);
      for (std::thread& t : workers) t.join();
      return;
    }
    begin = end;
  }
  band(0, size, true);
  for (std::thread& t : workers) t.join();
}
