// Whole-image copies (Assign, AssignImage) and rectangle copies (CopyRectTo,
// MergeAlphaRectTo) with their clipping.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "raster/bitmap.h"
#include "raster/stream_copy.h"

namespace {

// A whole-image copy overwrites every row right after allocating, so a one-block memory
// storage (`plainBlock`) of exactly the source's shape can take the new image as it is,
// without fresh pages. Leaves it as a fresh allocation would: palette cleared, not full.
bool KeepsStorageFor(TQVBitmap& self, TQVBitmap& source, bool plainBlock) {
  // Only a storage of one allocated memory block qualifies: neither bitmap may be virtual, and
  // this one must live in memory. A false result leaves the caller's fFullReallocate set, so
  // Allocate builds new storage.
  if (!plainBlock || self.IsVirtual() || source.IsVirtual() || self.Location() != qvMemory) return false;
  // The shape must match exactly: width, height and pixel format.
  if (source.Width() != self.Width() || source.Height() != self.Height() || source.PixelFormat() != self.PixelFormat())
    return false;
  // Rows keep their length (the alignment may have followed the source's) and are copied
  // whole; the size still belongs in memory.
  const int64_t rowLen = self.RowLen();
  // The row length recomputed from width, bit count and alignment must equal the stored one, and
  // the source rows must be just as long, so rows copy whole. The image must also not exceed
  // MinFileSize: for example, 1000-byte rows times 500 rows is 500000 bytes, compared against that
  // limit.
  if (QVBitmapRowLen(self.Width(), self.BitCount(), self.BitAlignment()) != rowLen || source.RowLen() != rowLen ||
      rowLen * self.Height() > self.MinFileSize())
    return false;
  // An indexed block gets an all-black palette, as after a fresh allocation; the caller's
  // CopyPaletteTo then writes the source palette over it.
  if (self.PixelFormat() == qv8p)
    for (int32_t i = 0; i < 256; ++i) self.SetPalette(i, TRGB{0, 0, 0});
  // The full flag is cleared so that no stale value survives; Assign later sets it from the
  // source.
  self.SetFull(false);
  return true;
}

}  // namespace

// Copies everything from another TQVBitmap: pixels, orientation, full flag, adjustments, profiles,
// params and alpha channel. A source of another type, or this bitmap itself, is ignored.
void TQVBitmap::Assign(TQVBaseBitmap* sourceBase) {
  auto* source = dynamic_cast<TQVBitmap*>(sourceBase);
  if (!source || source == this) return;
  // fFullReallocate starts as true and is cleared only when KeepsStorageFor accepts the current
  // block.
  fFullReallocate = true;
  // An empty source empties this bitmap and carries over only the format. A platform bitmap keeps
  // its pixels instead.
  if (source->IsEmpty()) {
    // A platform bitmap that the view draws on keeps its pixels.
    if (fLocation == qvTBitmap) return;
    FreeImage(!fIsAlpha);
    fPixelFormat = source->fPixelFormat;
  } else {
    // A platform bitmap keeps its own row alignment; any other storage takes the source's.
    if (fLocation != qvTBitmap) fBitAlignment = source->fBitAlignment;
    fOrigin = source->fOrigin;
    // The block counts as plain only if this bitmap allocated it and wraps no outside memory or
    // platform bitmap. It must also have no fragments or file buffer.
    const bool plainBlock = fMemoryAllocated != nullptr && fMemory != nullptr && !fEncapsulatedFromMemory &&
                            !fEncapsulatedFromTBitmap && fVclBitmap == nullptr && fFragments.empty() && !fFileBuffer;
    // This check runs before Allocate because it reads the current shape and storage.
    if (KeepsStorageFor(*this, *source, plainBlock)) fFullReallocate = false;
    // If Allocate fails, no pixels are copied, but the full flag and the settings below are still
    // taken from the source.
    if (Allocate(source->Width(), source->Height(), source->PixelFormat())) {
      if (fPixelFormat == source->fPixelFormat)
        CopyRowsFrom(source);
      else
        ConvertPixelsFrom(source);  // 16-bit grey kept as 8 bits by the platform bitmap
      source->CopyPaletteTo(this);
      AdjustCanvasOrientation();
    }
    fFull = source->fFull;
  }
  // These settings are copied even when the source is empty.
  fPaletteUsed = source->fPaletteUsed;
  CopyAdjustmentsFrom(*source);
  DefaultDitherMethod = source->DefaultDitherMethod;
  ColorProfile.Assign(source->ColorProfile);
  DisplayProfile.Assign(source->DisplayProfile);
  // Params are copied only when both bitmaps have them and an assigner is set.
  if (fParams && source->fParams && ParamsAssigner) ParamsAssigner(fParams.get(), source->fParams.get());
  // An alpha channel has no channel of its own. For an image, the channel mirrors the source: it
  // is created, assigned or dropped.
  if (!fIsAlpha) {
    if (TQVBitmap* alpha = source->AlphaChannelOpt()) {
      if (!fAlphaChannel) {
        // The flag is set before the nested Assign. That call therefore skips this alpha block and
        // frees the image as an alpha channel.
        fAlphaChannel = std::make_unique<TQVBitmap>();
        fAlphaChannel->fIsAlpha = true;
      }
      fAlphaChannel->Assign(alpha);
      fAlphaChannel->fIsAlpha = true;
    } else {
      // A source without alpha leaves this bitmap without alpha too.
      fAlphaChannel.reset();
    }
  }
  Changed();
}

