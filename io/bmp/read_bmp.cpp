// The BMP reader. Layout (little-endian): a 14-byte file header ("BM", file size, two
// reserved words, offset of the pixels), an info header whose first number is its size
// (12: OS/2 core header; anything else: the Windows header, of which 64 bytes are used),
// the bit-field masks, the colour table, and rows padded to 4 bytes, stored bottom-up
// unless the height is negative.
#include "io/bmp/read_bmp.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "io/bmp/read_bmp_format.h"
#include "io/reader_guard.h"
#include "raster/settings.h"

namespace bmp {

// Finds where a bit-field mask's channel lies: the shift is the lowest set bit and the bit count
// is the run of set bits above it, so 0x03E0 gives shift 5, 5 bits, and 0xFFFFFFFF gives shift 0,
// 32 bits. The count stops at the first clear bit, so bits above a gap are not counted.
TChannel MakeChannel(uint32_t mask) {
  TChannel c;
  c.mask = mask;
  // A zero mask has no set bit to find, so the first loop below would never end.
  if (mask == 0) return c;
  while (((mask >> c.shift) & 1u) == 0) ++c.shift;
  while (c.shift + c.bits < 32 && ((mask >> (c.shift + c.bits)) & 1u) != 0) ++c.bits;
  return c;
}

}  // namespace bmp

namespace {

using namespace bmp;

// Little-endian reads: BMP stores every multi-byte number lowest byte first.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Values gathered from the file and info headers. Width and height are 64-bit so that negating a
// top-down height of INT32_MIN still fits. The compression defaults to kRGB because the 12-byte
// OS/2 header has no compression field.
struct THeader {
  uint32_t fileSize = 0;
  uint32_t pixelOffset = 0;
  uint32_t headerSize = 0;
  int64_t width = 0, height = 0;
  bool topDown = false;
  int32_t bitCount = 0;
  uint32_t compression = kRGB;
  uint32_t imageSize = 0;
  int32_t ppmX = 0, ppmY = 0;
  uint32_t colorsUsed = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  bool haveMasks = false;
  bool haveAlphaMask = false;
};

// Pixels per metre to dots per inch, halves to even; 0 gives the default.
int32_t PpmToDpi(int32_t ppm, int32_t fallback) {
  // ppm / 100 * 2.54 is ppm * 0.0254, so 3780 ppm gives 96.01, which rounds to 96. Any value that
  // rounds to 0, such as 19 ppm giving 0.48, also falls back to the default.
  const int64_t dpi = Round(static_cast<double>(ppm) / 100.0 * 2.54);
  return dpi == 0 ? fallback : static_cast<int32_t>(dpi);
}

// Reads one BMP from the stream into the bitmap, the parameters record and, for 16- or 32-bit
// images with alpha, the mask. Run calls ReadHeaders, FillParams and CheckSupported, seeks to the
// pixels, allocates, then calls one row reader. Each failure ends Run after progress_.Fail.
class TBMPReader {
 public:
  TBMPReader(TStream& stream, TQVBitmap& bitmap, int32_t blockDim, TIOParams& params,
             TProgressRec& progress, bool preview, bool missingFileHead,
             std::unique_ptr<TQVMask>& alpha, bool ignoreAlpha)
      : s_(stream), bmp_(bitmap), blockDim_(blockDim), p_(params), progress_(progress),
        preview_(preview), missingFileHead_(missingFileHead), alpha_(alpha), ignoreAlpha_(ignoreAlpha) {}

  void Run();

 private:
  bool ReadHeaders();
  bool ReadPalette(int64_t entries, int32_t entrySize);
  void FillParams();
  bool CheckSupported();
  TQVPixelFormat ChooseFormat() const;
  bool IsGrey16() const;
  bool Step(int32_t fileRow);
  void FillUndefined();

  void ReadDirectRows();       // 24 bits, and 1 bit into qv1g
  void ReadPaletteRows();      // 1, 2, 4 and 8 bits through the palette
  void ReadBitfieldRows();     // 16 and 32 bits
  void ReadRLE();

