/*
 * Builds a reduced qv24RGB copy by taking every factor-th pixel of every factor-th row, with the
 * alpha channel reduced the same way in the same pass. QVDecimatedCopy checks the format and the
 * alpha channel's size, then allocates the copy and its alpha. It then splits the copy's rows into
 * bands across threads, and each band runs DecimateRows once for colour bytes and once for alpha
 * bytes.
 */
#include "geometry/decimate.h"

#include "geometry/resample.h"
#include "geometry/resample_threads.h"
#include "raster/bitmap.h"

namespace {

// Copies one pixel of kBytes bytes for every factor source pixels, and row y of the copy reads
// source row y * factor, so no averaging takes place.
template <int kBytes>
void DecimateRows(TQVBitmap& source, TQVBitmap& copy, int32_t factor, int32_t first, int32_t end) {
  const int32_t width = copy.Width();
  for (int32_t y = first; y < end; ++y) {
    const auto* from = static_cast<const uint8_t*>(source.Scanline(y * factor));
    auto* to = static_cast<uint8_t*>(copy.Scanline(y));
    for (int32_t x = 0; x < width; ++x, from += kBytes * factor, to += kBytes)
      for (int k = 0; k < kBytes; ++k) to[k] = from[k];
  }
}

}  // namespace

std::unique_ptr<TQVBitmap> QVDecimatedCopy(TQVBitmap& source, int32_t factor) {
  if (factor < 2 || source.PixelFormat() != qv24RGB || source.IsEmpty()) return nullptr;
  TQVBitmap* alpha = source.AlphaChannelOpt();
  if (alpha != nullptr && (alpha->PixelFormat() != qv8g || alpha->Width() != source.Width() ||
                           alpha->Height() != source.Height()))
    return nullptr;
  // Rounded up so the last, partial block still gives a pixel: a width of 10 with factor 4 gives
  // 3, taken from columns 0, 4 and 8.
  const int32_t width = (source.Width() + factor - 1) / factor;
  const int32_t height = (source.Height() + factor - 1) / factor;
  auto copy = std::make_unique<TQVBitmap>();
  copy->SetLocation(qvMemory);
  if (!copy->Allocate(width, height, qv24RGB)) return nullptr;
  if (alpha != nullptr && !copy->AlphaChannel()->Allocate(width, height, qv8g)) return nullptr;
  // The rows of the source are read once, by every core.
  QVShareRowBands(height, QVGetRequiredThreads(source.Width(), height), [&](int32_t first, int32_t end, int32_t) {
    DecimateRows<3>(source, *copy, factor, first, end);
    if (alpha != nullptr) DecimateRows<1>(*alpha, *copy->AlphaChannel(), factor, first, end);
  });
  if (alpha != nullptr) {
    copy->AlphaChannel()->SetIsAlpha(true);
    copy->AlphaChannel()->SetFull(alpha->Full());
  }
  return copy;
}
