// The PNG reader around libpng's sequential interface: read the chunks up to the image
// data, ask the library for the transformations that give the bitmap's layout, then read
// row by row (pass by pass for interlaced images) straight into the bitmap, through a
// buffer only where alpha must be split off or 1-bit palette indices looked up.
#include "io/png/read_png.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "io/buffered_read_stream.h"
#include "io/png/png_callbacks.h"
#include "io/reader_guard.h"
#include "raster/settings.h"

namespace {

// zlib's deflate expands at most about 1032 times; the filtered rows carry one more byte.
constexpr int64_t kInflateExpansion = 1040;
// Larger ancillary chunks (text, ICC profiles, EXIF) are refused as damaged.
constexpr png_alloc_size_t kMaxAncillaryChunk = png_alloc_size_t{16} << 20;

uint32_t BE32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// --- The library calls, each made inside QVPngGuard (no destructors in these frames).

struct TInfoCall { png_structp png; png_infop info; };
void CallReadInfo(void* a) {
  auto* c = static_cast<TInfoCall*>(a);
  png_read_info(c->png, c->info);
}
void CallUpdateInfo(void* a) {
  auto* c = static_cast<TInfoCall*>(a);
  png_read_update_info(c->png, c->info);
}
void CallReadEnd(void* a) {
  auto* c = static_cast<TInfoCall*>(a);
  png_read_end(c->png, nullptr);
}

struct TTransformCall { png_structp png; bool native; int colorType, bitDepth; bool hasTRNS; int passes; };
void CallTransforms(void* a) {
  auto* c = static_cast<TTransformCall*>(a);
  png_structp png = c->png;
  const int type = c->colorType, depth = c->bitDepth;
  const bool grey = type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA;
  if (c->native) {
    if (depth == 16) png_set_swap(png);  // little-endian samples of qv16g
  } else {
    if ((type == PNG_COLOR_TYPE_PALETTE && depth >= 2) || (type == PNG_COLOR_TYPE_GRAY && depth >= 2 && depth <= 7))
      png_set_expand(png);
    if (depth == 16) png_set_strip_16(png);
    if (depth >= 2 && depth <= 7) png_set_packing(png);
    if (grey && depth > 1) png_set_gray_to_rgb(png);
    if (depth > 1) png_set_bgr(png);
    if (depth > 1 && c->hasTRNS) png_set_tRNS_to_alpha(png);
  }
  c->passes = png_set_interlace_handling(png);
}

struct TRowCall { png_structp png; png_bytep row; };
void CallReadRow(void* a) {
  auto* c = static_cast<TRowCall*>(a);
  png_read_row(c->png, c->row, nullptr);
}

class TPngReader {
 public:
  TPngReader(TStream& stream, TQVBitmap& bitmap, TIOParams& params, TProgressRec& progress, bool preview)
      : bmp_(bitmap), p_(params), progress_(progress), preview_(preview) {
    io_.stream = &stream;
    io_.progress = &progress;
  }
  ~TPngReader() {
    if (png_ != nullptr) png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
  }
  TPngReader(const TPngReader&) = delete;
  TPngReader& operator=(const TPngReader&) = delete;

  void Run();

 private:
  bool Guard(void (*fn)(void*), void* arg) { return QVPngGuard(png_, fn, arg); }
  void ReadTextAndBackground();
  void FillParams();
  TQVPixelFormat ChooseFormat() const;
  bool Allocate(TQVPixelFormat format);
  void ReadRows(TQVPixelFormat format);
  void ApplyPaletteTransparency();
  bool ChunksFitTheData();

  TQVPngIO io_;
  TQVBitmap& bmp_;
  TIOParams& p_;
  TProgressRec& progress_;
  bool preview_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;