  TStream& s_;
  TQVBitmap& bmp_;
  int32_t blockDim_;
  TIOParams& p_;
  TProgressRec& progress_;
  bool preview_, missingFileHead_;
  std::unique_ptr<TQVMask>& alpha_;
  bool ignoreAlpha_;

  int64_t start_ = 0;
  THeader h_;
  TRowOrder order_;
  int64_t rowSize_ = 0;
  TPaletteLUT lut_{};
  int32_t paletteCount_ = 0;
  bool native_ = false;
};

// Positions in the file are taken relative to start_, so a BMP embedded in a larger stream works.
bool TBMPReader::ReadHeaders() {
  start_ = s_.Position();
  uint8_t fh[14] = {};
  // Resources and callers without the 14-byte head get "BM" and the stream size supplied instead.
  // Their pixel offset stays 0, so the pixels are read from right after the headers and palette.
  if (p_.IsResource || missingFileHead_) {
    fh[0] = 'B';
    fh[1] = 'M';
    const int64_t size = s_.Size();
    h_.fileSize = static_cast<uint32_t>(std::min<int64_t>(size, UINT32_MAX));
  } else {
    if (s_.Read(fh, 14) != 14) {
      progress_.Fail("BMP: the file is shorter than its 14-byte header");
      return false;
    }
    h_.fileSize = Get32(fh + 2);
    h_.pixelOffset = Get32(fh + 10);
  }
  // With no block size given, the file size bounds how much pixel data Run and ReadRLE will read.
  if (h_.fileSize != 0 && blockDim_ <= 0) blockDim_ = static_cast<int32_t>(std::min<uint32_t>(h_.fileSize, INT32_MAX));
  if (fh[0] != 'B' || fh[1] != 'M') {
    progress_.Fail("BMP: the file does not begin with \"BM\"");
    return false;
  }
  uint8_t sizeBytes[4] = {};
  if (s_.Read(sizeBytes, 4) != 4) {
    progress_.Fail("BMP: the file ends before its info header");
    return false;
  }
  // The size is only peeked at: stepping back lets the header read below start at its size field,
  // at offset 0.
  s_.Seek(-4, TSeekOrigin::soCurrent);
  h_.headerSize = Get32(sizeBytes);
  // Any colour map left from an earlier read is dropped before a new palette may be read.
  p_.FreeColorMap();
  const int64_t headerStart = s_.Position();

  if (h_.headerSize == 12) {
    // OS/2 core header: 16-bit sizes, always bottom-up, 3-byte palette entries.
    uint8_t ch[12] = {};
    if (s_.Read(ch, 12) != 12) {
      progress_.Fail("BMP: the file ends inside its info header");
      return false;
    }
    p_.BMP_Version = ioBMP_BMOS2V1;
    // Core header layout: size at 0, 16-bit width at 4, height at 6, planes at 8, bit count at 10.
    h_.width = Get16(ch + 4);
    h_.height = Get16(ch + 6);
    h_.bitCount = Get16(ch + 10);
    if (h_.bitCount <= 8) {
      int64_t entries = int64_t{1} << h_.bitCount;
      // A palette shorter than 2^depth (the pixels start earlier) is read as far as it goes.
      if (h_.pixelOffset != 0) {
        // The palette starts after 14 + 12 header bytes, with 3 bytes per entry. An 8-bit file
        // whose pixels start at offset 74 has room for (74 - 26) / 3 = 16 entries, not 256.
        const int64_t room = (static_cast<int64_t>(h_.pixelOffset) - 14 - 12) / 3;
        if (room >= 0 && room < entries) entries = room;
      }
      if (!ReadPalette(entries, 3)) return false;
    }
  } else {
    // The bit count lies at offset 14, so a smaller header cannot hold it.
    if (h_.headerSize < 16) {
      progress_.Fail("BMP: info header size " + std::to_string(h_.headerSize) + " is too small");
      return false;
    }
    uint8_t ih[64] = {};
    // At most 64 bytes are read and the rest of ih stays zero. The seek then skips any longer
    // header, such as a 108- or 124-byte one.
    const int64_t want = std::min<uint32_t>(64, h_.headerSize);
    if (s_.Read(ih, want) != want) {
      progress_.Fail("BMP: the file ends inside its info header");
      return false;
    }
    s_.SetPosition(headerStart + h_.headerSize);
    p_.BMP_Version = h_.headerSize == 40 ? ioBMP_BM3 : h_.headerSize == 64 ? ioBMP_BMOS2V2 : ioBMP_BM;
    // The height is read as signed; a negative height marks rows stored top to bottom.
    const int32_t height = static_cast<int32_t>(Get32(ih + 8));
    h_.width = static_cast<int32_t>(Get32(ih + 4));
    h_.height = height;
    if (height < 0) {
      h_.topDown = true;
      h_.height = -static_cast<int64_t>(height);
    }
    h_.bitCount = Get16(ih + 14);
    h_.compression = Get32(ih + 16);
    h_.imageSize = Get32(ih + 20);
    h_.ppmX = static_cast<int32_t>(Get32(ih + 24));
    h_.ppmY = static_cast<int32_t>(Get32(ih + 28));
    h_.colorsUsed = Get32(ih + 32);
    // Counts above 256 are ignored, and a count of 0 with 8 or fewer bits means the full
    // 2^bitCount entries, for example 16 for 4 bits.
    if (h_.colorsUsed > 256) h_.colorsUsed = 0;
    if (h_.colorsUsed == 0 && h_.bitCount <= 8) h_.colorsUsed = 1u << h_.bitCount;
    if (h_.compression == kBitfields || h_.compression == kAlphaBitfields) {
      const int maskCount = h_.compression == kAlphaBitfields ? 4 : 3;
      // Headers of 52 bytes or more carry the red, green and blue masks at offsets 40 to 51, and
      // headers of 56 bytes or more carry the alpha mask at 52. Shorter headers are followed by 3
      // masks, or 4 for kAlphaBitfields, in the stream.
      if (h_.headerSize >= 52) {
        // Version 2 and later headers hold the masks themselves.
        for (int i = 0; i < 3; ++i) h_.masks[i] = Get32(ih + 40 + 4 * i);
        if (h_.headerSize >= 56) {
          h_.masks[3] = Get32(ih + 52);
          h_.haveAlphaMask = true;
        }
      } else {
        uint8_t m[16] = {};
        if (s_.Read(m, 4 * maskCount) != 4 * maskCount) {
          progress_.Fail("BMP: the file ends inside its bit-field masks");
          return false;
        }
        for (int i = 0; i < maskCount; ++i) h_.masks[i] = Get32(m + 4 * i);
        h_.haveAlphaMask = maskCount == 4;
      }
      h_.haveMasks = true;
    }
    if (h_.colorsUsed > 0 && h_.bitCount <= 8 && !ReadPalette(h_.colorsUsed, 4)) return false;
  }
  return true;
}

// Entries are 3 bytes in OS/2 files and 4 bytes in Windows files, whose fourth byte is skipped.
// The callers never ask for more than 256 entries. The palette is copied both into the parameters
// and into lut_, which the row readers index, and reading never fails.
bool TBMPReader::ReadPalette(int64_t entries, int32_t entrySize) {
  std::vector<uint8_t> raw(static_cast<size_t>(entries * entrySize));
  const int64_t got = s_.Read(raw.data(), static_cast<int64_t>(raw.size()));
  // A palette cut short keeps the entries that are complete.
  const int64_t complete = got / entrySize;
  // If only 10 bytes of a 4-byte palette arrive, then complete is 2. Entries of lut_ past the
  // count keep their zero initial value.
  p_.SetColorMapCount(static_cast<int32_t>(complete));
  for (int64_t i = 0; i < complete; ++i) {
    const uint8_t* e = raw.data() + i * entrySize;
    const TRGB c{e[0], e[1], e[2]};
    p_.ColorMap()[i] = c;
    lut_.entries[i] = c;
  }
  paletteCount_ = static_cast<int32_t>(complete);
  return true;
}

// Reports the image as the file describes it. 16-bit data is given as 5 bits by 3 samples whatever
// its masks, and depths outside the switch leave the sample fields unchanged.
void TBMPReader::FillParams() {
  p_.Width = p_.OriginalWidth = static_cast<int32_t>(h_.width);
  p_.Height = p_.OriginalHeight = static_cast<int32_t>(h_.height);
  switch (h_.bitCount) {
    case 1: case 2: case 4: case 8:
      p_.BitsPerSample = h_.bitCount;
      p_.SamplesPerPixel = 1;
      break;
    case 16: p_.BitsPerSample = 5; p_.SamplesPerPixel = 3; break;
    case 24: p_.BitsPerSample = 8; p_.SamplesPerPixel = 3; break;
    case 32: p_.BitsPerSample = 8; p_.SamplesPerPixel = 4; break;
    default: break;
  }
  const TQVGlobalSettings& g = QVGlobalSettings();
  // The OS/2 core header has no resolution fields.
  if (h_.headerSize == 12) {
    p_.SetDpiX(g.DefaultDPIX);
    p_.SetDpiY(g.DefaultDPIY);
  } else {
    p_.SetDpiX(PpmToDpi(h_.ppmX, g.DefaultDPIX));
    p_.SetDpiY(PpmToDpi(h_.ppmY, g.DefaultDPIY));
  }
  p_.SetImageCount(1);
  // Compressions other than these four leave BMP_Compression as it was.
  if (h_.compression == kRGB || h_.compression == kBitfields)
    p_.BMP_Compression = ioBMP_UNCOMPRESSED;
  else if (h_.compression == kRLE8 || h_.compression == kRLE4)
    p_.BMP_Compression = ioBMP_RLE;
}

// Rejects what this reader cannot decode, with the reason, before anything is allocated.
bool TBMPReader::CheckSupported() {
  // The tests run in order, and the first one that matches supplies the reason. Rejection comes
  // after FillParams, so the parameters still describe a file that is not decoded.
  const int32_t bits = h_.bitCount;
  const uint32_t comp = h_.compression;
  std::string why;
  if (h_.width < 0) {
    why = "BMP: negative width " + std::to_string(h_.width);
  } else if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    why = "BMP: unsupported bit depth " + std::to_string(bits);
  } else if (comp == kRLE8 && bits != 8) {
    why = "BMP: RLE8 compression needs 8 bits per pixel, not " + std::to_string(bits);
  } else if (comp == kRLE4 && bits != 4) {
    why = "BMP: RLE4 compression needs 4 bits per pixel, not " + std::to_string(bits);
  } else if ((comp == kRLE8 || comp == kRLE4) && h_.topDown) {
    why = "BMP: run-length compressed bitmaps cannot be stored top-down";
  } else if ((comp == kBitfields || comp == kAlphaBitfields) && bits != 16 && bits != 32) {
    why = "BMP: compression " + std::to_string(comp) + " is not supported at " + std::to_string(bits) +
          " bits per pixel";
  } else if (comp != kRGB && comp != kRLE8 && comp != kRLE4 && comp != kBitfields && comp != kAlphaBitfields) {
    why = comp == kJPEG ? "BMP: embedded JPEG data is not supported"
          : comp == kPNG ? "BMP: embedded PNG data is not supported"
                         : "BMP: unknown compression " + std::to_string(comp);
  }
  if (why.empty()) return true;
  progress_.Fail(why);
  return false;
}

