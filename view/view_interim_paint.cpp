// The interim paint path: the back buffer gets the background and a nearest-pixel copy of
// layer 0 at the current zoom and scroll. The compositing of every layer replaces it.
#include <algorithm>
#include <vector>

#include "platform/core/platform_bitmap.h"
#include "view/quorvex_view.h"

void TQuorvexView::ComposeInterim() {
  TPlatformBitmap* buffer = fBackBuffer.get();
  if (!buffer || buffer->Empty()) return;
  DoLayersSync();
  CalcPaintCoords();
  CreateCoordConvLUT();

  const TRGB background = TColor2TRGB(fBackground);
  const int32_t bufferWidth = buffer->Width(), bufferHeight = buffer->Height();
  for (int32_t y = 0; y < bufferHeight; ++y) {
    auto* row = reinterpret_cast<TRGB*>(buffer->ScanLine(y));
    std::fill(row, row + bufferWidth, background);
  }

  TQVBitmap* source = fLayers.empty() ? nullptr : fLayers[0]->Bitmap;
  if (!source || source->IsEmpty() || !fLayers[0]->Visible) return;
  const int32_t sourceWidth = source->Width(), sourceHeight = source->Height();
  const TQVPaintCoords& paint = fGeom.Paint;
  const int32_t left = std::max(fGeom.OffsetX, 0), top = std::max(fGeom.OffsetY, 0);
  const int32_t right = std::min(fGeom.OffsetX + paint.DstWidth, bufferWidth);
  const int32_t bottom = std::min(fGeom.OffsetY + paint.DstHeight, bufferHeight);
  if (right <= left || bottom <= top) return;

  // Bitmap column of every screen column, looked up once.
  std::vector<int32_t> columns(static_cast<size_t>(right - left));
  for (int32_t x = left; x < right; ++x)
    columns[x - left] = std::clamp(XScr2Bmp(x), 0, sourceWidth - 1);

  const bool direct = source->PixelFormat() == qv24RGB;
  for (int32_t y = top; y < bottom; ++y) {
    const int32_t bitmapY = std::clamp(YScr2Bmp(y), 0, sourceHeight - 1);
    TRGB* out = reinterpret_cast<TRGB*>(buffer->ScanLine(y)) + left;
    if (direct) {
      const auto* in = static_cast<const TRGB*>(source->Scanline(bitmapY));
      for (size_t i = 0; i < columns.size(); ++i) out[i] = in[columns[i]];
    } else {
      for (size_t i = 0; i < columns.size(); ++i) out[i] = source->Pixels(columns[i], bitmapY);
    }
  }
}
