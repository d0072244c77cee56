/*
 * Applies a separable Gaussian blur to 8-bit rows in place. QVGaussianKernel builds one side of a
 * symmetric fixed-point kernel. QVGaussianBlurRows runs it along each row into a 16-bit plane,
 * then down each column back into the caller's rows. QVGaussianBlur copies a bitmap's scanlines
 * into one contiguous buffer, blurs that, writes the rows back and only then calls Changed.
 */
#include "raster/gaussian_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/bitmap.h"

std::vector<int32_t> QVGaussianKernel(double radius) {
  // The negated test also rejects NaN. Any rejected radius yields the one-tap identity kernel, so
  // half is 0 and QVGaussianBlurRows returns without touching the rows.
  if (!(radius > 0) || !std::isfinite(radius)) return {65536};
  const double sigma = radius;
  // Example: radius 1.5 gives ceil(4.5) = 5, eleven taps in all. A tiny positive radius still gets
  // at least one tap per side.
  const int32_t half = std::max<int32_t>(1, static_cast<int32_t>(std::ceil(3 * sigma)));
  std::vector<double> w(static_cast<size_t>(half) + 1);
  double total = 0;
  for (int32_t k = 0; k <= half; ++k) {
    w[static_cast<size_t>(k)] = std::exp(-(static_cast<double>(k) * k) / (2 * sigma * sigma));
    // Side taps are counted twice so that dividing by total normalises the whole kernel, not just
    // the stored half.
    total += k == 0 ? w[0] : 2 * w[static_cast<size_t>(k)];
  }
  std::vector<int32_t> fixed(w.size());
  int32_t sum = 0;
  for (size_t k = 0; k < w.size(); ++k) {
    fixed[k] = static_cast<int32_t>(std::lround(w[k] / total * 65536));
    sum += k == 0 ? fixed[k] : 2 * fixed[k];
  }
  // The centre takes the rounding difference, so the weights sum to exactly one.
  fixed[0] += 65536 - sum;
  return fixed;
}

void QVGaussianBlurRows(uint8_t* const* rows, int32_t width, int32_t height, int32_t channels,
                        double radius) {
  if (!rows || width <= 0 || height <= 0 || (channels != 1 && channels != 3)) return;
  const std::vector<int32_t> kernel = QVGaussianKernel(radius);
  const int32_t half = static_cast<int32_t>(kernel.size()) - 1;
  if (half == 0) return;
  // Each sample is one byte, so a row holds width * channels samples; channels are interleaved and
  // blurred separately.
  const int32_t samples = width * channels;
  const size_t rowSize = static_cast<size_t>(samples);

  // Horizontal pass into a 16-bit plane with 8 fractional bits; the row is first copied with
  // its edge pixels repeated so the inner loop needs no bounds checks.
  std::vector<uint16_t> plane(rowSize * static_cast<size_t>(height));
  std::vector<int32_t> padded(static_cast<size_t>(width + 2 * half));
  for (int32_t y = 0; y < height; ++y) {
    uint16_t* out = plane.data() + rowSize * static_cast<size_t>(y);
    for (int32_t c = 0; c < channels; ++c) {
      for (int32_t i = -half; i < width + half; ++i)
        padded[static_cast<size_t>(i + half)] = rows[y][std::clamp(i, 0, width - 1) * channels + c];
      const int32_t* s = padded.data() + half;
      for (int32_t i = 0; i < width; ++i) {
        int64_t acc = static_cast<int64_t>(kernel[0]) * s[i];
        for (int32_t k = 1; k <= half; ++k)
          acc += static_cast<int64_t>(kernel[static_cast<size_t>(k)]) * (s[i - k] + s[i + k]);
        // The weights carry 16 fractional bits; dropping 8 with rounding leaves 8.8 fixed point.
        // At most 255 * 256 = 65280, which fits uint16.
        out[i * channels + c] = static_cast<uint16_t>((acc + 128) >> 8);
      }
    }
  }

  // Vertical pass row by row (rows outside repeat the edge rows), rounded back to bytes.
  std::vector<int64_t> acc(rowSize);
  auto planeRow = [&](int32_t y) {
    // Clamped row indices repeat the top and bottom rows, as the horizontal pass repeats edge
    // pixels.
    return plane.data() + rowSize * static_cast<size_t>(std::clamp(y, 0, height - 1));
  };
  for (int32_t y = 0; y < height; ++y) {
    const uint16_t* centre = planeRow(y);
    for (size_t i = 0; i < rowSize; ++i) acc[i] = static_cast<int64_t>(kernel[0]) * centre[i];
    for (int32_t k = 1; k <= half; ++k) {
      const int64_t w = kernel[static_cast<size_t>(k)];
      const uint16_t* above = planeRow(y - k);
      const uint16_t* below = planeRow(y + k);
      for (size_t i = 0; i < rowSize; ++i) acc[i] += w * (above[i] + below[i]);
    }
    uint8_t* out = rows[y];
    for (size_t i = 0; i < rowSize; ++i)
      out[i] = static_cast<uint8_t>(std::min<int64_t>(255, (acc[i] + (int64_t{1} << 23)) >> 24));
  }
}

bool QVGaussianBlur(TQVBitmap* bitmap, double radius) {
  // Returns false for a null or empty bitmap and leaves it unchanged.
  if (!bitmap || bitmap->IsEmpty()) return false;
  const TQVPixelFormat format = bitmap->PixelFormat();
  if (format != qv8g && format != qv24RGB) return false;
  // Rows of file-backed storage are valid one at a time: blur a contiguous copy.
  const int32_t width = bitmap->Width(), height = bitmap->Height();
  // qv24RGB stores 3 bytes per pixel; this matches the channel count passed at the blur call.
  const size_t rowBytes = static_cast<size_t>(width) * (format == qv8g ? 1 : 3);
  std::vector<uint8_t> pixels(rowBytes * static_cast<size_t>(height));
  std::vector<uint8_t*> rows(static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    rows[static_cast<size_t>(y)] = pixels.data() + rowBytes * static_cast<size_t>(y);
    std::memcpy(rows[static_cast<size_t>(y)], bitmap->Scanline(y), rowBytes);
  }
  QVGaussianBlurRows(rows.data(), width, height, format == qv8g ? 1 : 3, radius);
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(bitmap->Scanline(y), rows[static_cast<size_t>(y)], rowBytes);
  // Called after every row is written back, so anything reacting to the change sees the blurred
  // pixels.
  bitmap->Changed();
  return true;
}