// 16-bit words are grey levels when one of the masks spans all 32 bits.
bool TBMPReader::IsGrey16() const {
  // Only a mask of 0xFFFFFFFF yields 32 bits, because MakeChannel counts one unbroken run.
  if (h_.bitCount != 16 || !h_.haveMasks) return false;
  for (int i = 0; i < 3; ++i)
    if (MakeChannel(h_.masks[i]).bits == 32) return true;
  return false;
}

// native_ must already be set, which Run does just before calling this. 24- and 32-bit data always
// become qv24RGB, and 16-bit data becomes qv16g only for native grey.
TQVPixelFormat TBMPReader::ChooseFormat() const {
  // Either order of black and white counts; ReadDirectRows inverts the bits for white-first
  // palettes.
  const bool blackWhite =
      paletteCount_ == 2 && ((lut_.entries[0] == TRGB{0, 0, 0} && lut_.entries[1] == TRGB{255, 255, 255}) ||
                             (lut_.entries[0] == TRGB{255, 255, 255} && lut_.entries[1] == TRGB{0, 0, 0}));
  switch (h_.bitCount) {
    case 1:
      // A two-colour palette other than black and white needs its colours.
      if (blackWhite || paletteCount_ == 0) return qv1g;
      return native_ ? qv8p : qv24RGB;
    case 2: case 4: case 8: return native_ ? qv8p : qv24RGB;
    case 16: return native_ && IsGrey16() ? qv16g : qv24RGB;
    default: return qv24RGB;
  }
}

