#include "io/gif/gif_compose.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "io/gif/gif_frame_pixels.h"
#include "io/gif/gif_lzw.h"
#include "io/gif/read_gif.h"
#include "io/reader_guard.h"
#include "raster/stream.h"

namespace {

constexpr int64_t kSampleBytes = 16384;

// A stretch of the stream hashed eight bytes at a time (multiply, xor, rotate).
uint64_t HashBytes(TStream& stream, int64_t from, int64_t count, uint64_t hash) {
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(count, 0)) + 8, 0);
  stream.SetPosition(from);
  const int64_t got = count > 0 ? stream.Read(bytes.data(), count) : 0;
  for (int64_t i = 0; i < got; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    hash = (hash ^ word) * 0x9E3779B97F4A7C15ULL;
    hash ^= hash >> 29;
  }
  return hash ^ static_cast<uint64_t>(got);
}

// The frame's palette (256 entries, black past the table) and the format it is read in,
// from the parameters its read filled.
TQVPixelFormat FrameFormat(const TIOParams& params, TRGB* palette) {
  for (int32_t i = 0; i < 256; ++i)
    palette[i] = i < params.ColorMapCount() ? params.ColorMap()[i] : TRGB{0, 0, 0};
  return GIFFramePixelFormat(palette, params.BitsPerSample, params.IsNativePixelFormat);
}

}  // namespace

std::string GIFStreamSource(TStream& stream) {
  char text[160];
  if (auto* file = dynamic_cast<TFileStream*>(&stream)) {
    struct stat st {};
    if (fstat(file->Handle(), &st) == 0) {
      std::snprintf(text, sizeof text, "file %llu:%llu size %lld changed %lld.%09ld",
                    static_cast<unsigned long long>(st.st_dev),
                    static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                    static_cast<long long>(st.st_mtim.tv_sec),
                    static_cast<long>(st.st_mtim.tv_nsec));
      return text;
    }
  }
  std::snprintf(text, sizeof text, "stream %p", static_cast<void*>(&stream));
  return text;
}

void TQVGIFComposer::Forget() {
  haveMap_ = false;
  map_ = TGIFFileMap{};
  canvas_.Clear();
  composed_ = -1;
}

TQVGIFComposer::TKey TQVGIFComposer::KeyFor(TStream& stream, const TIOParams& params) {
  TKey key;
  key.source = GIFStreamSource(stream);
  key.start = stream.Position();
  key.size = stream.Size();
  // The bytes at both ends, so that a stream refilled with another file is not mistaken for
  // the one mapped.
  const int64_t length = key.size - key.start;
  key.sample = HashBytes(stream, key.start, std::min(length, kSampleBytes), 0xcbf29ce484222325ULL);
  if (length > kSampleBytes)
    key.sample = HashBytes(stream, std::max(key.start + kSampleBytes, key.size - kSampleBytes),
                           std::min(length - kSampleBytes, kSampleBytes), key.sample);
  key.native = params.IsNativePixelFormat;
  stream.SetPosition(key.start);
  return key;
}

const TGIFFileMap* TQVGIFComposer::MapFor(TStream& stream, const TIOParams& params) {
  // Another decoder may read the data differently from the walk that made the map.
  if (QVGIFDecoderFor(params.GIF_LZWDecompFunc) != GIFLZWDecompress) return nullptr;
  const TKey key = KeyFor(stream, params);
  if (!haveMap_ || !(key == key_)) {
    Forget();
    key_ = key;
    GIFScanFile(stream, map_);
    haveMap_ = true;
    stream.SetPosition(key.start);
  }
  return map_.usable ? &map_ : nullptr;
}

bool TQVGIFComposer::ReadFrame(TStream& stream, int64_t start, const TGIFFileMap* map,
                               int32_t index, TIOParams& params, TProgressRec& progress,
                               bool reportProgress, bool preview, TQVBitmap& frame,
                               int32_t& count) {
  TProgressRec frameProgress = progress;
  if (!reportProgress) frameProgress.fOnProgress = nullptr;
  std::unique_ptr<TQVMask> mask;
  params.SetImageIndex(index);
  // Every read lists the file's comments: list them once.
  params.GIF_Comments.clear();
  if (map != nullptr) {
    if (!GIFReadMappedFrame(stream, *map, index, params, frameProgress, preview, frame, mask))
      return false;
  } else {
    stream.SetPosition(start);
    int32_t frames = 0;
    ReadGIFStream(stream, frame, frames, params, frameProgress, preview, mask, false);
  }
  count = params.ImageCount();
  if (mask && !frame.IsEmpty()) frame.AlphaChannel()->CopyFromTQVMask(mask.get());
  return true;
}

bool TQVGIFComposer::EmptyScreen(TStream& stream, TIOParams& params, TProgressRec& progress,
                                 TQVBitmap& out) {
  const int32_t width = params.GIF_WinWidth, height = params.GIF_WinHeight;
  if (width <= 0 || height <= 0) {
    progress.Fail("GIF: the file holds no image");
    return false;
  }
  if (!QVGuardImageSize(width, height, 24, stream.Size(), kGIFLZWMaxExpansion * 3, progress, "GIF"))
    return false;
  if (!out.Allocate(width, height, qv24RGB)) {
    progress.Fail("GIF: no memory for a " + std::to_string(width) + " x " + std::to_string(height) +
                  " screen");
    return false;
  }
  out.Fill(static_cast<double>(TRGB2TColor(params.GIF_Background)));
  out.AlphaChannel()->Fill(0);
  return true;
}

