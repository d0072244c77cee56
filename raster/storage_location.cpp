// Moving storage between bitmaps and locations, row order (Origin), row alignment and size
// changes that keep the top-left content.
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/core/platform_bitmap.h"
#include "raster/bitmap.h"
#include "raster/storage_file.h"
#include "raster/stream_copy.h"

// Hands all storage and its description to `target` and leaves this bitmap without pixels; callers
// park the old rows in a local bitmap this way, and on failure move them straight back.
void TQVBitmap::MoveStorageTo(TQVBitmap* target) {
  // The target's own pixels and alpha channel are freed first; their pointers are overwritten just
  // below and would otherwise never be released.
  target->FreeImage(true);
  target->fWidth = fWidth;
  target->fHeight = fHeight;
  target->fPixelFormat = fPixelFormat;
  target->fBitCount = fBitCount;
  target->fChannelCount = fChannelCount;
  target->fRowLen = fRowLen;
  target->fLocation = fLocation;
  target->fOrigin = fOrigin;
  target->fBitAlignment = fBitAlignment;
  target->fIsAlpha = fIsAlpha;
  target->fFull = fFull;
  target->fMemoryAllocator = fMemoryAllocator;
  target->fMinFileSize = fMinFileSize;
  target->fPalette = std::move(fPalette);
  target->fPaletteUsed = fPaletteUsed;
  target->fAlphaChannel = std::move(fAlphaChannel);
  target->fMemory = std::exchange(fMemory, nullptr);
  target->fMemoryAllocated = std::exchange(fMemoryAllocated, nullptr);
  target->fMemoryAllocatedSize = std::exchange(fMemoryAllocatedSize, 0);
  target->fMemoryFromSystem = std::exchange(fMemoryFromSystem, false);
  target->fFragments = std::move(fFragments);
  target->fRowsPerFragment = std::exchange(fRowsPerFragment, 0);
  target->fFileBuffer = std::move(fFileBuffer);
  target->fVclBitmap = std::exchange(fVclBitmap, nullptr);
  target->fOwnsVclBitmap = std::exchange(fOwnsVclBitmap, false);
  target->fVclRows = std::move(fVclRows);
  target->fVclGeneration = std::exchange(fVclGeneration, 0);
  target->fEncapsulatedFromTBitmap = std::exchange(fEncapsulatedFromTBitmap, false);
  target->fEncapsulatedFromMemory = std::exchange(fEncapsulatedFromMemory, false);
  target->Access = Access;
  // This bitmap keeps its policy (location, origin, alignment, allocator) for the next
  // allocation but holds no pixels.
  fPalette.clear();
  // Moved-from vectors are valid but unspecified, so they are cleared to a known empty state.
  fFragments.clear();
  fVclRows.clear();
  fWidth = fHeight = 0;
  fBitCount = fChannelCount = 0;
  fRowLen = 0;
  fFull = false;
  // Makes the next Allocate rebuild storage whatever width, height and format it is given.
  fFullReallocate = true;
}

void TQVBitmap::CopyRowsFrom(TQVBitmap* source) {
  // Only the overlap is copied: a destination of 200 rows of 600 bytes from a source of 150 rows
  // of 800 bytes gets 150 rows of 600 bytes, and its other rows keep what the fresh allocation
  // holds.
  const int32_t rows = std::min(fHeight, source->GetHeight());
  const int64_t bytes = std::min(fRowLen, source->GetRowLen());
  if (rows <= 0 || bytes <= 0) return;
  // One block to one block in the same row order: a single copy.
  if (fMemory && source->fMemory && fRowLen == source->fRowLen && fHeight == source->fHeight &&
      fOrigin == source->fOrigin && !source->GetIsVirtual()) {
    // Equal row length, height and origin make both blocks identical in layout byte for byte.
    std::memcpy(fMemory, source->fMemory, static_cast<size_t>(fRowLen * fHeight));
    return;
  }
  // File to file in the same row order: the bytes go directly between the files.
  if (fFileBuffer && source->fFileBuffer && fRowLen == source->fRowLen && fHeight == source->fHeight &&
      fOrigin == source->fOrigin && !source->GetIsVirtual()) {
    // The source's pending working row is written so its file is complete, and the destination's
    // working row is dropped since the file underneath is rewritten. A failed copy falls through
    // to the row-by-row path.
    source->FlushFileRow();
    fFileBuffer->Discard();
    if (QVCopyFileData(source->fFileBuffer->Handle(), fFileBuffer->Handle(), fRowLen * fHeight)) return;
  }
  const TQVDataAccess sourceAccess = source->Access;
  const TQVDataAccess destAccess = Access;
  source->Access = {qvdRead};
  // A file-backed row mapped without read access starts zeroed, so when only part of each
  // destination row is overwritten the row must be read first to keep its tail.
  Access = bytes == fRowLen ? TQVDataAccess{qvdWrite} : TQVDataAccess{qvdRead, qvdWrite};
  // Copies of at least kQVStreamingBytes go through QVStreamingCopy, with QVStreamingDone called
  // once after the last row.
  const bool streaming = bytes * rows >= kQVStreamingBytes;
  for (int32_t y = 0; y < rows; ++y) {
    auto* out = static_cast<uint8_t*>(GetScanLine(y));
    const auto* in = static_cast<const uint8_t*>(source->GetScanLine(y));
    if (streaming)
      QVStreamingCopy(out, in, static_cast<size_t>(bytes));
    else
      std::memcpy(out, in, static_cast<size_t>(bytes));
  }
  if (streaming) QVStreamingDone();
  FlushFileRow();
  source->Access = sourceAccess;
  Access = destAccess;
}

