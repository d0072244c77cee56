// TQVMask: a 1- or 8-bit mask with rows stored bottom-up and the bounding box of its set
// pixels. The bits are allocated (zeroed) on first access after AllocateBits.
#include <algorithm>
#include <cstring>

#include "raster/bitmap.h"

namespace {
// Sentinel for X1 and Y1 of an empty box. With X2 = Y2 = 0 it makes an empty box have X1 > X2.
constexpr int32_t kNone = 2147483647;
}

void TQVMask::AllocateBits(int32_t width, int32_t height, int32_t bitsPerPixel) {
  FreeBits();
  // Invalid arguments leave the mask in the freed state: zero size, no rows.
  if (width <= 0 || height <= 0 || (bitsPerPixel != 1 && bitsPerPixel != 8)) return;
  fWidth = width;
  fHeight = height;
  fBitsperpixel = bitsPerPixel;
  // Rows are padded to a 32-bit boundary. Example: width 10 at 1 bit per pixel takes 4 bytes.
  fRowlen = QVBitmapRowLen(width, bitsPerPixel, 32);
}

void TQVMask::FreeBits() {
  fBits.clear();
  fBits.shrink_to_fit();
  fWidth = fHeight = fBitsperpixel = 0;
  fRowlen = 0;
  fFull = false;
  X1 = Y1 = kNone;
  X2 = Y2 = 0;
}

uint8_t* TQVMask::Bits() {
  // The buffer is created zero-filled, fRowlen * fHeight bytes, on the first call after a
  // successful AllocateBits.
  if (fBits.empty() && fRowlen > 0) fBits.assign(static_cast<size_t>(fRowlen * fHeight), 0);
  return fBits.data();
}

uint8_t* TQVMask::GetScanLine(int32_t row) {
  uint8_t* bits = Bits();
  // Rows are stored bottom-up: with fHeight 4, row 0 starts at byte 3 * fRowlen.
  return bits ? bits + (int64_t{fHeight} - 1 - row) * fRowlen : nullptr;
}

void TQVMask::SetPixel(int32_t x, int32_t y, uint8_t alpha) {
  if (x < 0 || y < 0 || x >= fWidth || y >= fHeight) return;
  // The bounding box only grows here. Clearing a pixel never shrinks it; SyncRect recomputes it
  // from the bits.
  if (alpha) {
    X1 = std::min(X1, x), Y1 = std::min(Y1, y);
    X2 = std::max(X2, x), Y2 = std::max(Y2, y);
  }
  uint8_t* row = GetScanLine(y);
  if (fBitsperpixel == 1) {
    // Bits run most-significant first: x = 9 lands in byte 1 with mask 0x40.
    const uint8_t mask = static_cast<uint8_t>(128 >> (x & 7));
    row[x >> 3] = alpha ? (row[x >> 3] | mask) : (row[x >> 3] & ~mask);
  } else {
    row[x] = alpha;
  }
}

uint8_t TQVMask::GetPixel(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= fWidth || y >= fHeight) return 0;
  const uint8_t* row = GetScanLine(y);
  // A 1-bit mask reads back as 0 or 255 only.
  if (fBitsperpixel == 1) return (row[x >> 3] & (128 >> (x & 7))) ? 255 : 0;
  return row[x];
}

void TQVMask::Fill(uint8_t alpha) {
  if (fRowlen <= 0) return;
  // A 1-bit mask is filled a whole byte (eight pixels) at a time.
  const uint8_t byte = fBitsperpixel == 1 ? (alpha ? 0xFF : 0x00) : alpha;
  uint8_t* bits = Bits();
  std::memset(bits, byte, fBits.size());
  // Full only when every pixel is set.
  fFull = alpha == 255 || (fBitsperpixel == 1 && alpha != 0);
  if (alpha) {
    X1 = 0, Y1 = 0, X2 = fWidth - 1, Y2 = fHeight - 1;
  } else {
    X1 = Y1 = kNone;
    X2 = Y2 = 0;
  }
}

void TQVMask::Empty() {
  Fill(0);
  X1 = Y1 = kNone;
  X2 = Y2 = 0;
  fFull = false;
}

void TQVMask::SyncRect() {
  X1 = Y1 = kNone;
  X2 = Y2 = 0;
  // Scans every pixel, so the cost is width * height. The y and x kept are row and column indices,
  // not stored row order.
  for (int32_t y = 0; y < fHeight; ++y) {
    const uint8_t* row = GetScanLine(y);
    for (int32_t x = 0; x < fWidth; ++x) {
      const bool set = fBitsperpixel == 1 ? (row[x >> 3] & (128 >> (x & 7))) != 0 : row[x] != 0;
      if (!set) continue;
      X1 = std::min(X1, x), Y1 = std::min(Y1, y);
      X2 = std::max(X2, x), Y2 = std::max(Y2, y);
    }
  }
}

void TQVMask::SyncFull() {
  // A mask of zero size is never full.
  bool full = fWidth > 0 && fHeight > 0;
  for (int32_t y = 0; y < fHeight && full; ++y) {
    const uint8_t* row = GetScanLine(y);
    if (fBitsperpixel == 1) {
      // Whole bytes are compared at once. The pixels of a last partial byte are tested bit by bit,
      // so padding bits past the width do not count.
      const int32_t wholeBytes = fWidth / 8;
      for (int32_t i = 0; i < wholeBytes && full; ++i) full = row[i] == 0xFF;
      for (int32_t x = wholeBytes * 8; x < fWidth && full; ++x) full = (row[x >> 3] & (128 >> (x & 7))) != 0;
    } else {
      for (int32_t x = 0; x < fWidth && full; ++x) full = row[x] == 255;
    }
  }
  fFull = full;
}