// Replaces only the pixels, palette and colour profile. Orientation, adjustments and the alpha
// channel stay. Unlike Assign, an empty source changes nothing.
void TQVBitmap::AssignImage(TQVBaseBitmap* sourceBase) {
  auto* source = dynamic_cast<TQVBitmap*>(sourceBase);
  if (!source || source == this || source->IsEmpty()) return;
  // The alpha channel stays; Allocate would drop it.
  std::unique_ptr<TQVBitmap> alpha = std::move(fAlphaChannel);
  const bool plainBlock = fMemoryAllocated != nullptr && fMemory != nullptr && !fEncapsulatedFromMemory &&
                            !fEncapsulatedFromTBitmap && fVclBitmap == nullptr && fFragments.empty() && !fFileBuffer;
  fFullReallocate = !KeepsStorageFor(*this, *source, plainBlock);
  if (Allocate(source->Width(), source->Height(), source->PixelFormat())) {
    if (fPixelFormat == source->fPixelFormat)
      CopyRowsFrom(source);
    else
      ConvertPixelsFrom(source);
    source->CopyPaletteTo(this);
  }
  ColorProfile.Assign(source->ColorProfile);
  // The resize happens only when the new image is not empty and the sizes differ. For example, an
  // alpha of 100×80 with a new image of 120×80 gains a 20-pixel strip.
  if (alpha && !IsEmpty() && (alpha->Width() != fWidth || alpha->Height() != fHeight)) {
    // An alpha channel always matches its image: it follows the new size, new area opaque.
    alpha->Resize(fWidth, fHeight, 255, 255, qvhLeft, qvvTop);
  }
  fAlphaChannel = std::move(alpha);
  Changed();
}