void TQVBitmap::SetLocation(TQVLocation value) {
  // A virtual bitmap has no rows to move.
  if (GetIsVirtual() || value == fLocation) return;
  SyncPlatformBitmap();
  // An empty bitmap only records the new location; its format and alpha channel are saved around
  // FreeImage, and the next Allocate builds storage there.
  if (IsEmpty()) {
    std::unique_ptr<TQVBitmap> alpha = std::move(fAlphaChannel);
    const TQVPixelFormat format = fPixelFormat;
    FreeImage(true);
    fPixelFormat = format;
    fAlphaChannel = std::move(alpha);
    fLocation = value;
    fFullReallocate = true;
    return;
  }
  // Memory and file are decided by size: a request that resolves to where the rows
  // already are changes nothing.
  if (value != qvTBitmap && fLocation != qvTBitmap) {
    // Example: with MinFileSize at 100 MB, a 200 MB image resolves to qvFile, so asking a
    // file-backed image for qvMemory leaves it in the file, and a 50 MB image asked for qvFile
    // stays in memory.
    const TQVLocation resolved = fRowLen * fHeight > fMinFileSize ? qvFile : qvMemory;
    if (resolved == fLocation) return;
  }
  // MoveStorageTo zeroes this bitmap's size, so width, height and format are taken back from the
  // parked copy before allocating.
  TQVBitmap old;
  MoveStorageTo(&old);
  fLocation = value;
  fWidth = old.fWidth;
  fHeight = old.fHeight;
  fPixelFormat = old.fPixelFormat;
  if (!AllocateStorage()) {
    // The image stays where it was.
    ReleaseStorage();
    // The half-built new storage is released and the old one returns whole, its alpha channel
    // included, because MoveStorageTo carried the alpha into `old`.
    old.MoveStorageTo(this);
    fFullReallocate = true;
    return;
  }
  // AllocateStorage turns qv16g into qv8g on the platform location, so the formats can differ here
  // and the rows are then converted rather than copied.
  if (fPixelFormat == old.fPixelFormat) {
    CopyRowsFrom(&old);
  } else {
    ConvertPixelsFrom(&old);
  }
  // Only entries present in both palettes are copied.
  for (int32_t i = 0; i < GetPaletteLen() && i < old.GetPaletteLen(); ++i) SetPalette(i, old.fPalette[i]);
  fPaletteUsed = old.fPaletteUsed;
  fFull = old.fFull;
  fAlphaChannel = std::move(old.fAlphaChannel);
  fFullReallocate = true;
  AdjustCanvasOrientation();
  Changed();
}

void TQVBitmap::SetOrigin(TQVBitmapOrigin value) {
  if (value == fOrigin) return;
  SyncPlatformBitmap();
  if (!IsEmpty() && !GetIsVirtual()) {
    // The storage order changes, so the rows are flipped to keep the image as seen
    // through Scanline.
    std::vector<uint8_t> top(static_cast<size_t>(fRowLen)), bottom(static_cast<size_t>(fRowLen));
    const TQVDataAccess saved = Access;
    Access = {qvdRead, qvdWrite};
    // Example: a height of 5 swaps rows 0 and 4, then 1 and 3, leaving row 2; heights 0 and 1 swap
    // nothing. Both rows go to buffers before either is written because file storage holds one
    // working row, so two scanlines may share a buffer.
    for (int32_t y = 0; y < fHeight / 2; ++y) {
      const int32_t mirror = fHeight - 1 - y;
      std::memcpy(top.data(), GetScanLine(y), top.size());
      std::memcpy(bottom.data(), GetScanLine(mirror), bottom.size());
      std::memcpy(GetScanLine(y), bottom.data(), bottom.size());
      std::memcpy(GetScanLine(mirror), top.data(), top.size());
    }
    FlushFileRow();
    Access = saved;
  }
  fOrigin = value;
  AdjustCanvasOrientation();
}

