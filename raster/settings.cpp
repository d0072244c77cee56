/*
 * Holds the one process-wide settings object and a core count that is asked once and cached.
 */
#include "raster/settings.h"

#include <thread>

TQVGlobalSettings& QVGlobalSettings() {
  static TQVGlobalSettings settings;
  return settings;
}

int32_t TQVGlobalSettings::CoresCount() {
  // Below 1 means not yet filled; a processor that reports 0 cores counts as one.
  if (DefaultCoresCount < 1) {
    const unsigned n = std::thread::hardware_concurrency();
    DefaultCoresCount = n == 0 ? 1 : static_cast<int32_t>(n);
  }
  return DefaultCoresCount;
}
