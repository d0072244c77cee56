// The Targa reader. Layout (little-endian): an 18-byte header (identification length,
// colour-map type, image type, first colour-map entry, colour-map length, entry size in bits,
// x and y origin, width, height, pixel depth, descriptor), the identification field, the
// colour map, then the rows: bottom-up unless descriptor bit 5 is set, right to left when
// bit 4 is set. Run-length rows are packets: a header byte h holds the count (h and 127) + 1
// and, in bit 7, whether one pixel value follows for all of them (a run) or count values
// (raw); a packet may go on into the next row.
#include "io/tga/read_tga.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "io/palette_rows.h"
#include "io/read_buffer.h"
#include "io/reader_guard.h"
#include "io/tga/tga_extension.h"
#include "io/tga/tga_rows.h"
#include "raster/settings.h"

namespace {

uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void FillGreyRamp(TRGB* palette) {
  for (int i = 0; i < 256; ++i) palette[i] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
}

struct THeader {
  uint8_t idLength = 0, colorMapType = 0, imageType = 0;
  uint16_t firstEntry = 0, mapLength = 0;
  uint8_t entrySize = 0;
  uint16_t width = 0, height = 0;
  uint8_t depth = 0, descriptor = 0;

  bool Compressed() const { return imageType >= 9; }
  bool Grey() const { return imageType == 3 || imageType == 11; }
  bool Mapped() const { return imageType == 1 || imageType == 9; }
};

// The first and last non-zero byte of a row; false when there is none.
bool NonZeroSpan(const uint8_t* a, int32_t width, int32_t& first, int32_t& last) {
  first = 0;
  while (first < width && a[first] == 0) ++first;
  if (first == width) return false;
  last = width - 1;
  while (a[last] == 0) --last;
  return true;
}

class TTgaReader {
 public:
  TTgaReader(TStream& stream, TQVBitmap& bitmap, TIOParams& params, TProgressRec& progress,
             bool preview, std::unique_ptr<TQVMask>& alpha, bool ignoreAlpha)
      : s_(stream),
        bmp_(bitmap),
        p_(params),
        progress_(progress),
        preview_(preview),
        alpha_(alpha),
        ignoreAlpha_(ignoreAlpha) {}

  void Run();