bool TBMPReader::Step(int32_t fileRow) {
  // per1 is 100 / height, so row 50 of 200 reports 25 percent. A false result from Report stops
  // the row reader at that row.
  const int32_t percentage = static_cast<int32_t>(Trunc(fileRow * progress_.per1));
  return progress_.Report(percentage);
}

void TBMPReader::Run() {
  if (!ReadHeaders()) return;
  FillParams();
  if (!CheckSupported()) return;
  // The offset is counted from start_ and must lie within the bytes the stream holds from there.
  if (h_.pixelOffset != 0) {
    if (static_cast<int64_t>(h_.pixelOffset) > s_.Size() - start_) {
      progress_.Fail("BMP: pixel data offset " + std::to_string(h_.pixelOffset) + " is past the end of the file");
      return;
    }
    s_.SetPosition(start_ + h_.pixelOffset);
  }
  const int64_t pos = s_.Position();
  // The header's image size is used only when no block size is known; otherwise the data runs from
  // here to start_ + blockDim_. With a 1000-byte file and pixels at 54, that is 946 bytes.
  // Anything non-positive or beyond the stream's end becomes the bytes that are left.
  int64_t dataSize = h_.imageSize;
  if (blockDim_ > 0) dataSize = start_ + blockDim_ - pos;
  const int64_t left = QVStreamBytesLeft(s_);
  if (dataSize <= 0 || dataSize > left) dataSize = left;
  // A size of 0 reads as parameters only.
  if (h_.width == 0 || h_.height == 0 || preview_) return;

  native_ = p_.IsNativePixelFormat;
  const bool rle = h_.compression == kRLE8 || h_.compression == kRLE4;
  const TQVPixelFormat format = ChooseFormat();
  const int32_t outBits = QVPixelFormat2BitCount(format);
  // One input byte yields at most outBits / bitCount bytes of rows, and far more for
  // run-length data.
  const int64_t expansion = rle ? 1024 : std::max<int64_t>(1, (outBits + h_.bitCount - 1) / h_.bitCount);
  if (!QVGuardImageSize(h_.width, h_.height, outBits, dataSize, expansion, progress_, "BMP")) return;
  const int32_t width = static_cast<int32_t>(h_.width), height = static_cast<int32_t>(h_.height);
  if (!bmp_.Allocate(width, height, format)) {
    progress_.Fail("BMP: not enough memory for a " + std::to_string(width) + " x " + std::to_string(height) + " image");
    return;
  }
  if (format == qv8p) {
    for (int32_t i = 0; i < paletteCount_; ++i) bmp_.SetPalette(i, lut_.entries[i]);
    // The used count follows the depth, not the number of entries the file gave.
    bmp_.SetPaletteUsed(h_.bitCount == 8 ? 256 : 1 << h_.bitCount);
  }
  order_.height = height;
  order_.topDown = h_.topDown;
  // Rows pad to whole 32-bit words: 10 pixels at 24 bits is (240 + 31) / 32 * 4 = 32 bytes.
  rowSize_ = (static_cast<int64_t>(width) * h_.bitCount + 31) / 32 * 4;
  progress_.per1 = 100.0 / height;
  // Rows the data does not reach, and pixels run-length data skips, are defined: the
  // colour of palette index 0 (black without a palette).
  if (rle || rowSize_ * height > dataSize) FillUndefined();

  if (rle)
    ReadRLE();
  else if (h_.bitCount == 24 || format == qv1g)
    ReadDirectRows();
  else if (h_.bitCount <= 8)
    ReadPaletteRows();
  else
    ReadBitfieldRows();
}

