/*
 * Shared final stage for icon and cursor images. DecodeIconImage checks the size against the bytes
 * left and allocates the bitmap, copying the colour table when the format is paletted. It also
 * prepares an opaque mask when alpha is wanted, then passes everything to ReadIconPixels.
 * ReadIconColorTable turns stored four-byte colour entries into TRGB values.
 */
#include "io/ico/icon_image.h"

#include <algorithm>
#include <string>
#include <vector>

#include "io/reader_guard.h"
#include "raster/stream.h"

namespace {

// Bits per output pixel used by the size guard: qv1g 1, qv8p 8, any other format 24.
int32_t FormatBits(TQVPixelFormat format) {
  switch (format) {
    case qv1g:
      return 1;
    case qv8p:
      return 8;
    default:
      return 24;
  }
}

}  // namespace

bool DecodeIconImage(TStream& stream, TQVBitmap& bitmap, TQVPixelFormat format,
                     const TIconPixelJob& job, bool ignoreAlpha,
                     std::unique_ptr<TQVMask>& alphaChannel, TProgressRec& progress,
                     const char* what, TIconPixelResult& result) {
  const int32_t outBits = FormatBits(format);
  // One stored byte yields at most this many bytes of rows (and of mask).
  const int64_t expansion =
      std::max<int64_t>(8, (outBits + job.depth - 1) / std::max(job.depth, 1));
  if (!QVGuardImageSize(job.width, job.height, outBits, QVStreamBytesLeft(stream), expansion,
                        progress, what))
    return false;
  if (!bitmap.Allocate(job.width, job.height, format)) {
    progress.Fail(std::string(what) + ": not enough memory for a " + std::to_string(job.width) +
                  " x " + std::to_string(job.height) + " image");
    return false;
  }
  // With qv8p, job.colorMap must point at a table, and its size becomes the palette count.
  if (format == qv8p) {
    for (size_t i = 0; i < job.colorMap->size(); ++i)
      bitmap.SetPalette(static_cast<int32_t>(i), (*job.colorMap)[i]);
    bitmap.SetPaletteUsed(static_cast<int32_t>(job.colorMap->size()));
  }
  TQVMask* mask = nullptr;
  if (!ignoreAlpha) {
    if (!alphaChannel) alphaChannel = std::make_unique<TQVMask>();
    alphaChannel->AllocateBits(job.width, job.height, 8);
    alphaChannel->Fill(255);
    alphaChannel->SetFull(false);
    mask = alphaChannel.get();
  }
  // result is written only on this path; a false return leaves the caller's result as it was.
  result = ReadIconPixels(stream, bitmap, mask, job);
  return true;
}

std::vector<TRGB> ReadIconColorTable(TStream& stream, int32_t count) {
  // Zero-filled before the read, so entries past the end of a short stream stay black. The fourth
  // byte of each entry is skipped.
  std::vector<uint8_t> raw(static_cast<size_t>(count) * 4, 0);
  stream.Read(raw.data(), static_cast<int64_t>(raw.size()));
  std::vector<TRGB> colors(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) colors[i] = TRGB{raw[4 * i], raw[4 * i + 1], raw[4 * i + 2]};
  return colors;
}
