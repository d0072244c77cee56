// A magnifier layer: before it is drawn, its bitmap is filled with an enlarged copy of what
// lies under its centre, taken from the buffer composed so far or from layer 0.
#include <algorithm>

#include "view/quorvex_view.h"

void TQuorvexView::FillMagnifier(int32_t idx, TQVBitmap* ABitmap) {
  TQVLayer* layer = fLayers[static_cast<size_t>(idx)].get();
  TQVBitmap* bitmap = layer->Bitmap;
  const double rate = layer->Magnify.Rate;
  // The magnifier's pixels are its display size (they are regenerated at every paint).
  const int32_t w = layer->ResizedWidth() > 0 ? std::max(1, RoundInt32(layer->ResizedWidth())) : bitmap->Width();
  const int32_t h = layer->ResizedHeight() > 0 ? std::max(1, RoundInt32(layer->ResizedHeight())) : bitmap->Height();
  if (bitmap->Width() != w || bitmap->Height() != h || bitmap->PixelFormat() != qv24RGB) {
    const bool hadAlpha = bitmap->HasAlphaChannel();
    if (!bitmap->Allocate(w, h, qv24RGB)) return;
    if (hadAlpha) bitmap->AlphaChannel()->Allocate(w, h, qv8g);
  }

  const int32_t sw = TruncInt32(bitmap->Width() / (rate / fGeom.zx));
  const int32_t sh = TruncInt32(bitmap->Height() / (rate / fGeom.zy));
  const int32_t cx = XBmp2Scr(layer->PosX()) + TruncInt32(bitmap->Width() * fGeom.zx / 2);
  const int32_t cy = YBmp2Scr(layer->PosY()) + TruncInt32(bitmap->Height() * fGeom.zy / 2);
  const TRect source = Rect(cx - sw / 2, cy - sh / 2, cx + sw - sw / 2, cy + sh - sh / 2);
  if (sw > 0 && sh > 0) {
    if (layer->Magnify.Source == qvmCanvas) {
      ABitmap->RenderToTQVBitmap(bitmap, nullptr, nullptr, nullptr, nullptr, 0, 0, w, h, source.Left, source.Top,
                                 sw, sh, false, false, 255, rfNone, true, qvlNormal, 1.0);
    } else {
      TQVBitmap* background = fLayers[0]->Bitmap;
      const int32_t x1 = XScr2Bmp(source.Left), y1 = YScr2Bmp(source.Top);
      const int32_t x2 = XScr2Bmp(source.Right), y2 = YScr2Bmp(source.Bottom);
      const int32_t bw = x2 - x1 + 1, bh = y2 - y1 + 1;
      const int32_t l0w = background->Width(), l0h = background->Height();
      // A source not fully inside layer 0 keeps the previous pixels.
      if (x1 >= 0 && y1 >= 0 && x1 < l0w - bw && y1 < l0h - bh && bw < l0w && bh < l0h && bw > 0 && bh > 0) {
        bitmap->Fill(0.0);
        const TResampleFilter filter = layer->UseResampleFilter ? layer->ResampleFilter : ZoomFilter;
        background->RenderToTQVBitmap(bitmap, nullptr, nullptr, nullptr, nullptr, 0, 0, w, h, x1, y1, bw, bh, true,
                                      false, 255, filter, true, qvlNormal, 1.0);
      }
    }
  }

  TQVBitmap* alpha = bitmap->AlphaChannel();
  if (!alpha) return;
  if (layer->Magnify.Style == qvmRectangle) {
    alpha->Fill(255.0);
    alpha->SetFull(true);
    return;
  }
  // An ellipse inscribed in (0, 0) to (w - 1, h - 1).
  const double rx = (w - 1) / 2.0, ry = (h - 1) / 2.0;
  for (int32_t y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(alpha->Scanline(y));
    for (int32_t x = 0; x < w; ++x) {
      const double dx = rx > 0 ? (x - rx) / rx : 0, dy = ry > 0 ? (y - ry) / ry : 0;
      row[x] = dx * dx + dy * dy <= 1.0 ? 255 : 0;
    }
  }
  alpha->SetFull(false);
}
