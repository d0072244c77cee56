/*
 * Reads one frame of a GIF stream. ReadGIFStream resets the frame parameters and reads the header
 * through a buffered stream. It then hands a TReadOneFrame to GIFWalkBlocks, which calls it for
 * control extensions, comments and image descriptors. Only the frame whose number equals
 * GIF_ImageIndex is decoded, by GIFReadFrame, and the walk's frame count becomes numi and the
 * image count. GIFReadFrame takes the frame's palette, refuses sizes the remaining bytes cannot
 * fill, decodes the LZW data into an index buffer, then turns the indices into the bitmap and, for
 * a transparent index, into a mask.
 */
#include "io/gif/read_gif.h"

#include <cstdlib>
#include <string>

#include "io/buffered_read_stream.h"
#include "io/gif/gif_frame_pixels.h"
#include "io/gif/gif_lzw.h"
#include "io/reader_guard.h"
#include "raster/settings.h"
#include "raster/storage.h"

namespace {

// A frame claiming more than this many pixels a side must have its data in the stream
// (within a small margin), or the size is taken as corrupt.
constexpr int32_t kHugeSide = 65000;
// Bytes of slack added to the stream size in the huge-side test, so data that runs slightly past
// the end of the stream is still accepted.
constexpr int64_t kHugeSideMargin = 2000;

// The frame's palette indices, zeroed: large buffers come straight from the system (in
// huge pages where it offers them), small ones from the heap.
class TIndexBuffer {
 public:
  // Buffers of at least kSystemSize go to QVSystemAlloc and smaller ones to calloc. The choice is
  // kept in system_ so the destructor frees with the matching call. data_ is null when the
  // allocation fails, which operator bool reports.
  explicit TIndexBuffer(size_t size) : size_(size), system_(size >= kSystemSize) {
    data_ = static_cast<uint8_t*>(system_ ? QVSystemAlloc(size) : std::calloc(size, 1));
  }
  ~TIndexBuffer() {
    if (system_)
      QVSystemFree(data_, size_);
    else
      std::free(data_);
  }
  // Copying is refused because two copies would free the same block.
  TIndexBuffer(const TIndexBuffer&) = delete;
  TIndexBuffer& operator=(const TIndexBuffer&) = delete;
  uint8_t* get() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  // 1 << 20 bytes, so a 1024 x 1024 frame is the smallest square one to take the system path.
  static constexpr size_t kSystemSize = size_t{1} << 20;
  size_t size_;
  bool system_;
  uint8_t* data_;
};

// What ReadGIFStream does at each block: the wanted frame's control extension and data.
class TReadOneFrame : public TGIFWalkEvents {
 public:
  TReadOneFrame(TStream& stream, const TGIFHeader& header, int32_t wanted, TIOParams& params,
                TProgressRec& progress, bool preview, TQVBitmap& bitmap,
                std::unique_ptr<TQVMask>& mask, bool ignoreTransparency)
      : stream_(stream),
        header_(header),
        wanted_(wanted),
        params_(params),
        progress_(progress),
        preview_(preview),
        bitmap_(bitmap),
        mask_(mask),
        ignoreTransparency_(ignoreTransparency) {}

  // Asks for the control extension of the wanted frame only.
  bool WantsControl(int32_t frame) override { return frame == wanted_; }
  // Keeps the extension for Frame and also copies its delay, transparency flag and disposal into
  // params at once.
  void Control(int32_t, const TGIFControl& control) override {
    control_ = control;
    GIFControlToParams(control, params_);
  }
  // Comments are collected from the whole file, not only around the wanted frame.
  void Comment(std::string text) override { params_.GIF_Comments.push_back(std::move(text)); }
  // Returns true only for the wanted frame, after decoding it with the control extension stored by
  // Control.
  bool Frame(int32_t frame, int64_t, const TGIFDescriptor& descriptor) override {
    if (frame != wanted_) return false;
    GIFReadFrame(stream_, header_, descriptor, control_, params_, progress_, preview_, bitmap_,
                 mask_, ignoreTransparency_);
    return true;
  }