// Background for rows the decoders may leave untouched. lut_ is zero-initialised, so a file
// without a palette gives black.
void TBMPReader::FillUndefined() {
  const int32_t width = bmp_.Width(), height = bmp_.Height();
  const TQVPixelFormat format = bmp_.PixelFormat();
  for (int32_t y = 0; y < height; ++y) {
    auto* row = static_cast<uint8_t*>(bmp_.Scanline(y));
    if (format == qv24RGB) {
      const TRGB c = lut_.entries[0];
      for (int32_t x = 0; x < width; ++x) {
        // qv24RGB rows hold blue, green, red in that order.
        row[3 * x] = c.b;
        row[3 * x + 1] = c.g;
        row[3 * x + 2] = c.r;
      }
    } else {
      // Other formats get zero bytes, which is palette index 0 in qv8p.
      std::memset(row, 0, static_cast<size_t>(bmp_.RowLen()));
    }
  }
}

// Rows whose stored form is the bitmap's own: 24-bit rows, 1-bit rows into qv1g.
void TBMPReader::ReadDirectRows() {
  const int32_t height = order_.height;
  // When the bitmap row has exactly the padded file length, rows are read straight into it.
  // Otherwise they go through a buffer and only the shorter of the two lengths is copied.
  const bool direct = bmp_.RowLen() == rowSize_;
  std::vector<uint8_t> buffer(direct ? 0 : static_cast<size_t>(rowSize_));
  for (int32_t i = 0; i < height; ++i) {
    if (!Step(i)) return;
    auto* row = static_cast<uint8_t*>(bmp_.Scanline(order_.BitmapRow(i)));
    if (direct) {
      // A short read stops decoding, and the earlier rows are kept.
      if (s_.Read(row, rowSize_) != rowSize_) break;
    } else {
      if (s_.Read(buffer.data(), rowSize_) != rowSize_) break;
      std::memcpy(row, buffer.data(), static_cast<size_t>(std::min<int64_t>(rowSize_, bmp_.RowLen())));
    }
  }
  // In the bitmap a set bit is white; a palette of (white, black) stores it inverted.
  if (bmp_.PixelFormat() == qv1g && paletteCount_ == 2 && lut_.entries[0] == TRGB{255, 255, 255}) {
    const int64_t len = bmp_.RowLen();
    for (int32_t y = 0; y < height; ++y) {
      auto* row = static_cast<uint8_t*>(bmp_.Scanline(y));
      for (int64_t k = 0; k < len; ++k) row[k] = static_cast<uint8_t>(~row[k]);
    }
  }
}