TQVGIFComposer::TOutcome TQVGIFComposer::Compose(TStream& stream, const TGIFFileMap* map,
                                                 TIOParams& params, TProgressRec& progress,
                                                 TQVBitmap& out, int32_t& count) {
  const int64_t start = stream.Position();
  const int32_t asked = params.ImageIndex();
  count = 0;
  if (params.GIF_RAWLoad) {
    if (!ReadFrame(stream, start, map, asked, params, progress, true, false, out, count))
      return TOutcome::Changed;
    params.SetImageIndex(asked);
    return TOutcome::Done;
  }

  // Frames 0 to the wanted one, at least frame 0. Go on from the frame the canvas shows
  // when the wanted one comes after it.
  const int32_t wanted = std::max(asked, 0);
  const int32_t mapped = map != nullptr ? static_cast<int32_t>(map->frames.size()) : 0;
  const int32_t last = std::min(wanted, std::max(mapped - 1, 0));
  int32_t first = 0;
  if (map != nullptr && composed_ >= 0 && composed_ <= last) {
    first = composed_ + 1;
  } else {
    canvas_.Clear();
    composed_ = -1;
  }
  TQVBitmap single;
  if (first > last) {
    // The canvas already shows it: only the parameters are read again.
    TQVBitmap none;
    if (!ReadFrame(stream, start, map, last, params, progress, wanted == 0, true, none, count))
      return TOutcome::Changed;
  }
  for (int32_t i = first; i <= last || map == nullptr; ++i) {
    TQVBitmap frame;
    if (!ReadFrame(stream, start, map, i, params, progress, wanted == 0, false, frame, count))
      return TOutcome::Changed;
    if (progress.IsAborting()) return TOutcome::Done;
    if (count >= 2) {
      const int32_t width = std::max(params.GIF_WinWidth, frame.IsEmpty() ? 0 : frame.Width());
      const int32_t height = std::max(params.GIF_WinHeight, frame.IsEmpty() ? 0 : frame.Height());
      // The canvas only grows: what it will be must fit what the file can fill.
      TQVBitmap& canvas = canvas_.Bitmap();
      const int32_t grownWidth = canvas.IsEmpty() ? width : std::max(width, canvas.Width());
      const int32_t grownHeight = canvas.IsEmpty() ? height : std::max(height, canvas.Height());
      if (!QVGuardImageSize(grownWidth, grownHeight, 24, stream.Size(), kGIFLZWMaxExpansion * 3,
                            progress, "GIF"))
        return TOutcome::Done;
      if (!canvas_.Draw(frame, params.GIF_XPos, params.GIF_YPos, params.GIF_Action, width, height,
                        params.GIF_Background)) {
        progress.Fail("GIF: no memory for a " + std::to_string(width) + " x " +
                      std::to_string(height) + " canvas");
        return TOutcome::Done;
      }
      composed_ = i;
      params.GIF_Action = ioGIF_DrawBackground;
      params.GIF_XPos = params.GIF_YPos = 0;
    } else {
      frame.SwitchTo(&single);
    }
    // Frame 0 alone has reported its own progress.
    if (count > 0 && wanted > 0) progress.Report(static_cast<int32_t>(int64_t{i} * 100 / count));
    // Without a map the frame count is known once frame 0 is read.
    if (map == nullptr && i >= std::min(wanted, count - 1)) break;
  }
  params.SetImageIndex(asked);
  if (count >= 2) {
    params.GIF_Action = ioGIF_DrawBackground;
    params.GIF_XPos = params.GIF_YPos = 0;
    TRGB palette[256];
    const TQVPixelFormat format = FrameFormat(params, palette);
    if (!canvas_.CopyTo(out, format, palette, params.ColorMapCount()))
      progress.Fail("GIF: no memory for the composed frame");
  } else if (!single.IsEmpty()) {
    single.SwitchTo(&out);
  } else {
    // No frame with pixels: the screen shows nothing.
    EmptyScreen(stream, params, progress, out);
  }
  return TOutcome::Done;
}

int32_t TQVGIFComposer::Read(TStream& stream, TIOParams& params, TProgressRec& progress,
                             TQVBitmap& out) {
  const int64_t start = stream.Position();
  int32_t count = 0;
  try {
    const TGIFFileMap* map = UsePlainPath ? nullptr : MapFor(stream, params);
    if (map == nullptr) {
      canvas_.Clear();
      composed_ = -1;
    }
    if (Compose(stream, map, params, progress, out, count) == TOutcome::Changed) {
      // The file changed under the map: read it the plain way and map it afresh next time.
      Forget();
      stream.SetPosition(start);
      out.FreeImage(true);
      Compose(stream, nullptr, params, progress, out, count);
    }
  } catch (...) {
    Forget();
    throw;
  }
  // Nothing follows the last frame: what was kept for the next one would only take memory.
  if (progress.IsAborting() || (composed_ >= 0 && composed_ >= count - 1)) Forget();
  return count;
}