 private:
  TStream& stream_;
  const TGIFHeader& header_;
  const int32_t wanted_;
  TIOParams& params_;
  TProgressRec& progress_;
  const bool preview_;
  TQVBitmap& bitmap_;
  std::unique_ptr<TQVMask>& mask_;
  const bool ignoreTransparency_;
  // Default-constructed until Control runs, so a wanted frame without its own extension is read
  // with default control values.
  TGIFControl control_;
};

}  // namespace

void GIFHeaderToParams(const TGIFHeader& header, TIOParams& params) {
  params.GIF_Version = header.version;
  params.GIF_WinWidth = header.screenWidth;
  params.GIF_WinHeight = header.screenHeight;
  params.GIF_Ratio = header.ratio;
  // The header carries no resolution, so both axes take the global default DPI.
  params.SetDpiX(QVGlobalSettings().DefaultDPIX);
  params.SetDpiY(QVGlobalSettings().DefaultDPIY);
  params.SamplesPerPixel = 1;
  // Without a global table there is no background entry: black, not the last file's.
  params.GIF_Background = header.background;
}

void GIFControlToParams(const TGIFControl& control, TIOParams& params) {
  params.GIF_DelayTime = control.delay;
  params.GIF_FlagTranspColor = control.transparent;
  // Disposal values 4 to 7 are reserved: they dispose of nothing.
  params.GIF_Action = control.disposal <= ioGIF_RestorePrev
                          ? static_cast<TIOGIFAction>(control.disposal)
                          : ioGIF_None;
}

void GIFReadFrame(TStream& stream, const TGIFHeader& header, const TGIFDescriptor& descriptor,
                  const TGIFControl& control, TIOParams& params, TProgressRec& progress,
                  bool preview, TQVBitmap& bitmap, std::unique_ptr<TQVMask>& mask,
                  bool ignoreTransparency) {
  // A false report means the read is aborting, and nothing of the frame is filled.
  if (!progress.Report(30)) return;
  const int32_t width = descriptor.width, height = descriptor.height;
  TRGB palette[256];
  int32_t bits = 0, count = 0;
  // Chooses the frame's colour table; bits receives the depth and count the number of entries.
  GIFFramePalette(header, descriptor, palette, &bits, &count);
  params.GIF_XPos = descriptor.left;
  params.GIF_YPos = descriptor.top;
  params.Width = params.OriginalWidth = width;
  params.Height = params.OriginalHeight = height;
  params.GIF_Interlaced = descriptor.interlaced;
  params.BitsPerSample = bits;
  // Deferred, so the colour map and transparent colour are written only after the data is skipped
  // or decoded. A frame rejected before that point leaves them unset.
  auto fillColorMap = [&] {
    params.SetColorMapCount(count);
    for (int32_t i = 0; i < count; ++i) params.ColorMap()[i] = palette[i];
    params.GIF_TranspColor = palette[control.transparentIndex];
  };
  // Preview and empty frames still skip their data sub-blocks so the stream reaches the next
  // block. An empty frame outside preview also frees the bitmap.
  if (preview || width == 0 || height == 0) {
    // A frame without pixels has nothing to decode.
    GIFSkipImageData(stream);
    fillColorMap();
    if (!preview) bitmap.FreeImage(true);
    return;
  }

  // The record's own decoder takes precedence over the global default; with neither, the frame
  // cannot be read.
  const TGIFLZWDecompFunc decoder = QVGIFDecoderFor(params.GIF_LZWDecompFunc);
  if (decoder == nullptr) {
    progress.Fail("GIF: no LZW decoder is installed");
    return;
  }
  const TQVPixelFormat format = GIFFramePixelFormat(palette, bits, params.IsNativePixelFormat);
  const int64_t dataStart = stream.Position();
  const int64_t bytesLeft = QVStreamBytesLeft(stream);
  // Computed in 64 bits because 65535 x 65535 does not fit in int32.
  const int64_t pixels = int64_t{width} * height;
  // Example: a 70000 x 1 frame needs at least 70000 / 2048 = 34 data bytes. It is refused when
  // dataStart + 34 lies more than 2000 bytes beyond the stream's end.
  if ((width > kHugeSide || height > kHugeSide) &&
      dataStart + pixels / kGIFLZWMaxExpansion > stream.Size() + kHugeSideMargin) {
    progress.Fail("GIF: a " + std::to_string(width) + " x " + std::to_string(height) +
                  " frame cannot come from the " + std::to_string(bytesLeft) +
                  " bytes left (corrupt size)");
    return;
  }
  // The first guard covers the 8-bit index buffer. The second covers the bitmap at its own depth,
  // with the allowed expansion scaled by bits per pixel: at 24 bits, 2048 x 24 / 8 + 1 = 6145.
  if (!QVGuardImageSize(width, height, 8, bytesLeft, kGIFLZWMaxExpansion, progress, "GIF") ||
      !QVGuardImageSize(width, height, QVPixelFormat2BitCount(format), bytesLeft,
                        kGIFLZWMaxExpansion * QVPixelFormat2BitCount(format) / 8 + 1, progress,
                        "GIF"))
    return;
  TIndexBuffer indices(static_cast<size_t>(pixels));
  if (!indices) {
    progress.Fail("GIF: no memory for the indices of a " + std::to_string(width) + " x " +
                  std::to_string(height) + " frame");
    return;
  }
  // The arguments are height before width; the decoder fills width x height indices, rows top
  // first.
  decoder(stream, height, width, indices.get(), descriptor.interlaced);
  // A decoder that rejects the data leaves the stream where it was.
  if (stream.Position() == dataStart) {
    progress.Fail("GIF: the LZW data of frame at " + std::to_string(dataStart) + " is damaged");
    return;
  }
  if (!progress.Report(70)) return;
  fillColorMap();

  // Allocated only after a successful decode, so damaged data never costs a bitmap allocation.
  if (!bitmap.Allocate(width, height, format)) {
    progress.Fail("GIF: no memory for a " + std::to_string(width) + " x " + std::to_string(height) +
                  " frame");
    return;
  }
  // Only paletted output records how many palette entries are in use.
  if (format == qv8p) bitmap.SetPaletteUsed(count);
  GIFIndicesToBitmap(indices.get(), width, height, palette, bitmap);
  if (control.transparent && !ignoreTransparency) {
    // An existing mask object is reused, resized to the frame and set fully opaque before the
    // transparent index is marked.
    if (!mask) mask = std::make_unique<TQVMask>();
    mask->AllocateBits(width, height, 8);
    mask->Fill(255);
    // A mask nothing is transparent in is no mask.
    if (!GIFMaskTransparentIndex(indices.get(), width, height, control.transparentIndex, *mask))
      mask.reset();
  }
}