// 1, 2, 4 and 8 bits: indices through the palette, or kept as indices in native mode.
void TBMPReader::ReadPaletteRows() {
  const int32_t width = bmp_.Width(), height = order_.height, bits = h_.bitCount;
  const bool native = bmp_.PixelFormat() == qv8p;
  std::vector<uint8_t> buffer(static_cast<size_t>(rowSize_) + 32);
  // Pixels per byte: 8 for 1 bit, 4 for 2 bits, 2 for 4 bits.
  const int perByte = 8 / bits;
  const uint8_t mask = static_cast<uint8_t>((1 << bits) - 1);
  for (int32_t i = 0; i < height; ++i) {
    if (!Step(i)) return;
    // A short read ends decoding. The rows not yet read keep what FillUndefined gave them.
    if (s_.Read(buffer.data(), rowSize_) != rowSize_) return;
    auto* row = static_cast<uint8_t*>(bmp_.Scanline(order_.BitmapRow(i)));
    const uint8_t* src = buffer.data();
    if (bits == 8) {
      if (native) {
        std::memcpy(row, src, static_cast<size_t>(width));
      } else {
        for (int32_t x = 0; x < width; ++x) {
          const TRGB& c = lut_.entries[src[x]];
          row[3 * x] = c.b;
          row[3 * x + 1] = c.g;
          row[3 * x + 2] = c.r;
        }
      }
      continue;
    }
    for (int32_t x = 0; x < width; ++x) {
      // The leftmost pixel is in the high bits. At 4 bits, x = 0 shifts by 4 and x = 1 shifts by
      // 0.
      const int shift = 8 - bits * (x % perByte + 1);
      const uint8_t index = static_cast<uint8_t>((src[x / perByte] >> shift) & mask);
      if (native) {
        row[x] = index;
      } else {
        // An index past the file's palette reads a zero entry of lut_, because indices never
        // exceed 255.
        const TRGB& c = lut_.entries[index];
        row[3 * x] = c.b;
        row[3 * x + 1] = c.g;
        row[3 * x + 2] = c.r;
      }
    }
  }
}

