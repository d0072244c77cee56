// Row addressing: Scanline(row), row 0 the top row in every location.
//
//   one block:  block + (Height-1-row) * RowLen     (bottom-up, as a device-independent bitmap)
//   fragments:  fragment row div rowsPer, offset (row mod rowsPer) * RowLen   (top-down)
//   file:       the working row, read from offset row * RowLen               (top-down)
//   platform:   the platform bitmap's own row table                          (top-down)
// Origin qvboTOPLEFT replaces row by Height-1-row before any of these.
#include "platform/core/platform_bitmap.h"
#include "raster/bitmap.h"
#include "raster/storage_file.h"

void* TQVBitmap::GetScanLine(int32_t row) {
  if (fMemory) {
    const int64_t stored = fOrigin == qvboTOPLEFT ? int64_t{row} : int64_t{fHeight} - 1 - row;
    return fMemory + stored * fRowLen;
  }
  return ScanLineElsewhere(row);
}

uint8_t* TQVBitmap::ScanLineElsewhere(int32_t row) {
  if (GetIsVirtual()) return VirtualScanLine(row);
  if (fLocation == qvTBitmap && fVclBitmap) SyncPlatformBitmap();
  const int64_t stored = fOrigin == qvboTOPLEFT ? int64_t{fHeight} - 1 - row : int64_t{row};
  if (fLocation == qvTBitmap && !fVclRows.empty()) return fVclRows[static_cast<size_t>(stored)];
  if (!fFragments.empty())
    return fFragments[static_cast<size_t>(stored / fRowsPerFragment)] + (stored % fRowsPerFragment) * fRowLen;
  if (fFileBuffer) return fFileBuffer->MapRow(stored, Access.Contains(qvdRead), Access.Contains(qvdWrite));
  return nullptr;
}

uint8_t* TQVBitmap::VirtualScanLine(int32_t row) {
  if (fVirtualBitmapProvider) return static_cast<uint8_t*>(fVirtualBitmapProvider->GetRow(row));
  return static_cast<uint8_t*>(GetSegment(row, 0, fWidth)) ;
}

void* TQVBitmap::GetSegment(int32_t row, int32_t col, int32_t width) {
  const int32_t bytesPerPixel = fBitCount / 8;
  if (!OnRenderVirtualPixel) {
    auto* line = static_cast<uint8_t*>(GetScanLine(row));
    return line ? line + int64_t{col} * bytesPerPixel : nullptr;
  }
  // Virtual pixels are rendered into the start of the one row buffer.
  const size_t needed = static_cast<size_t>(std::max<int64_t>(fRowLen, int64_t{width} * bytesPerPixel));
  if (fRowBuffer.size() < needed) fRowBuffer.resize(needed);
  uint8_t* out = fRowBuffer.data();
  for (int32_t i = 0; i < width; ++i) OnRenderVirtualPixel(this, col + i, row, out + int64_t{i} * bytesPerPixel);
  return out;
}

bool TQVBitmap::RenderVirtualPixels(const int32_t*, int32_t, const int32_t*, int32_t, uint8_t* const*) {
  return false;
}

bool TQVBitmap::GetConcurrentReads() { return !GetIsVirtual() && fLocation != qvFile; }

bool TQVBitmap::GetIsVirtual() { return fVirtualBitmapProvider != nullptr || static_cast<bool>(OnRenderVirtualPixel); }

void TQVBitmap::SetVirtualBitmapProvider(TQVVirtualBitmapProvider* provider) {
  fVirtualBitmapProvider.reset(provider);
}

void TQVBitmap::FlushFileRow() {
  if (fFileBuffer) fFileBuffer->Flush();
}
