/*
 * Keeps the bitmap's rows either in a zeroed heap block it allocates itself or in an adopted
 * anonymous mapping that it later unmaps. Reallocate builds and fills the new block before
 * touching the old one, then frees the old rows and passes the new shape to TakeShape. TakeShape
 * resets the colour table when the format changes and bumps the generation. The canvas is always
 * reset before rows are freed, so no canvas outlives the storage it draws on. Canvas() recreates
 * it on demand through the process-wide factory.
 */
#include "platform/core/platform_bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include "platform/core/canvas.h"

namespace {
TPlatformBitmap::CanvasFactory gCanvasFactory = nullptr;

int FormatBits(TPlatformPixelFormat f) {
  switch (f) {
    case pf1bit: return 1;
    case pf8bit: return 8;
    case pf32bit: return 32;
    default: return 24;
  }
}

// Row bytes rounded up to whole 32-bit words: width 10 at 24 bits is 240 bits, (240 + 31) >> 5 = 8
// words, 32 bytes. Widening to int64 keeps width times bits from overflowing.
int64_t DibRowLen(int32_t width, int bits) { return ((int64_t{width} * bits + 31) >> 5) * 4; }
}  // namespace

TPlatformBitmap::TPlatformBitmap() = default;

TPlatformBitmap::~TPlatformBitmap() {
  canvas_.reset();
  FreeBits();
}

void TPlatformBitmap::FreeBits() {
  // A non-zero mappedBytes_ marks rows taken through AdoptMappedBits, which go back with munmap;
  // heap rows go back with free.
  if (mappedBytes_ != 0)
    munmap(bits_, mappedBytes_);
  else
    std::free(bits_);
  bits_ = nullptr;
  mappedBytes_ = 0;
}

void TPlatformBitmap::AdoptMappedBits(int32_t width, int32_t height, TPlatformPixelFormat format,
                                      uint8_t* bits, size_t mappedBytes) {
  canvas_.reset();
  FreeBits();
  bits_ = bits;
  mappedBytes_ = mappedBytes;
  TakeShape(width, height, format, DibRowLen(width, FormatBits(format)));
}

int TPlatformBitmap::BitsPerPixel() const { return FormatBits(format_); }

void TPlatformBitmap::SetCanvasFactory(CanvasFactory factory) { gCanvasFactory = factory; }

TCanvas* TPlatformBitmap::Canvas() {
  if (!canvas_ && gCanvasFactory) canvas_ = gCanvasFactory(*this);
  return canvas_.get();
}

void TPlatformBitmap::DropCanvas() { canvas_.reset(); }

void TPlatformBitmap::SetPixelFormat(TPlatformPixelFormat format) {
  if (format == format_) return;
  Reallocate(width_, height_, format, false);
}

void TPlatformBitmap::SetSize(int32_t width, int32_t height) {
  if (width == width_ && height == height_) return;
  Reallocate(width, height, format_, true);
}

void TPlatformBitmap::Reallocate(int32_t width, int32_t height, TPlatformPixelFormat format,
                                 bool keepContent) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  const int bits = FormatBits(format);
  const int64_t rowLen = DibRowLen(width, bits);
  const int64_t size = rowLen * height;
  uint8_t* fresh = nullptr;
  // A zero size leaves fresh null, so an empty bitmap holds no rows. calloc zeroes the block,
  // which makes new pixels black. Throwing here, before anything is freed or reshaped, leaves the
  // bitmap as it was.
  if (size > 0) {
    fresh = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
    if (!fresh) throw std::bad_alloc();
  }
  if (fresh && bits_) {
    const int32_t rows = std::min(height, height_);
    const int oldBits = BitsPerPixel();
    // Same depth: each kept row is copied as far as the narrower row reaches, for the smaller of
    // the two heights. Any other change between depths outside 24 and 32 keeps the zeroed block.
    if (keepContent && oldBits == bits) {
      const int64_t n = std::min(rowLen, rowLen_);
      for (int32_t y = 0; y < rows; ++y) std::memcpy(fresh + y * rowLen, bits_ + y * rowLen_, n);
    } else if ((oldBits == 24 || oldBits == 32) && (bits == 24 || bits == 32)) {
      // Between the two true-colour depths the pixels are kept.
      const int32_t cols = std::min(width, width_);
      const int sIn = oldBits / 8, sOut = bits / 8;
      for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* s = bits_ + y * rowLen_;
        uint8_t* d = fresh + y * rowLen;
        for (int32_t x = 0; x < cols; ++x, s += sIn, d += sOut) {
          d[0] = s[0], d[1] = s[1], d[2] = s[2];
          // From 24 to 32 bits the fourth byte is zeroed; from 32 to 24 it is dropped.
          if (sOut == 4) d[3] = 0;
        }
      }
    }
  }
  canvas_.reset();
  FreeBits();
  bits_ = fresh;
  TakeShape(width, height, format, rowLen);
}

void TPlatformBitmap::TakeShape(int32_t width, int32_t height, TPlatformPixelFormat format,
                                int64_t rowLen) {
  const int bits = FormatBits(format);
  width_ = width;
  height_ = height;
  rowLen_ = rowLen;
  // The table is rebuilt only on a format change, so a resize keeps a palette set through
  // SetColorTable.
  if (format != format_) {
    colorTable_.clear();
    if (bits == 1) colorTable_ = {TRGBQuad{0, 0, 0, 0}, TRGBQuad{255, 255, 255, 0}};
    if (bits == 8) {
      colorTable_.resize(256);
      for (int i = 0; i < 256; ++i) colorTable_[i] = TRGBQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    }
  }
  format_ = format;
  ++generation_;
}

void TPlatformBitmap::SetColorTable(const TRGBQuad* entries, int count) {
  // Entries beyond the table are ignored; 24- and 32-bit bitmaps have an empty table, so nothing
  // is set.
  const int n = std::min(count, ColorTableSize());
  for (int i = 0; i < n; ++i) colorTable_[i] = entries[i];
}

void TPlatformBitmap::SetColorTableEntry(int index, TRGBQuad entry) {
  if (index >= 0 && index < ColorTableSize()) colorTable_[index] = entry;
}