  png_uint_32 width_ = 0, height_ = 0;
  int bitDepth_ = 0, colorType_ = 0, interlace_ = 0;
  bool native_ = false;
  bool hasTRNS_ = false;
  int passes_ = 1;
  int channels_ = 0;  // after the transformations
  std::vector<TRGB> palette_;
};

void TPngReader::ReadTextAndBackground() {
  p_.PNG_TextKeys.clear();
  p_.PNG_TextValues.clear();
  png_textp text = nullptr;
  int count = 0;
  if (png_get_text(png_, info_, &text, &count) > 0 && text != nullptr) {
    for (int i = 0; i < count; ++i) {
      p_.PNG_TextKeys.emplace_back(text[i].key != nullptr ? text[i].key : "");
      p_.PNG_TextValues.emplace_back(text[i].text != nullptr ? text[i].text : "");
    }
  }
  png_color_16p bg = nullptr;
  if (png_get_bKGD(png_, info_, &bg) != 0 && bg != nullptr) {
    // 16-bit samples give their high byte; palette entries are bytes already; low-depth
    // greys are stretched to the full byte range.
    auto level = [&](png_uint_16 v) -> uint8_t {
      if (bitDepth_ == 16) return static_cast<uint8_t>(v >> 8);
      if (colorType_ == PNG_COLOR_TYPE_PALETTE || bitDepth_ == 8) return static_cast<uint8_t>(std::min<int>(v, 255));
      const int maxValue = (1 << bitDepth_) - 1;
      return static_cast<uint8_t>(std::min<int>(v, maxValue) * 255 / maxValue);
    };
    p_.PNG_Background = CreateRGB(level(bg->red), level(bg->green), level(bg->blue));
  }
}

void TPngReader::FillParams() {
  p_.Width = p_.OriginalWidth = static_cast<int32_t>(width_);
  p_.Height = p_.OriginalHeight = static_cast<int32_t>(height_);
  p_.BitsPerSample = bitDepth_;
  switch (colorType_) {
    case PNG_COLOR_TYPE_RGB: p_.SamplesPerPixel = 3; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: p_.SamplesPerPixel = 2; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: p_.SamplesPerPixel = 4; break;
    default: p_.SamplesPerPixel = 1; break;
  }
  p_.SetImageCount(1);
  auto dpi = [](png_uint_32 ppm, int32_t fallback) {
    const int64_t v = Round(static_cast<double>(ppm) / 100.0 * 2.54);
    return v <= 0 || v > INT32_MAX ? fallback : static_cast<int32_t>(v);
  };
  p_.SetDpiX(dpi(png_get_x_pixels_per_meter(png_, info_), QVGlobalSettings().DefaultDPIX));
  p_.SetDpiY(dpi(png_get_y_pixels_per_meter(png_, info_), QVGlobalSettings().DefaultDPIY));
  p_.FreeColorMap();
  palette_.clear();
  if (colorType_ == PNG_COLOR_TYPE_PALETTE) {
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(png_, info_, &entries, &count) != 0 && entries != nullptr && count > 0) {
      p_.SetColorMapCount(count);
      for (int i = 0; i < count; ++i) {
        const TRGB c = CreateRGB(entries[i].red, entries[i].green, entries[i].blue);
        p_.ColorMap()[i] = c;
        palette_.push_back(c);
      }
    }
  }
  p_.PNG_Interlaced = interlace_ != PNG_INTERLACE_NONE;
}

TQVPixelFormat TPngReader::ChooseFormat() const {
  if (native_) {
    if (colorType_ == PNG_COLOR_TYPE_PALETTE) return qv8p;
    return bitDepth_ == 16 ? qv16g : qv8g;
  }
  if (colorType_ == PNG_COLOR_TYPE_GRAY && bitDepth_ == 1) return qv1g;
  return qv24RGB;
}

