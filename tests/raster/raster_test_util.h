// Helpers of the raster tests: images whose bytes encode their coordinates, and a guard
// that restores the process-wide settings a test changes.
#pragma once

#include <cstdint>

#include "raster/bitmap.h"
#include "raster/settings.h"
#include "raster/storage.h"

namespace rastertest {

inline uint8_t Code(int32_t x, int32_t y) { return static_cast<uint8_t>(x * 7 + y * 31 + 1); }

// Every byte of every row (padding excluded) gets Code(byte, row).
inline void PaintCoordinates(TQVBitmap& b) {
  const int64_t bytes = QVBitmapRowLen(b.Width(), b.BitCount(), 8);
  for (int32_t y = 0; y < b.Height(); ++y) {
    auto* row = static_cast<uint8_t*>(b.Scanline(y));
    for (int64_t i = 0; i < bytes; ++i) row[i] = Code(static_cast<int32_t>(i), y);
  }
}

inline bool HasCoordinates(TQVBitmap& b) {
  const int64_t bytes = QVBitmapRowLen(b.Width(), b.BitCount(), 8);
  for (int32_t y = 0; y < b.Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(b.Scanline(y));
    for (int64_t i = 0; i < bytes; ++i)
      if (row[i] != Code(static_cast<int32_t>(i), y)) return false;
  }
  return true;
}

// Restores the global settings and storage knobs when the test ends.
class SettingsGuard {
 public:
  SettingsGuard() : saved_(QVGlobalSettings()) {}
  ~SettingsGuard() {
    QVGlobalSettings() = saved_;
    QVSetOneBlockLimit(-1);
  }

 private:
  TQVGlobalSettings saved_;
};

}  // namespace rastertest
