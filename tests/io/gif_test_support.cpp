/*
 * Loads GIF bytes through a TQuorvexIO component and walks a GIF's block structure on its own, so
 * tests can check the loader against the file. LoadGifBytes builds a component attached to the
 * bitmap owned by the returned TGifLoad. It applies the options through LoadGifInto, then records
 * the return value, whether the load aborted, and the last error. ScanGif reads only the headers
 * and descriptors, never the pixel data. FirstDifference compares two RGBA buffers pixel by pixel
 * and skips pixels that are fully transparent in both.
 */
#include "tests/io/gif_test_support.h"

#include <cstdio>

#include "raster/stream.h"
#include "tests/io/codec_test_support.h"

namespace qvtest {

int32_t LoadGifInto(TQuorvexIO& io, TStream& stream, const TGifOptions& options) {
  // The options are written into the component's parameters before LoadFromStreamGIF runs, because
  // the load reads them from there.
  io.Params().SetImageIndex(options.index);
  io.Params().GIF_RAWLoad = options.raw;
  io.SetNativePixelFormat(options.native);
  return io.LoadFromStreamGIF(stream);
}

TGifLoad LoadGifBytes(const std::vector<uint8_t>& bytes, const TGifOptions& options) {
  TGifLoad load;
  load.io = std::make_unique<TQuorvexIO>();
  // The bitmap sits behind a unique_ptr, so its address survives when the TGifLoad is moved out on
  // return, and the attached pointer stays valid.
  load.io->SetAttachedQVBitmap(load.bitmap.get());
  TMemoryStream stream(bytes);
  load.result = LoadGifInto(*load.io, stream, options);
  // Success is judged by the component not aborting, not by the return value, which is kept apart
  // in result.
  load.loaded = !load.io->Aborting();
  load.error = load.io->LastError();
  return load;
}

TGifFileInfo ScanGif(const std::vector<uint8_t>& b) {
  TGifFileInfo info;
  // Reads past the end give 0, so a truncated file ends the walk instead of reading out of bounds.
  auto at = [&](size_t i) -> int { return i < b.size() ? b[i] : 0; };
  if (b.size() < 13) return info;
  info.screenWidth = at(6) | at(7) << 8;
  info.screenHeight = at(8) | at(9) << 8;
  size_t p = 13;
  // A global colour table flag of 0x80 means 3 << (n + 1) table bytes follow; for n = 7 that is
  // 768 bytes.
  if (at(10) & 0x80) p += 3u << ((at(10) & 7) + 1);
  // Data sub-blocks are a length byte followed by that many bytes, ending at a zero length byte,
  // which is consumed too.
  auto skipBlocks = [&] {
    while (p < b.size()) {
      const int n = at(p++);
      if (n == 0) break;
      p += static_cast<size_t>(n);
    }
  };
  bool control = false;
  int delay = 0;
  while (p < b.size()) {
    const int c = at(p++);
    if (c == 0x3B) break;
    if (c == 0x21) {
      // The label byte is consumed either way, so p points at the first sub-block's size byte when
      // skipBlocks starts.
      if (at(p++) == 0xF9) {
        control = true;
        // p+1 is the packed byte, so p+2 and p+3 are the little-endian delay inside the first
        // sub-block.
        delay = at(p + 2) | at(p + 3) << 8;
      }
      skipBlocks();
    } else if (c == 0x2C) {
      TGifImageInfo image;
      image.left = at(p) | at(p + 1) << 8;
      image.top = at(p + 2) | at(p + 3) << 8;
      image.width = at(p + 4) | at(p + 5) << 8;
      image.height = at(p + 6) | at(p + 7) << 8;
      const int flags = at(p + 8);
      p += 9;
      if (flags & 0x80) p += 3u << ((flags & 7) + 1);
      image.hasControl = control;
      image.delay = delay;
      // A control extension applies only to the next image, so it is cleared once an image has
      // taken it.
      control = false;
      delay = 0;
      info.images.push_back(image);
      // This skips the LZW minimum code size byte that comes before the image data sub-blocks.
      p += 1;
      skipBlocks();
    }
  }
  return info;
}

std::vector<uint8_t> GifRGBA(TQVBitmap& bitmap) {
  return ToRGBA(bitmap);
}

std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                            int width) {
  if (a.size() != b.size()) return "sizes differ";
  // The loop steps one RGBA pixel at a time; a trailing partial pixel is not compared.
  for (size_t i = 0; i + 3 < a.size(); i += 4) {
    const bool bothClear = a[i + 3] == 0 && b[i + 3] == 0;
    if (bothClear) continue;
    if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] || a[i + 3] != b[i + 3]) {
      char text[160];
      // For a width of 5, byte offset 28 is pixel 7, which is reported as (2, 1).
      const size_t pixel = i / 4;
      std::snprintf(text, sizeof text, "pixel (%zu, %zu): %d,%d,%d,%d against %d,%d,%d,%d",
                    pixel % width, pixel / width, a[i], a[i + 1], a[i + 2], a[i + 3], b[i],
                    b[i + 1], b[i + 2], b[i + 3]);
      return text;
    }
  }
  return "";
}

}  // namespace qvtest