// 16 and 32 bits: each word split by its channel masks.
void TBMPReader::ReadBitfieldRows() {
  const int32_t width = bmp_.Width(), height = order_.height, bits = h_.bitCount;
  uint32_t masks[4];
  bool alphaFromMask;
  // Masks from the file are taken as they are. Without them the defaults below apply, and only the
  // 32-bit default has alpha.
  if (h_.haveMasks) {
    std::copy(h_.masks, h_.masks + 4, masks);
    alphaFromMask = h_.haveAlphaMask && h_.masks[3] != 0;
  } else if (bits == 16) {
    // 5-5-5 with one unused bit.
    masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F; masks[3] = 0;
    alphaFromMask = false;
  } else {
    // 8-8-8 with the fourth byte as alpha.
    masks[0] = 0x00FF0000; masks[1] = 0x0000FF00; masks[2] = 0x000000FF; masks[3] = 0xFF000000;
    alphaFromMask = true;
  }
  const TChannel r = MakeChannel(masks[0]), g = MakeChannel(masks[1]), b = MakeChannel(masks[2]);
  const TChannel a = MakeChannel(masks[3]);
  // A mask of all 32 bits marks 16-bit grey levels.
  const bool grey = bits == 16 && (r.bits == 32 || g.bits == 32 || b.bits == 32);
  const bool wantAlpha = alphaFromMask && !ignoreAlpha_;
  uint8_t* alphaRows = nullptr;
  std::vector<uint8_t> alphaPlane;
  if (wantAlpha) {
    // The plane starts opaque, so pixels of rows never read count as opaque.
    alphaPlane.assign(static_cast<size_t>(width) * height, 255);
    alphaRows = alphaPlane.data();
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(rowSize_));
  bool allOpaque = true, allClear = true;
  int32_t rowsRead = 0;
  for (int32_t i = 0; i < height; ++i) {
    if (!Step(i)) break;
    if (s_.Read(buffer.data(), rowSize_) != rowSize_) break;
    ++rowsRead;
    const int32_t y = order_.BitmapRow(i);
    auto* row = static_cast<uint8_t*>(bmp_.Scanline(y));
    const uint8_t* src = buffer.data();
    uint8_t* alphaRow = wantAlpha ? alphaRows + static_cast<size_t>(y) * width : nullptr;
    // This path copies the colour bytes without mask arithmetic. Its alpha comes from the fourth
    // byte only for mask 0xFF000000; any other alpha mask drops through to the general alpha loop
    // below.
    if (bits == 32 && masks[0] == 0x00FF0000 && masks[1] == 0x0000FF00 && masks[2] == 0x000000FF) {
      // The common layout: blue, green, red, alpha bytes.
      for (int32_t x = 0; x < width; ++x) {
        row[3 * x] = src[4 * x];
        row[3 * x + 1] = src[4 * x + 1];
        row[3 * x + 2] = src[4 * x + 2];
      }
      if (alphaRow != nullptr && masks[3] == 0xFF000000) {
        for (int32_t x = 0; x < width; ++x) {
          const uint8_t v = src[4 * x + 3];
          alphaRow[x] = v;
          allOpaque &= v == 255;
          allClear &= v == 0;
        }
        // Skipping the general alpha loop avoids storing this row's alpha twice.
        continue;
      }
    } else if (grey && bmp_.PixelFormat() == qv16g) {
      // Native: the grey levels as they are.
      auto* out = reinterpret_cast<uint16_t*>(row);
      // The grey words are kept whole as 16-bit samples.
      for (int32_t x = 0; x < width; ++x) out[x] = Get16(src + 2 * x);
    } else if (grey) {
      for (int32_t x = 0; x < width; ++x) {
        // The high byte of the word is used as the 8-bit grey level in all three colour bytes.
        const uint8_t high = src[2 * x + 1];
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = high;
      }
    } else {
      for (int32_t x = 0; x < width; ++x) {
        // Any masks, including ones wider than 8 bits, go through ChannelValue for each channel.
        const uint32_t w = bits == 16 ? Get16(src + 2 * x) : Get32(src + 4 * x);
        row[3 * x] = ChannelValue(w, b);
        row[3 * x + 1] = ChannelValue(w, g);
        row[3 * x + 2] = ChannelValue(w, r);
      }
    }
    if (alphaRow != nullptr) {
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t w = bits == 16 ? Get16(src + 2 * x) : Get32(src + 4 * x);
        const uint8_t v = ChannelValue(w, a);
        alphaRow[x] = v;
        allOpaque &= v == 255;
        allClear &= v == 0;
      }
    }
  }
  // Alpha bytes that are all 255 or all 0 carry no transparency.
  if (!wantAlpha || rowsRead == 0 || allOpaque || allClear) return;
  // A mask object is made only when the caller passed none, then sized to 8 bits per pixel and
  // filled from the plane.
  if (!alpha_) alpha_ = std::make_unique<TQVMask>();
  alpha_->AllocateBits(width, height, 8);
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(alpha_->GetScanLine(y), alphaRows + static_cast<size_t>(y) * width, static_cast<size_t>(width));
}

