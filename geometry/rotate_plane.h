// Pixel planes the rotation kernels work on: a width, a height, a pixel size and one pointer
// per row (row 0 at the top). Rows may live anywhere (one block, fragments, a platform
// bitmap), so kernels always go through the row table and never assume a common stride.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// Bits per pixel: 1 (qv1g, most significant bit first), or a multiple of 8.
struct TQVPlane {
  uint8_t* const* Rows = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitsPerPixel = 0;

  int32_t BytesPerPixel() const { return BitsPerPixel / 8; }
  bool IsEmpty() const { return Width <= 0 || Height <= 0 || Rows == nullptr; }
};

// Bytes a row of `width` pixels needs (no padding).
inline int64_t QVPlaneRowBytes(int32_t width, int32_t bitsPerPixel) {
  return (static_cast<int64_t>(width) * bitsPerPixel + 7) / 8;
}

// A plane with its own storage: rows of `Stride` bytes in one block, with a few spare bytes
// after the last row so that vector loads may read a little past a row's end.
class TQVPlaneBuffer {
 public:
  static constexpr int64_t kTailBytes = 64;

  TQVPlaneBuffer() = default;
  TQVPlaneBuffer(const TQVPlaneBuffer&) = delete;
  TQVPlaneBuffer& operator=(const TQVPlaneBuffer&) = delete;
  TQVPlaneBuffer(TQVPlaneBuffer&&) = default;
  TQVPlaneBuffer& operator=(TQVPlaneBuffer&&) = default;

  // False (and an empty buffer) when the memory cannot be had or the size is not positive.
  // Large buffers are asked for in huge pages where the system offers them, as large bitmaps
  // are: a 140 MB canvas then costs a few hundred page faults instead of tens of thousands,
  // and reads along slanted lines do not run out of address translations.
  bool Allocate(int32_t width, int32_t height, int32_t bitsPerPixel);

  void Free() {
    fData.reset();
    std::vector<uint8_t*>().swap(fRows);
    fWidth = fHeight = fBitsPerPixel = 0;
    fStride = 0;
  }

  TQVPlane Plane() const { return TQVPlane{fRows.data(), fWidth, fHeight, fBitsPerPixel}; }
  uint8_t* Row(int32_t y) const { return fRows[y]; }
  uint8_t* Data() { return fData.get(); }
  int64_t Stride() const { return fStride; }
  int32_t Width() const { return fWidth; }
  int32_t Height() const { return fHeight; }
  int32_t BitsPerPixel() const { return fBitsPerPixel; }
  bool IsEmpty() const { return fWidth <= 0 || fHeight <= 0; }

 private:
  static constexpr int64_t kHugePage = int64_t{2} << 20;
  struct TFree {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, TFree> fData;
  std::vector<uint8_t*> fRows;
  int32_t fWidth = 0, fHeight = 0, fBitsPerPixel = 0;
  int64_t fStride = 0;
};
