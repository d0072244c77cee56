// Rows of an image as the resampling kernels see them: either a table of row addresses that
// stay put (memory and platform bitmaps; worker threads may share them), or a fetch function
// whose result is valid only until its next call (file-backed bitmaps; one thread only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TQVRowsRef {
  uint8_t* const* table = nullptr;
  uint8_t* (*fetch)(void* context, int32_t row) = nullptr;
  void* context = nullptr;
  int32_t width = 0, height = 0;

  uint8_t* Row(int32_t y) const { return table != nullptr ? table[y] : fetch(context, y); }
  bool Stable() const { return table != nullptr; }
};

// Rows of a plain top-down buffer with a stride; the table is owned by the caller.
inline TQVRowsRef QVRowsOfBuffer(uint8_t* base, int64_t stride, int32_t width, int32_t height,
                                 std::vector<uint8_t*>& table) {
  table.resize(static_cast<size_t>(height > 0 ? height : 0));
  for (int32_t y = 0; y < height; ++y) table[static_cast<size_t>(y)] = base + y * stride;
  TQVRowsRef ref;
  ref.table = table.data();
  ref.width = width;
  ref.height = height;
  return ref;
}
