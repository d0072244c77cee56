// Feeds arbitrary bytes to the GIF reader: the reader alone (any frame, preview, native
// formats), the I/O component composing frames 0 to 4 in order, each checked against the
// plain composition from the start, and the LZW decoder's fast path against its plain one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/reader_fuzz_support.h"
#include "io/gif/gif_compose.h"
#include "io/gif/gif_lzw.h"
#include "io/gif/read_gif.h"
#include "io/quorvex_io.h"
#include "io/reader_guard.h"

namespace {

// Every row of the bitmap and of its alpha channel, so that a short allocation shows up.
void Touch(TQVBitmap& bitmap) {
  QVFuzzTouchRows(bitmap);
  if (TQVBitmap* alpha = bitmap.AlphaChannelOpt()) QVFuzzTouchRows(*alpha);
}

// Rows of pixels and alpha, without padding.
std::vector<uint8_t> Content(TQVBitmap& bitmap) {
  std::vector<uint8_t> out;
  if (bitmap.IsEmpty()) return out;
  const size_t bytes = (static_cast<size_t>(bitmap.Width()) * bitmap.BitCount() + 7) / 8;
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(bitmap.Scanline(y));
    out.insert(out.end(), row, row + bytes);
  }
  if (TQVBitmap* alpha = bitmap.AlphaChannelOpt())
    for (int32_t y = 0; y < alpha->Height(); ++y) {
      const auto* row = static_cast<const uint8_t*>(alpha->Scanline(y));
      out.insert(out.end(), row, row + bitmap.Width());
    }
  out.push_back(bitmap.PixelFormat());
  return out;
}

void CheckLzw(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const int m = 2 + data[0] % 8;
  const size_t outSize = static_cast<size_t>(data[1]) * 64;
  std::vector<uint8_t> fast(outSize, 0x5A), plain(outSize, 0x5A);
  size_t fastCount = 0, plainCount = 0;
  const TGIFLZWEnd a = GIFLZWDecode(data + 2, size - 2, m, fast.data(), outSize, &fastCount);
  const TGIFLZWEnd b =
      GIFLZWDecodeReference(data + 2, size - 2, m, plain.data(), outSize, &plainCount);
  if (a != b || fastCount != plainCount || fast != plain) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool limited = [] {
    QVReaderLimits().MaxBitmapBytes = int64_t{48} << 20;
    QVReaderLimits().MaxDimension = 16384;
    QVReaderLimits().ShortDataSlack = int64_t{256} << 10;
    return true;
  }();
  (void)limited;
  CheckLzw(data, size);

  // The reader alone.
  {
    TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
    TQVBitmap bitmap;
    TIOParams params;
    params.IsNativePixelFormat = (size & 1) != 0;
    params.SetImageIndex(static_cast<int32_t>(size % 5));
    TQVStandaloneProgress progress;
    std::unique_ptr<TQVMask> mask;
    int32_t frames = 0;
    ReadGIFStream(stream, bitmap, frames, params, progress.rec, size % 7 == 3, mask,
                  size % 11 == 4);
    Touch(bitmap);
  }

  // The component, frames in order, against the plain composition of each.
  TQVBitmap shown;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&shown);
  const bool native = (size & 2) != 0;
  io.SetNativePixelFormat(native);
  io.Params().GIF_RAWLoad = size % 13 == 5;
  for (int32_t i = 0; i < 5; ++i) {
    io.Params().SetImageIndex(i);
    TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
    const int32_t frames = io.LoadFromStreamGIF(stream);
    Touch(shown);

    TQVGIFComposer plain;
    plain.UsePlainPath = true;
    TIOParams params;
    params.SetImageIndex(i);
    params.IsNativePixelFormat = native;
    params.GIF_RAWLoad = io.Params().GIF_RAWLoad;
    TQVStandaloneProgress progress;
    TReadOnlyMemoryStream again(data, static_cast<int64_t>(size));
    TQVBitmap out;
    const int32_t plainFrames = plain.Read(again, params, progress.rec, out);
    if (progress.aborting != io.Aborting()) std::abort();
    if (!io.Aborting()) {
      if (frames != plainFrames) std::abort();
      // An empty result leaves the shown image as it was.
      if (!out.IsEmpty() && Content(out) != Content(shown)) std::abort();
    }
    if (frames <= i + 1) break;
  }
  return 0;
}