// Clips the rectangle to both bitmaps, then picks a copy path by the two formats. A format pair
// that matches none of the branches copies nothing, but dest->Changed() still runs.
void TQVBitmap::CopyRectTo(TQVBitmap* dest, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY,
                           int32_t width, int32_t height) {
  if (!dest) return;
  const int32_t srcW = Width(), srcH = Height();
  const int32_t dstW = dest->Width(), dstH = dest->Height();
  // A destination start left of or above the bitmap skips that much of the source.
  if (dstX < 0) {
    srcX -= dstX;
    width += dstX;
    dstX = 0;
  }
  if (dstY < 0) {
    srcY -= dstY;
    height += dstY;
    dstY = 0;
  }
  // Clamping moves the start into the source without shrinking the width. With an empty source,
  // max(…, 0) keeps the range at 0..0.
  srcX = Clamp(srcX, 0, std::max(srcW - 1, 0));
  srcY = Clamp(srcY, 0, std::max(srcH - 1, 0));
  // Example: srcW 100, srcX 95, width 20, dstW 50, dstX 40 gives min(20, 5, 10) = 5.
  width = std::min({width, srcW - srcX, dstW - dstX});
  height = std::min({height, srcH - srcY, dstH - dstY});
  const TQVPixelFormat sf = PixelFormat(), df = dest->PixelFormat();
  if (width > 0 && height > 0 && !IsEmpty() && !dest->IsEmpty()) {
    // A rectangle spanning full destination rows lets the destination open write-only, since
    // nothing needs to be read first.
    const bool whole = dstX == 0 && width == dstW;
    const TQVDataAccess srcAccess = Access, dstAccess = dest->Access;
    // A bitmap copied onto itself goes through a row buffer (file storage has one working row).
    std::vector<uint8_t> staging;
    const bool self = dest == this;
    Access = self ? TQVDataAccess{qvdRead, qvdWrite} : TQVDataAccess{qvdRead};
    if (!self) dest->Access = whole ? TQVDataAccess{qvdWrite} : TQVDataAccess{qvdRead, qvdWrite};
    // This path covers a copy onto itself in the same format. The other branches below therefore
    // always have two distinct bitmaps when the formats match.
    if (self && sf == df) {
      // Rows are visited so that overlapping rectangles read each row before it is overwritten.
      const size_t bytes = static_cast<size_t>(QVBitmapRowLen(srcW, fBitCount, 8));
      staging.resize(bytes + 1);
      // When the target lies lower, rows go bottom first. Example: srcY 0, dstY 2, height 5 copies
      // row 4 to row 6 first, before row 4 is overwritten. Within a row, the staging copy makes
      // horizontal overlap harmless.
      const bool upward = dstY > srcY;
      for (int32_t i = 0; i < height; ++i) {
        const int32_t j = upward ? height - 1 - i : i;
        std::memcpy(staging.data(), GetScanLine(srcY + j), bytes);
        auto* out = static_cast<uint8_t*>(GetScanLine(dstY + j));
        // Bits run from the most significant bit first. Example: x = 10 is in byte 1 with mask 128
        // >> 2 = 0x20.
        if (sf == qv1g) {
          for (int32_t x = 0; x < width; ++x) {
            const int32_t sx = srcX + x, dx = dstX + x;
            const bool bit = staging[static_cast<size_t>(sx >> 3)] & (128 >> (sx & 7));
            const uint8_t mask = static_cast<uint8_t>(128 >> (dx & 7));
            out[dx >> 3] = bit ? (out[dx >> 3] | mask) : (out[dx >> 3] & ~mask);
          }
        } else {
          const int64_t bpp = fBitCount / 8;
          std::memmove(out + dstX * bpp, staging.data() + srcX * bpp, static_cast<size_t>(width * bpp));
        }
      }
    } else if (GetIsVirtual() && OnRenderVirtualPixel && df == qv24RGB && sf != qv24RGB) {
      // Virtual pixels of another depth: render each and keep its blue, green, red bytes.
      uint8_t pixel[16];
      for (int32_t y = 0; y < height; ++y) {
        auto* out = static_cast<uint8_t*>(dest->GetScanLine(dstY + y)) + int64_t{dstX} * 3;
        for (int32_t x = 0; x < width; ++x, out += 3) {
          // Zeroing means any byte the callback leaves unwritten reads as 0.
          std::memset(pixel, 0, sizeof(pixel));
          OnRenderVirtualPixel(this, srcX + x, srcY + y, pixel);
          out[0] = pixel[0], out[1] = pixel[1], out[2] = pixel[2];
        }
      }
    } else if (sf == qv1g && df == qv1g) {
      for (int32_t y = 0; y < height; ++y) {
        const auto* in = static_cast<const uint8_t*>(GetScanLine(srcY + y));
        auto* out = static_cast<uint8_t*>(dest->GetScanLine(dstY + y));
        // A byte-aligned start and width allow a plain byte copy. Example: srcX 16, dstX 8, width
        // 24 copies 3 bytes from byte 2 to byte 1.
        if ((srcX & 7) == 0 && (dstX & 7) == 0 && (width & 7) == 0) {
          std::memcpy(out + (dstX >> 3), in + (srcX >> 3), static_cast<size_t>(width >> 3));
          continue;
        }
        for (int32_t x = 0; x < width; ++x) {
          const int32_t sx = srcX + x, dx = dstX + x;
          const bool bit = in[sx >> 3] & (128 >> (sx & 7));
          const uint8_t mask = static_cast<uint8_t>(128 >> (dx & 7));
          out[dx >> 3] = bit ? (out[dx >> 3] | mask) : (out[dx >> 3] & ~mask);
        }
      }
    } else if (sf == qv1g && df == qv24RGB) {
      for (int32_t y = 0; y < height; ++y) {
        const auto* in = static_cast<const uint8_t*>(GetScanLine(srcY + y));
        auto* out = static_cast<uint8_t*>(dest->GetScanLine(dstY + y)) + int64_t{dstX} * 3;
        for (int32_t x = 0; x < width; ++x, out += 3) {
          const int32_t sx = srcX + x;
          // A set bit becomes white (255) and a clear bit becomes black.
          const uint8_t v = (in[sx >> 3] & (128 >> (sx & 7))) ? 255 : 0;
          out[0] = out[1] = out[2] = v;
        }
      }
    } else if (sf == df && fBitCount >= 8) {
      const int64_t bpp = fBitCount / 8;
      const size_t bytes = static_cast<size_t>(int64_t{width} * bpp);
      // Large copies go through QVStreamingCopy, finished by one QVStreamingDone after the last
      // row. GetSegment fetches only the needed span of each source row.
      const bool streaming = static_cast<int64_t>(bytes) * height >= kQVStreamingBytes;
      for (int32_t y = 0; y < height; ++y) {
        const auto* in = static_cast<const uint8_t*>(GetSegment(srcY + y, srcX, width));
        auto* out = static_cast<uint8_t*>(dest->GetScanLine(dstY + y)) + dstX * bpp;
        if (streaming)
          QVStreamingCopy(out, in, bytes);
        else
          std::memcpy(out, in, bytes);
      }
      if (streaming) QVStreamingDone();
    }
    // The working rows are flushed while the temporary access modes still hold, and only then are
    // the modes restored.
    FlushFileRow();
    dest->FlushFileRow();
    Access = srcAccess;
    dest->Access = dstAccess;
  }
  // This runs even when clipping left nothing to copy.
  dest->Changed();
}