void TBMPReader::ReadRLE() {
  // Run-length data is read in one piece up to start_ + blockDim_. When there is no block size, or
  // the block ends before here, everything left in the stream is read.
  const int64_t count = QVStreamBytesLeft(s_);
  std::vector<uint8_t> data;
  const int64_t want = std::min<int64_t>(count, start_ + blockDim_ - s_.Position() > 0 && blockDim_ > 0
                                                    ? start_ + blockDim_ - s_.Position()
                                                    : count);
  data.resize(static_cast<size_t>(std::max<int64_t>(want, 0)));
  // got may fall short of the request, and only got bytes are passed to the decoder.
  const int64_t got = s_.Read(data.data(), static_cast<int64_t>(data.size()));
  TRLEContext ctx;
  ctx.bitmap = &bmp_;
  ctx.width = bmp_.Width();
  ctx.height = order_.height;
  ctx.order = order_;
  ctx.native = bmp_.PixelFormat() == qv8p;
  ctx.palette = &lut_;
  ctx.per1 = progress_.per1;
  // The decoders report progress through this reader's record, so Report can stop them the same
  // way it stops row reading.
  ctx.progress = [this](int32_t percentage) { return progress_.Report(percentage); };
  if (h_.compression == kRLE8)
    DecodeRLE8(data.data(), got, ctx);
  else
    DecodeRLE4(data.data(), got, ctx);
}

}  // namespace

// A new reader is built for each call. Failures leave their reason in progress, and the results go
// into bitmap, params and alphaChannel.
void BMPReadStream(TStream& stream, TQVBitmap& bitmap, int32_t blockDim, TIOParams& params,
                   TProgressRec& progress, bool preview, bool missingFileHead,
                   std::unique_ptr<TQVMask>& alphaChannel, bool ignoreAlpha) {
  TBMPReader reader(stream, bitmap, blockDim, params, progress, preview, missingFileHead, alphaChannel,
                    ignoreAlpha);
  reader.Run();
}