bool TPngReader::Allocate(TQVPixelFormat format) {
  const int inBits = bitDepth_ * p_.SamplesPerPixel;
  const int outBits = QVPixelFormat2BitCount(format);
  const int64_t ratio = std::max(1, (outBits + inBits - 1) / std::max(1, inBits));
  if (!QVGuardImageSize(width_, height_, outBits, QVStreamBytesLeft(*io_.stream), kInflateExpansion * ratio,
                        progress_, "PNG"))
    return false;
  if (!bmp_.Allocate(static_cast<int32_t>(width_), static_cast<int32_t>(height_), format)) {
    progress_.Fail("PNG: cannot allocate a " + std::to_string(width_) + " x " + std::to_string(height_) + " bitmap");
    return false;
  }
  if (format == qv8p) {
    for (size_t i = 0; i < palette_.size() && i < 256; ++i) bmp_.SetPalette(static_cast<int32_t>(i), palette_[i]);
    bmp_.SetPaletteUsed(1 << bitDepth_);
  }
  return true;
}

void TPngReader::ReadRows(TQVPixelFormat format) {
  const int32_t w = static_cast<int32_t>(width_), h = static_cast<int32_t>(height_);
  const bool interlaced = passes_ > 1;
  const bool alpha = channels_ == 4;
  const bool palette1 = format == qv24RGB && colorType_ == PNG_COLOR_TYPE_PALETTE && bitDepth_ == 1;
  // Interlaced passes build on the pixels of earlier passes, so a row read through a
  // buffer needs a buffer per row of the image.
  size_t rowBytes = 0;
  if (alpha) rowBytes = static_cast<size_t>(w) * 4;
  else if (palette1) rowBytes = static_cast<size_t>(w) / 8 + 1;
  std::vector<uint8_t> buffer;
  if (rowBytes != 0) {
    try {
      buffer.assign(rowBytes * (interlaced ? static_cast<size_t>(h) : 1), 0);
    } catch (const std::bad_alloc&) {
      progress_.Fail("PNG: cannot allocate the row buffer");
      return;
    }
  }
  TQVBitmap* alphaChannel = nullptr;
  if (alpha) {
    alphaChannel = bmp_.AlphaChannel();
    if (alphaChannel == nullptr || alphaChannel->IsEmpty()) {
      progress_.Fail("PNG: cannot allocate the alpha channel");
      return;
    }
    alphaChannel->SetFull(false);
  }
  TRGB entry0 = palette_.empty() ? TRGB{0, 0, 0} : palette_[0];
  TRGB entry1 = palette_.size() < 2 ? TRGB{0, 0, 0} : palette_[1];
  progress_.per1 = 100.0 / (static_cast<double>(h) * passes_);
  int64_t counter = 0;
  for (int pass = 0; pass < passes_ && !progress_.IsAborting(); ++pass) {
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* target = static_cast<uint8_t*>(bmp_.Scanline(y));
      uint8_t* row = rowBytes == 0 ? target : buffer.data() + (interlaced ? rowBytes * static_cast<size_t>(y) : 0);
      TRowCall call{png_, row};
      if (!Guard(CallReadRow, &call)) return;
      if (alpha) {
        auto* a = static_cast<uint8_t*>(alphaChannel->Scanline(y));
        for (int32_t x = 0; x < w; ++x) {
          const uint8_t* px = row + static_cast<size_t>(x) * 4;
          uint8_t* out = target + static_cast<size_t>(x) * 3;
          out[0] = px[0];
          out[1] = px[1];
          out[2] = px[2];
          a[x] = px[3];
        }
      } else if (palette1) {
        auto* out = reinterpret_cast<TRGB*>(target);
        for (int32_t x = 0; x < w; ++x) out[x] = (row[x >> 3] & (0x80 >> (x & 7))) != 0 ? entry1 : entry0;
      }
      ++counter;
      if (progress_.fOnProgress) progress_.Report(static_cast<int32_t>(Trunc(counter * progress_.per1)));
      if (progress_.IsAborting()) return;
    }
  }
}

void TPngReader::ApplyPaletteTransparency() {
  png_bytep trans = nullptr;
  int count = 0;
  if (png_get_tRNS(png_, info_, &trans, &count, nullptr) == 0 || trans == nullptr || count <= 0) return;
  TQVBitmap* alpha = bmp_.AlphaChannel();
  if (alpha == nullptr || alpha->IsEmpty()) return;
  alpha->SetFull(false);
  for (int32_t y = 0; y < bmp_.Height(); ++y) {
    const auto* index = static_cast<const uint8_t*>(bmp_.Scanline(y));
    auto* a = static_cast<uint8_t*>(alpha->Scanline(y));
    for (int32_t x = 0; x < bmp_.Width(); ++x) a[x] = index[x] < count ? trans[index[x]] : 255;
  }
}