void TQVBitmap::SetBitAlignment(int32_t value) {
  // Rows are whole bytes: alignments are multiples of 8 bits.
  if (value < 8 || value > 4096 || value % 8 != 0 || value == fBitAlignment) return;
  if (fLocation == qvTBitmap && !GetIsVirtual()) return;  // platform rows are 32-bit aligned
  // The row length is recomputed now so that later allocations use the new alignment.
  if (GetIsVirtual() || IsEmpty()) {
    fBitAlignment = value;
    fRowLen = QVBitmapRowLen(fWidth, fBitCount, fBitAlignment);
    fFullReallocate = true;
    return;
  }
  TQVBitmap old;
  MoveStorageTo(&old);
  // The alpha channel does not depend on this bitmap's row alignment, so it is taken back
  // unchanged.
  fAlphaChannel = std::move(old.fAlphaChannel);
  fWidth = old.fWidth;
  fHeight = old.fHeight;
  fPixelFormat = old.fPixelFormat;
  fBitAlignment = value;
  if (!AllocateStorage()) {
    ReleaseStorage();
    // The alpha channel is set aside because moving into this bitmap calls FreeImage(true) on it,
    // which would destroy the alpha channel.
    std::unique_ptr<TQVBitmap> alpha = std::move(fAlphaChannel);
    old.MoveStorageTo(this);
    fAlphaChannel = std::move(alpha);
    return;
  }
  CopyRowsFrom(&old);
  fPalette = old.fPalette;
  fPaletteUsed = old.fPaletteUsed;
  fFull = old.fFull;
  fFullReallocate = true;
  Changed();
}

bool TQVBitmap::ResizeStorage(int32_t width, int32_t height) {
  // On the platform location the platform bitmap resizes itself; the alpha channel goes first, and
  // a throwing SetSize counts as failure.
  if (fLocation == qvTBitmap && fVclBitmap) {
    if (fAlphaChannel && !fAlphaChannel->ResizeStorage(width, height)) return false;
    try {
      fVclBitmap->SetSize(width, height);
    } catch (...) {
      return false;
    }
    SyncPlatformBitmap();
    Changed();
    return true;
  }
  // The alpha channel is taken out before parking so it is resized separately instead of
  // travelling into `old`.
  std::unique_ptr<TQVBitmap> alpha = std::move(fAlphaChannel);
  TQVBitmap old;
  MoveStorageTo(&old);
  fWidth = width;
  fHeight = height;
  fPixelFormat = old.fPixelFormat;
  bool ok = AllocateStorage();
  if (ok) CopyRowsFrom(&old);
  if (ok && alpha) {
    // An empty alpha channel is allocated at the new size and filled with 255; a filled one is
    // resized, keeping its top-left content.
    if (alpha->IsEmpty())
      ok = alpha->Allocate(width, height, qv8g) && (alpha->Fill(255), true);
    else
      ok = alpha->ResizeStorage(width, height);
  }
  if (!ok) {
    // Nothing is lost when the new size cannot be had.
    ReleaseStorage();
    old.MoveStorageTo(this);
    fAlphaChannel = std::move(alpha);
    return false;
  }
  fPalette = old.fPalette;
  fPaletteUsed = old.fPaletteUsed;
  fAlphaChannel = std::move(alpha);
  Changed();
  return true;
}

void TQVBitmap::FreeImage(bool freeAlpha) {
  ReleaseStorage();
  fPalette.clear();
  if (freeAlpha) fAlphaChannel.reset();
  fWidth = fHeight = 0;
  fRowLen = 0;
  fBitCount = fChannelCount = 0;
  fFull = false;
  fEncapsulatedFromTBitmap = false;
  fEncapsulatedFromMemory = false;
}

void TQVBitmap::Clear() {
  SetWidth(0);
  SetHeight(0);
}
