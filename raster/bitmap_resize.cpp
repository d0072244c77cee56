// Changing the canvas size while keeping the content at an alignment, and moving a region.
#include <algorithm>
#include <memory>

#include "raster/bitmap.h"

void TQVBitmap::MoveRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dstX, int32_t dstY,
                           double backgroundValue, bool fillSource) {
  if (IsEmpty() || x2 < x1 || y2 < y1) return;
  // The region is lifted out first, so source and destination may overlap.
  TQVBitmap region;
  region.fMinFileSize = fMinFileSize;
  const int32_t width = x2 - x1 + 1, height = y2 - y1 + 1;
  if (!region.Allocate(width, height, PixelFormat())) return;
  CopyRectTo(&region, x1, y1, 0, 0, width, height);
  if (fillSource) FillRect(x1, y1, x2, y2, backgroundValue);
  region.CopyRectTo(this, 0, 0, dstX, dstY, width, height);
}

void TQVBitmap::Resize(int32_t newWidth, int32_t newHeight, double backgroundValue, int32_t alphaValue,
                       TQVHAlign horizAlign, TQVVAlign vertAlign) {
  if (GetIsVirtual()) {
    fWidth = newWidth;
    fHeight = newHeight;
    return;
  }
  if (newWidth <= 0 || newHeight <= 0 || IsEmpty()) return;
  TQVBitmap* alpha = fIsAlpha ? nullptr : AlphaChannelOpt();
  const double alphaFill = alphaValue;
  // Every step is applied to the image with the background and to its alpha channel.
  auto moveBoth = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dx, int32_t dy) {
    MoveRegion(x1, y1, x2, y2, dx, dy, backgroundValue, true);
    if (alpha) alpha->MoveRegion(x1, y1, x2, y2, dx, dy, alphaFill, true);
  };
  auto fillBoth = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    FillRect(x1, y1, x2, y2, backgroundValue);
    if (alpha) alpha->FillRect(x1, y1, x2, y2, alphaFill);
  };

  const int32_t oldW = fWidth, oldH = fHeight;
  // Shrinking: the kept part is moved to the top-left corner before the size changes.
  if (newWidth < oldW) {
    const int32_t from = horizAlign == qvhCenter ? (oldW - newWidth) / 2 : horizAlign == qvhRight ? oldW - newWidth : 0;
    if (from > 0) moveBoth(from, 0, from + newWidth - 1, oldH - 1, 0, 0);
  }
  if (newHeight < oldH) {
    const int32_t from = vertAlign == qvvCenter ? (oldH - newHeight) / 2 : vertAlign == qvvBottom ? oldH - newHeight : 0;
    if (from > 0) moveBoth(0, from, fWidth - 1, from + newHeight - 1, 0, 0);
  }

  SetWidth(newWidth);
  SetHeight(newHeight);
  if (fWidth != newWidth || fHeight != newHeight) return;  // the new size could not be had

  // Growing: the new area gets the background, then the old part moves into place.
  if (oldW < newWidth) {
    fillBoth(oldW, 0, newWidth - 1, newHeight - 1);
    const int32_t shift = horizAlign == qvhCenter ? (newWidth - oldW) / 2 : horizAlign == qvhRight ? newWidth - oldW : 0;
    if (shift > 0) moveBoth(0, 0, oldW - 1, std::min(oldH, newHeight) - 1, shift, 0);
  }
  if (oldH < newHeight) {
    fillBoth(0, oldH, newWidth - 1, newHeight - 1);
    const int32_t shift = vertAlign == qvvCenter ? (newHeight - oldH) / 2 : vertAlign == qvvBottom ? newHeight - oldH : 0;
    if (shift > 0) moveBoth(0, 0, newWidth - 1, oldH - 1, 0, shift);
  }
  if (alpha) alpha->SyncFull();
  Changed();
}
