// Covered spans of a destination row. The rotation tables are rounded affine functions of
// the column, hence monotone, so the columns whose source lies inside the image form one
// interval that binary searches find; the inner loops then run without bounds checks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

struct TQVSpan {
  int32_t Begin = 0;
  int32_t End = 0;
  bool IsEmpty() const { return End <= Begin; }
};

// Indices [Begin, End) of the monotone table t[0..n) with lo <= t[i] < hi.
template <class T>
TQVSpan QVMonotoneSpan(const T* t, int32_t n, bool increasing, int64_t lo, int64_t hi) {
  const T* end = t + n;
  const T* b;
  const T* e;
  if (increasing) {
    b = std::partition_point(t, end, [lo](T v) { return v < lo; });
    e = std::partition_point(b, end, [hi](T v) { return v < hi; });
  } else {
    b = std::partition_point(t, end, [hi](T v) { return v >= hi; });
    e = std::partition_point(b, end, [lo](T v) { return v >= lo; });
  }
  return TQVSpan{static_cast<int32_t>(b - t), static_cast<int32_t>(e - t)};
}

inline TQVSpan QVIntersect(TQVSpan a, TQVSpan b) {
  TQVSpan r{std::max(a.Begin, b.Begin), std::min(a.End, b.End)};
  if (r.End < r.Begin) r.End = r.Begin;
  return r;
}

namespace qv_span_detail {
// Whole pixels in blocks of about 64 bytes, copied from one block of the pattern.
template <int B>
inline void FillPattern(uint8_t* out, int64_t bytes, const uint8_t* pixel) {
  constexpr int32_t kBlock = (64 / B) * B;
  uint8_t block[kBlock];
  for (int32_t i = 0; i < kBlock; ++i) block[i] = pixel[i % B];
  int64_t i = 0;
  for (; i + kBlock <= bytes; i += kBlock) std::memcpy(out + i, block, kBlock);
  std::memcpy(out + i, block, static_cast<size_t>(bytes - i));
}
}  // namespace qv_span_detail

// Fills `count` pixels of `bytesPerPixel` bytes with one pixel's pattern.
inline void QVFillPixels(uint8_t* out, int64_t count, const uint8_t* pixel, int32_t bytesPerPixel) {
  if (count <= 0) return;
  const int64_t bytes = count * bytesPerPixel;
  bool uniform = true;
  for (int32_t k = 1; k < bytesPerPixel; ++k) uniform = uniform && pixel[k] == pixel[0];
  if (uniform) {
    std::memset(out, pixel[0], static_cast<size_t>(bytes));
    return;
  }
  switch (bytesPerPixel) {
    case 2: return qv_span_detail::FillPattern<2>(out, bytes, pixel);
    case 3: return qv_span_detail::FillPattern<3>(out, bytes, pixel);
    case 4: return qv_span_detail::FillPattern<4>(out, bytes, pixel);
    default:
      for (int64_t i = 0; i < count; ++i)
        for (int32_t k = 0; k < bytesPerPixel; ++k) *out++ = pixel[k];
  }
}