// Merges alpha by keeping the larger value of each pixel pair, so opacity only grows. Example:
// destination 100 and source 200 give 200. It works on the channel of either bitmap, or on the
// bitmap itself when it is an alpha channel.
void TQVBitmap::MergeAlphaRectTo(TQVBitmap* dest, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY,
                                 int32_t width, int32_t height) {
  if (!dest) return;
  TQVBitmap* from = fIsAlpha ? this : AlphaChannelOpt();
  TQVBitmap* to = dest->IsAlpha() ? dest : dest->AlphaChannelOpt();
  // Both sides must be distinct 8-bit grey channels.
  if (!from || !to || from->PixelFormat() != qv8g || to->PixelFormat() != qv8g || from == to) return;
  const int32_t srcW = from->Width(), srcH = from->Height();
  const int32_t dstW = to->Width(), dstH = to->Height();
  // The clipping follows the same rules as CopyRectTo.
  if (dstX < 0) {
    srcX -= dstX;
    width += dstX;
    dstX = 0;
  }
  if (dstY < 0) {
    srcY -= dstY;
    height += dstY;
    dstY = 0;
  }
  srcX = Clamp(srcX, 0, std::max(srcW - 1, 0));
  srcY = Clamp(srcY, 0, std::max(srcH - 1, 0));
  width = std::min({width, srcW - srcX, dstW - dstX});
  height = std::min({height, srcH - srcY, dstH - dstY});
  if (width <= 0 || height <= 0) return;
  std::vector<uint8_t> line(static_cast<size_t>(width));
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(line.data(), static_cast<const uint8_t*>(from->GetScanLine(srcY + y)) + srcX, line.size());
    auto* out = static_cast<uint8_t*>(to->GetScanLine(dstY + y)) + dstX;
    for (int32_t x = 0; x < width; ++x) out[x] = std::max(out[x], line[static_cast<size_t>(x)]);
  }
  // Only the destination is flushed and marked changed; the source is only read.
  to->FlushFileRow();
  to->SyncFull();
  to->Changed();
}
