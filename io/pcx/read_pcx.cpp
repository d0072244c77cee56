// The PCX reader. Layout (little-endian): a 128-byte header (manufacturer 10, version,
// encoding, bits per pixel of a plane, the window xmin, ymin, xmax, ymax, the resolution, a
// 16-colour palette, the plane count and the bytes of one plane line), then each row as its
// plane lines one after the other, and for 8-bit images a 256-colour palette in the last 768
// bytes.
#include "io/pcx/read_pcx.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "io/palette_rows.h"
#include "io/pcx/pcx_rle.h"
#include "io/pcx/pcx_rows.h"
#include "io/read_buffer.h"
#include "io/reader_guard.h"
#include "raster/settings.h"

namespace {

uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// How the plane lines of a row make pixels.
enum class TLayout { None, Bits1, Packed, BitPlanes, Indices8, Planes8 };

class TPcxReader {
 public:
  TPcxReader(TStream& stream, TQVBitmap& bitmap, TIOParams& params, int32_t size,
             TProgressRec& progress, bool preview)
      : s_(stream), bmp_(bitmap), p_(params), size_(size), progress_(progress), preview_(preview) {}

  void Run();

 private:
  bool ReadHeader();
  void Body();
  void ReadTrailingPalette();
  void FillParams();
  bool CheckLayout();
  void ReadRows();
  int64_t DecodeLine(TQVReadBuffer& in, uint8_t* line, int64_t n);
  void ConvertRow(const uint8_t* line, uint8_t* row);

  TStream& s_;
  TQVBitmap& bmp_;
  TIOParams& p_;
  int64_t size_;
  TProgressRec& progress_;
  bool preview_;