 private:
  bool ReadHeader();
  bool ReadColorMap();
  void FillParams();
  bool CheckSupported();
  void ChoosePixelForm();
  void ReadRows();
  int32_t DecodeRow(uint8_t* bgr, uint8_t* alpha);
  int32_t DecodeSpan(int32_t n, uint8_t* bgr, uint8_t* alpha);
  int32_t DecodeBitRow(uint8_t* row);
  void FinishMask(bool anyAlpha, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

  TStream& s_;
  TQVBitmap& bmp_;
  TIOParams& p_;
  TProgressRec& progress_;
  bool preview_;
  std::unique_ptr<TQVMask>& alpha_;
  bool ignoreAlpha_;

  int64_t start_ = 0;
  THeader h_;
  TRGB palette_[256];
  uint8_t paletteAlpha_[256];
  bool hasPaletteAlpha_ = false;
  TQVPaletteRow table_;
  TTgaPixelForm form_;
  TQVMask* mask_ = nullptr;
  std::unique_ptr<TQVReadBuffer> in_;
  // The packet that goes on from one row into the next.
  int32_t packetLeft_ = 0;
  bool packetRun_ = false;
  uint8_t runBGR_[3] = {0, 0, 0};
  uint8_t runAlpha_ = 255;
};

bool TTgaReader::ReadHeader() {
  uint8_t b[18] = {};
  if (s_.Read(b, 18) != 18) {
    progress_.Fail("TGA: the file is shorter than its 18-byte header");
    return false;
  }
  h_.idLength = b[0];
  h_.colorMapType = b[1];
  h_.imageType = b[2];
  h_.firstEntry = Get16(b + 3);
  h_.mapLength = Get16(b + 5);
  h_.entrySize = b[7];
  h_.width = Get16(b + 12);
  h_.height = Get16(b + 14);
  h_.depth = b[16];
  h_.descriptor = b[17];
  p_.TGA_XPos = Get16(b + 8);
  p_.TGA_YPos = Get16(b + 10);
  const uint8_t t = h_.imageType, d = h_.depth;
  const bool typeOk = t == 1 || t == 2 || t == 3 || t == 9 || t == 10 || t == 11;
  const bool depthOk = d == 1 || d == 4 || d == 8 || d == 16 || d == 24 || d == 32;
  if (!typeOk || !depthOk) {
    progress_.Fail("TGA: image type " + std::to_string(t) + " of depth " + std::to_string(d) +
                   " is not a Targa image");
    return false;
  }
  return true;
}

bool TTgaReader::ReadColorMap() {
  // The generic colours: entry 32r + 4g + b for r, g of 0..7 and b of 0..3.
  for (int i = 0; i < 256; ++i)
    palette_[i] = TRGB{static_cast<uint8_t>(64 * (i & 3) + 60),
                       static_cast<uint8_t>(32 * ((i >> 2) & 7) + 28),
                       static_cast<uint8_t>(32 * (i >> 5) + 28)};
  std::fill(std::begin(paletteAlpha_), std::end(paletteAlpha_), 255);
  p_.FreeColorMap();
  if (h_.colorMapType != 1) {
    p_.TGA_GrayLevel = h_.depth == 8;
    if (h_.depth == 8) FillGreyRamp(palette_);
    if (h_.depth == 1) {
      palette_[0] = TRGB{0, 0, 0};
      palette_[1] = TRGB{255, 255, 255};
    }
    return true;
  }
  p_.TGA_GrayLevel = false;
  if (h_.mapLength == 0) return true;
  const uint8_t size = h_.entrySize;
  if (size != 15 && size != 16 && size != 24 && size != 32) {
    progress_.Fail("TGA: colour map entries of " + std::to_string(size) + " bits");
    return false;
  }
  const int32_t entryBytes = size == 32 ? 4 : size == 24 ? 3 : 2;
  std::vector<uint8_t> raw(static_cast<size_t>(h_.mapLength) * entryBytes);
  if (s_.Read(raw.data(), static_cast<int64_t>(raw.size())) != static_cast<int64_t>(raw.size())) {
    progress_.Fail("TGA: the colour map runs past the end of the file");
    return false;
  }
  // Entries past 255 are not kept (no 8-bit index reaches them).
  for (int32_t k = 0; k < h_.mapLength && h_.firstEntry + k < 256; ++k) {
    const uint8_t* e = raw.data() + static_cast<size_t>(k) * entryBytes;
    const int32_t i = h_.firstEntry + k;
    if (entryBytes == 2) {
      const uint32_t w = Get16(e);
      palette_[i] =
          TRGB{kTgaFiveBits[w & 31], kTgaFiveBits[(w >> 5) & 31], kTgaFiveBits[(w >> 10) & 31]};
    } else {
      palette_[i] = TRGB{e[0], e[1], e[2]};
      if (entryBytes == 4) {
        paletteAlpha_[i] = e[3];
        hasPaletteAlpha_ = true;
      }
    }
  }
  // The palette from entry 0 up to the file's last entry; those below its first are generic.
  const int32_t count = std::min<int32_t>(h_.firstEntry + h_.mapLength, 256);
  p_.SetColorMapCount(count);
  std::copy(palette_, palette_ + count, p_.ColorMap());
  return true;
}

void TTgaReader::FillParams() {
  p_.TGA_Compressed = h_.Compressed();
  const TQVGlobalSettings& g = QVGlobalSettings();
  p_.SetDpiX(g.DefaultDPIX);
  p_.SetDpiY(g.DefaultDPIY);
  p_.SetImageCount(1);
  p_.Width = p_.OriginalWidth = h_.width;
  p_.Height = p_.OriginalHeight = h_.height;
  // Bits per sample and samples of each depth; grey images of 16 bits are a grey byte and an
  // alpha byte. Depth 4 leaves both as they were.
  struct TSamples {
    uint8_t depth;
    int32_t bits, samples;
  };
  const TSamples table[] = {{1, 1, 1}, {8, 8, 1}, {16, 5, 3}, {24, 8, 3}, {32, 8, 4}};
  for (const TSamples& t : table) {
    if (t.depth != h_.depth) continue;
    p_.BitsPerSample = t.bits;
    p_.SamplesPerPixel = t.samples;
  }
  if (h_.depth == 16 && h_.Grey()) {
    p_.BitsPerSample = 8;
    p_.SamplesPerPixel = 2;
  }
}

// Rejects what this reader cannot decode, with the reason, before anything is allocated.
bool TTgaReader::CheckSupported() {
  std::string why;
  if (h_.width == 0 || h_.height == 0)
    why = "TGA: image size " + std::to_string(h_.width) + " x " + std::to_string(h_.height);
  else if (h_.depth == 4)
    why = "TGA: images of 4 bits per pixel are not supported";
  else if (h_.depth == 1 && h_.Compressed())
    why = "TGA: run-length coded images of 1 bit per pixel are not supported";
  else if (h_.Mapped() && h_.depth != 8)
    why = "TGA: colour-mapped images of " + std::to_string(h_.depth) +
          " bits per index are not supported";
  if (why.empty()) return true;
  progress_.Fail(why);
  return false;
}

void TTgaReader::ChoosePixelForm() {
  form_.bytes = h_.depth / 8;
  switch (h_.depth) {
    case 8:
      form_.kind = TTgaPixel::Index8;
      // Grey images show grey levels even when a colour map comes with them.
      if (h_.Grey()) FillGreyRamp(palette_);
      QVMakePaletteRow(palette_, 256, table_);
      form_.palette = &table_;
      form_.paletteAlpha = hasPaletteAlpha_ && !h_.Grey() ? paletteAlpha_ : nullptr;
      break;
    case 16:
      form_.kind = h_.Grey() ? TTgaPixel::GreyAlpha16 : TTgaPixel::Colour16;
      form_.attributeAlpha = !h_.Grey() && (h_.descriptor & 15) != 0;
      break;
    case 24:
      form_.kind = TTgaPixel::Colour24;
      break;
    default:
      form_.kind = TTgaPixel::Colour32;
      break;
  }
}

void TTgaReader::Run() {
  start_ = s_.Position();
  TgaReadExtension(s_, start_, p_);
  s_.SetPosition(start_);
  if (!ReadHeader()) return;
  std::string id(h_.idLength, '\0');
  id.resize(static_cast<size_t>(std::max<int64_t>(0, s_.Read(id.data(), h_.idLength))));
  p_.TGA_Descriptor = id.substr(0, id.find('\0'));
  if (!ReadColorMap()) return;
  FillParams();
  if (!CheckSupported() || preview_) return;

  const bool bits = h_.depth == 1;
  const int32_t outBits = bits ? 1 : 24;
  // A two-byte run packet gives 128 pixels of three bytes.
  const int64_t expansion =
      h_.Compressed() ? 192 : std::max<int64_t>(1, (outBits + h_.depth - 1) / h_.depth);
  if (!QVGuardImageSize(h_.width, h_.height, outBits, QVStreamBytesLeft(s_), expansion, progress_,
                        "TGA"))
    return;
  if (!bmp_.Allocate(h_.width, h_.height, bits ? qv1g : qv24RGB)) {
    progress_.Fail("TGA: not enough memory for a " + std::to_string(h_.width) + " x " +
                   std::to_string(h_.height) + " image");
    return;
  }
  if (!bits) ChoosePixelForm();
  const bool pixelsHaveAlpha =
      !bits && (form_.kind == TTgaPixel::Colour32 || form_.kind == TTgaPixel::GreyAlpha16 ||
                form_.paletteAlpha != nullptr || form_.attributeAlpha);
  if (pixelsHaveAlpha && !ignoreAlpha_) {
    if (!alpha_) alpha_ = std::make_unique<TQVMask>();
    alpha_->AllocateBits(h_.width, h_.height, 8);
    mask_ = alpha_.get();
  }
  in_ = std::make_unique<TQVReadBuffer>(s_);
  ReadRows();
  in_.reset();
}

int32_t TTgaReader::DecodeBitRow(uint8_t* row) {
  const int64_t rowBytes = (int64_t{h_.width} + 7) / 8;
  const int64_t got = in_->Read(row, rowBytes);
  return static_cast<int32_t>(std::min<int64_t>(got * 8, h_.width));
}

// n stored pixels, or as many whole ones as the data still holds.
int32_t TTgaReader::DecodeSpan(int32_t n, uint8_t* bgr, uint8_t* alpha) {
  const int32_t bytes = form_.bytes;
  const uint8_t* src = in_->Take(int64_t{n} * bytes);
  if (src == nullptr) {
    n = static_cast<int32_t>(std::min<int64_t>(n, in_->Left() / bytes));
    src = in_->Take(int64_t{n} * bytes);
    if (src == nullptr) return 0;
  }
  TgaDecodePixels(form_, src, n, bgr, alpha);
  return n;
}

int32_t TTgaReader::DecodeRow(uint8_t* bgr, uint8_t* alpha) {
  const int32_t width = h_.width;
  if (!h_.Compressed()) return DecodeSpan(width, bgr, alpha);
  int32_t x = 0;
  while (x < width) {
    if (packetLeft_ == 0) {
      uint8_t header = 0;
      if (!in_->GetByte(header)) break;
      packetLeft_ = (header & 127) + 1;
      packetRun_ = (header & 128) != 0;
      if (packetRun_) {
        const uint8_t* px = in_->Take(form_.bytes);
        if (px == nullptr) {
          packetLeft_ = 0;
          break;
        }
        TgaDecodePixels(form_, px, 1, runBGR_, &runAlpha_);
      }
    }
    const int32_t k = std::min(packetLeft_, width - x);
    if (packetRun_) {
      uint8_t* o = bgr + 3 * int64_t{x};
      for (int32_t j = 0; j < k; ++j, o += 3) std::memcpy(o, runBGR_, 3);
      if (alpha != nullptr) std::memset(alpha + x, runAlpha_, static_cast<size_t>(k));
    } else {
      const int32_t got =
          DecodeSpan(k, bgr + 3 * int64_t{x}, alpha != nullptr ? alpha + x : nullptr);
      if (got < k) {
        packetLeft_ = 0;
        return x + got;
      }
    }
    x += k;
    packetLeft_ -= k;
  }
  return x;
}

void TTgaReader::ReadRows() {
  const int32_t width = h_.width, height = h_.height;
  const bool topDown = (h_.descriptor & 32) != 0, mirrored = (h_.descriptor & 16) != 0;
  const bool bits = h_.depth == 1;
  progress_.per1 = 100.0 / height;
  bool anyAlpha = false;
  int32_t x1 = INT32_MAX, y1 = INT32_MAX, x2 = 0, y2 = 0;
  int32_t i = 0;
  for (; i < height; ++i) {
    const int32_t y = topDown ? i : height - 1 - i;
    auto* row = static_cast<uint8_t*>(bmp_.Scanline(y));
    uint8_t* alpha = mask_ != nullptr ? mask_->GetScanLine(y) : nullptr;
    const int32_t done = bits ? DecodeBitRow(row) : DecodeRow(row, alpha);
    if (done < width) {
      // The data ends in this row: the rest is black and opaque.
      if (bits) {
        for (int32_t x = done; x < width; ++x)
          row[x >> 3] = static_cast<uint8_t>(row[x >> 3] & ~(0x80 >> (x & 7)));
      } else {
        std::memset(row + 3 * int64_t{done}, 0, 3 * static_cast<size_t>(width - done));
      }
      if (alpha != nullptr) std::memset(alpha + done, 255, static_cast<size_t>(width - done));
    }
    if (alpha != nullptr) {
      for (int32_t x = 0; x < done && !anyAlpha; ++x) anyAlpha = alpha[x] != 0;
    }
    if (mirrored) {
      if (bits)
        TgaMirrorBits(row, width);
      else
        TgaMirrorRow(row, alpha, width);
    }
    int32_t first = 0, last = 0;
    if (alpha != nullptr && NonZeroSpan(alpha, width, first, last)) {
      x1 = std::min(x1, first), x2 = std::max(x2, last);
      y1 = std::min(y1, y), y2 = std::max(y2, y);
    }
    if (done < width) {
      ++i;
      break;
    }
    if (!progress_.Report(static_cast<int32_t>(Trunc((i + 1) * progress_.per1)))) return;
  }
  // Rows the data did not reach: black and opaque.
  for (; i < height; ++i) {
    const int32_t y = topDown ? i : height - 1 - i;
    std::memset(bmp_.Scanline(y), 0, static_cast<size_t>(bmp_.RowLen()));
    if (mask_ != nullptr) {
      std::memset(mask_->GetScanLine(y), 255, static_cast<size_t>(width));
      x1 = 0, x2 = width - 1;
      y1 = std::min(y1, y), y2 = std::max(y2, y);
    }
  }
  FinishMask(anyAlpha, x1, y1, x2, y2);
}

// Alpha bytes that are all 0 carry no transparency: the mask goes.
void TTgaReader::FinishMask(bool anyAlpha, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (mask_ == nullptr) return;
  if (!anyAlpha) {
    alpha_.reset();
    mask_ = nullptr;
    return;
  }
  mask_->X1 = x1, mask_->Y1 = y1, mask_->X2 = x2, mask_->Y2 = y2;
  mask_->SetFull(false);
}

}  // namespace

void ReadTGAStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview, std::unique_ptr<TQVMask>& AlphaChannel, bool IgnoreAlpha) {
  TTgaReader reader(Stream, Bitmap, IOParams, Progress, Preview, AlphaChannel, IgnoreAlpha);
  reader.Run();
}