void ReadGIFStream(TStream& Stream, TQVBitmap& Bitmap, int32_t& numi, TIOParams& IOParams,
                   TProgressRec& Progress, bool Preview, std::unique_ptr<TQVMask>& AlphaChannel,
                   bool IgnoreTransparency) {
  // Zeroed first so every early return reports no frames.
  numi = 0;
  if (!Progress.Report(0)) return;
  // Control values and the transparent colour are reset first, so a wanted frame without a control
  // extension does not keep the previous read's values.
  GIFControlToParams(TGIFControl{}, IOParams);
  IOParams.GIF_TranspColor = TRGB{0, 0, 0};
  const int32_t wanted = IOParams.GIF_ImageIndex;
  int32_t frames = 0;
  {
    // Blocks are walked a byte at a time: read through a buffer.
    TQVBufferedReadStream stream(Stream, 65536, false);
    TGIFHeader header;
    const bool isGif = GIFReadHeader(stream, header);
    // Header values reach params even when the signature check fails.
    GIFHeaderToParams(header, IOParams);
    if (!isGif) {
      Progress.Fail("GIF: the file does not start with \"GIF\"");
      return;
    }
    // A header with nothing after it is a failure, not a file of zero frames.
    if (stream.Position() >= stream.Size()) {
      Progress.Fail("GIF: nothing follows the header");
      return;
    }
    TReadOneFrame events(stream, header, wanted, IOParams, Progress, Preview, Bitmap, AlphaChannel,
                         IgnoreTransparency);
    // Counts every frame the walk meets, decoded or not.
    frames = GIFWalkBlocks(stream, events, Progress);
  }
  numi = frames;
  IOParams.SetImageCount(frames);
  // The final 100% is reported only when nothing aborted.
  if (!Progress.IsAborting()) Progress.Report(100);
}