  int64_t start_ = 0;
  uint8_t h_[128] = {};
  int32_t bits_ = 0, planes_ = 0, encoding_ = 0;
  int64_t width_ = 0, height_ = 0, bytesPerLine_ = 0;
  TRGB headerPalette_[16];
  TRGB trailingPalette_[256];
  TLayout layout_ = TLayout::None;
  TQVPaletteRow table_;
  TPcxRun run_;
  std::vector<uint8_t> indices_;
};

bool TPcxReader::ReadHeader() {
  start_ = s_.Position();
  if (size_ < 128 || s_.Read(h_, 128) != 128) {
    progress_.Fail("PCX: the data is shorter than its 128-byte header");
    return false;
  }
  if (h_[0] != 10 || h_[3] > 8 || h_[2] > 1) {
    progress_.Fail("PCX: not a PCX header (manufacturer " + std::to_string(h_[0]) + ", encoding " +
                   std::to_string(h_[2]) + ", " + std::to_string(h_[3]) + " bits per pixel)");
    return false;
  }
  encoding_ = h_[2];
  bits_ = h_[3];
  width_ = int64_t{Get16(h_ + 8)} - Get16(h_ + 4) + 1;
  height_ = int64_t{Get16(h_ + 10)} - Get16(h_ + 6) + 1;
  planes_ = h_[65];
  bytesPerLine_ = Get16(h_ + 66);
  p_.SetImageCount(1);
  int32_t dpiX = Get16(h_ + 12), dpiY = Get16(h_ + 14);
  // One missing resolution makes both the default.
  if (dpiX == 0 || dpiY == 0) {
    dpiX = QVGlobalSettings().DefaultDPIX;
    dpiY = QVGlobalSettings().DefaultDPIY;
  }
  p_.SetDpiX(dpiX);
  p_.SetDpiY(dpiY);
  return true;
}

// The 256 colours of an 8-bit image: the last 768 bytes of the data, whatever precedes them.
void TPcxReader::ReadTrailingPalette() {
  uint8_t raw[768] = {};
  if (size_ - 768 >= 128) {
    s_.SetPosition(start_ + size_ - 768);
    s_.Read(raw, 768);
    s_.SetPosition(start_ + 128);
  } else {
    // Too short to hold one: grey levels.
    for (int i = 0; i < 256; ++i)
      raw[3 * i] = raw[3 * i + 1] = raw[3 * i + 2] = static_cast<uint8_t>(i);
  }
  for (int i = 0; i < 256; ++i)
    trailingPalette_[i] = TRGB{raw[3 * i + 2], raw[3 * i + 1], raw[3 * i]};
}

void TPcxReader::FillParams() {
  p_.BitsPerSample = bits_;
  p_.SamplesPerPixel = planes_;
  p_.Width = p_.OriginalWidth = static_cast<int32_t>(width_);
  p_.Height = p_.OriginalHeight = static_cast<int32_t>(height_);
  p_.PCX_Version = h_[1];
  p_.PCX_Compression = encoding_ == 1 ? ioPCX_RLE : ioPCX_UNCOMPRESSED;
  p_.FreeColorMap();
  const TRGB* colours = nullptr;
  int32_t count = 0;
  if (bits_ == 8 && planes_ == 1) {
    colours = trailingPalette_;
    count = 256;
  } else if (bits_ == 1 && planes_ >= 2 && planes_ <= 4) {
    // Bit planes make one index of as many bits as there are planes.
    colours = headerPalette_;
    count = 1 << planes_;
    p_.BitsPerSample = planes_;
    p_.SamplesPerPixel = 1;
  } else if (bits_ < 8) {
    colours = headerPalette_;
    count = std::min(16, 1 << bits_);
  }
  p_.SetColorMapCount(count);
  for (int32_t i = 0; i < count; ++i) p_.ColorMap()[i] = colours[i];
}

// Rejects what this reader cannot decode, with the reason, before anything is allocated.
bool TPcxReader::CheckLayout() {
  if (planes_ == 1 && bits_ == 1)
    layout_ = TLayout::Bits1;
  else if (planes_ == 1 && (bits_ == 2 || bits_ == 4))
    layout_ = TLayout::Packed;
  else if (planes_ == 1 && bits_ == 8)
    layout_ = TLayout::Indices8;
  else if (bits_ == 1 && planes_ >= 2 && planes_ <= 4)
    layout_ = TLayout::BitPlanes;
  else if (bits_ == 8 && (planes_ == 3 || planes_ == 4))
    layout_ = TLayout::Planes8;  // a fourth plane is not shown
  std::string why;
  if (width_ <= 0 || height_ <= 0) {
    why = "PCX: image size " + std::to_string(width_) + " x " + std::to_string(height_);
  } else if (layout_ == TLayout::None) {
    why = "PCX: " + std::to_string(planes_) + " planes of " + std::to_string(bits_) +
          " bits are not supported";
  } else {
    // Every layout stores bits_ bits of a pixel in each plane line.
    const int64_t needed = (width_ * bits_ + 7) / 8;
    if (bytesPerLine_ < needed)
      why = "PCX: " + std::to_string(bytesPerLine_) + " bytes per line cannot hold " +
            std::to_string(width_) + " pixels of " + std::to_string(bits_) + " bits";
  }
  if (why.empty()) return true;
  progress_.Fail(why);
  return false;
}

void TPcxReader::Run() {
  if (!ReadHeader()) return;
  // Whatever goes wrong from here (a short block, memory) ends the read quietly.
  try {
    Body();
  } catch (const std::bad_alloc&) {
    progress_.Fail("PCX: not enough memory");
  } catch (const std::exception& e) {
    progress_.Fail(std::string("PCX: ") + e.what());
  } catch (...) {
    progress_.Fail("PCX: unexpected failure");
  }
}

void TPcxReader::Body() {
  if (planes_ == 1 && bits_ > 4) ReadTrailingPalette();
  for (int i = 0; i < 16; ++i)
    headerPalette_[i] = TRGB{h_[16 + 3 * i + 2], h_[16 + 3 * i + 1], h_[16 + 3 * i]};
  FillParams();
  if (!CheckLayout() || preview_) return;

  const TQVPixelFormat format = layout_ == TLayout::Bits1 ? qv1g : qv24RGB;
  const int64_t lineBytes = bytesPerLine_ * planes_;
  const int64_t rowBytes =
      QVBitmapRowLen(static_cast<int32_t>(width_), QVPixelFormat2BitCount(format), 32);
  // A pair of run-length bytes gives up to 63 line bytes.
  const int64_t expansion = (rowBytes + lineBytes - 1) / lineBytes * (encoding_ == 1 ? 32 : 1);
  const int64_t dataLeft = std::min<int64_t>(size_ - 128, QVStreamBytesLeft(s_));
  if (!QVGuardImageSize(width_, height_, QVPixelFormat2BitCount(format), dataLeft, expansion,
                        progress_, "PCX"))
    return;
  if (!bmp_.Allocate(static_cast<int32_t>(width_), static_cast<int32_t>(height_), format)) {
    progress_.Fail("PCX: not enough memory for a " + std::to_string(width_) + " x " +
                   std::to_string(height_) + " image");
    return;
  }
  if (layout_ == TLayout::Indices8)
    QVMakePaletteRow(trailingPalette_, 256, table_);
  else
    QVMakePaletteRow(headerPalette_, 16, table_);
  ReadRows();
}

int64_t TPcxReader::DecodeLine(TQVReadBuffer& in, uint8_t* line, int64_t n) {
  if (encoding_ == 0) return in.Read(line, n);
  int64_t produced = 0;
  while (produced < n) {
    int64_t available = 0;
    // Two bytes, so that a run header comes with its value unless the data ends.
    const uint8_t* window = in.Window(available, 2);
    int64_t got = 0;
    const int64_t used = PcxDecodeRle(window, available, line + produced, n - produced, run_, got);
    in.Consume(used);
    produced += got;
    if (used == 0 && got == 0) break;
  }
  return produced;
}

void TPcxReader::ConvertRow(const uint8_t* line, uint8_t* row) {
  const auto width = static_cast<int32_t>(width_);
  switch (layout_) {
    case TLayout::Bits1:
      std::memcpy(row, line, static_cast<size_t>((width_ + 7) / 8));
      break;
    case TLayout::Indices8:
      QVIndicesToBGR(line, row, width, table_);
      break;
    case TLayout::Packed:
      PcxUnpackIndices(line, bits_, indices_.data(), width);
      QVIndicesToBGR(indices_.data(), row, width, table_);
      break;
    case TLayout::BitPlanes: {
      const uint8_t* planes[4] = {line, line + bytesPerLine_, line + 2 * bytesPerLine_,
                                  line + 3 * bytesPerLine_};
      PcxBitPlanesToIndices(planes, planes_, indices_.data(), width);
      QVIndicesToBGR(indices_.data(), row, width, table_);
      break;
    }
    case TLayout::Planes8:
      PcxPlanesToBGR(line, line + bytesPerLine_, line + 2 * bytesPerLine_, row, width);
      break;
    case TLayout::None:
      break;
  }
}

void TPcxReader::ReadRows() {
  const int64_t lineBytes = bytesPerLine_ * planes_;
  // The run-length decoder stores whole vectors ahead of its count.
  std::vector<uint8_t> line(static_cast<size_t>(lineBytes + 64));
  indices_.resize(static_cast<size_t>(width_));
  TQVReadBuffer in(s_, std::max<int64_t>(0, size_ - 128));
  const auto height = static_cast<int32_t>(height_);
  progress_.per1 = 100.0 / height;
  for (int32_t y = 0; y < height; ++y) {
    if (!progress_.Report(static_cast<int32_t>(Trunc(y * progress_.per1)))) return;
    auto* row = static_cast<uint8_t*>(bmp_.Scanline(y));
    const int64_t produced = DecodeLine(in, line.data(), lineBytes);
    if (produced < lineBytes) {
      // The data ends in this row: what it lacks is black, and so are the rows below.
      std::memset(line.data() + produced, 0, static_cast<size_t>(lineBytes - produced));
      if (produced > 0) ConvertRow(line.data(), row);
      for (int32_t rest = produced > 0 ? y + 1 : y; rest < height; ++rest)
        std::memset(bmp_.Scanline(rest), 0, static_cast<size_t>(bmp_.RowLen()));
      return;
    }
    ConvertRow(line.data(), row);
  }
}

}  // namespace

void ReadPcxStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, int32_t Size,
                   TProgressRec& Progress, bool Preview) {
  TPcxReader reader(Stream, Bitmap, IOParams, Size, Progress, Preview);
  reader.Run();
}