// libpng reads a text or profile chunk whole into memory it allocates from the length in the
// chunk's header: a header claiming gigabytes in a small file would be allocated before the
// data is found missing. Walking the chunk headers first (one pass through the buffer)
// refuses every chunk that runs past the end of the data.
bool TPngReader::ChunksFitTheData() {
  TStream& s = *io_.stream;
  const int64_t start = s.Position(), size = s.Size();
  int64_t at = start + 8;
  bool fits = true;
  uint8_t header[8];
  while (at + 8 <= size) {
    s.SetPosition(at);
    if (s.Read(header, 8) != 8) break;
    const int64_t length = BE32(header);
    if (length + 12 > size - at) {
      progress_.Fail("PNG: a chunk claims " + std::to_string(length) + " bytes but only " +
                     std::to_string(std::max<int64_t>(size - at - 12, 0)) + " remain");
      fits = false;
      break;
    }
    if (std::memcmp(header + 4, "IEND", 4) == 0) break;
    at += 12 + length;
  }
  s.SetPosition(start);
  return fits;
}

void TPngReader::Run() {
  png_ = QVPngCreateRead(io_);
  if (png_ != nullptr) info_ = png_create_info_struct(png_);
  if (png_ == nullptr || info_ == nullptr) {
    progress_.Fail("PNG: the library cannot be set up");
    return;
  }
  const TQVReaderLimits& limits = QVReaderLimits();
  const png_uint_32 maxSide = static_cast<png_uint_32>(std::min<int64_t>(limits.MaxDimension, 0x7FFFFFFF));
  png_set_user_limits(png_, maxSide, maxSide);
  png_set_chunk_malloc_max(png_, kMaxAncillaryChunk);
  if (!limits.VerifyChecksums) {
    // Damaged chunks and image data are used as they are (fuzzing).
    png_set_crc_action(png_, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(png_, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  }
  if (!ChunksFitTheData()) return;

  TInfoCall info{png_, info_};
  if (!Guard(CallReadInfo, &info)) return;
  png_get_IHDR(png_, info_, &width_, &height_, &bitDepth_, &colorType_, &interlace_, nullptr, nullptr);
  hasTRNS_ = png_get_valid(png_, info_, PNG_INFO_tRNS) != 0;
  native_ = p_.IsNativePixelFormat && (colorType_ == PNG_COLOR_TYPE_GRAY || colorType_ == PNG_COLOR_TYPE_PALETTE) &&
            (bitDepth_ == 8 || bitDepth_ == 16);
  ReadTextAndBackground();

  TTransformCall transforms{png_, native_, colorType_, bitDepth_, hasTRNS_, 1};
  if (!Guard(CallTransforms, &transforms)) return;
  passes_ = transforms.passes;
  if (!Guard(CallUpdateInfo, &info)) return;
  channels_ = png_get_channels(png_, info_);
  FillParams();
  if (preview_) return;

  const TQVPixelFormat format = ChooseFormat();
  if (!Allocate(format)) return;
  ReadRows(format);
  if (!progress_.IsAborting()) Guard(CallReadEnd, &info);
  if (!progress_.IsAborting() && format == qv8p && hasTRNS_) ApplyPaletteTransparency();
}

}  // namespace

void ReadPNGStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview) {
  // libpng asks for every chunk header, data piece and checksum on its own; a buffer turns
  // those many small reads into few large ones. Freeing it leaves Stream just past what was
  // used, as if read directly.
  TQVBufferedReadStream buffered(Stream, 65536, true);
  TPngReader reader(buffered, Bitmap, IOParams, Progress, Preview);
  reader.Run();
}
