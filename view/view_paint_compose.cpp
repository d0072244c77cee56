// PaintToEx: the composition of the view into a client-sized 24-bit bitmap. Background
// under the first drawn layer, every layer from 0 upwards with its mask, soft crop outside
// layer 0, then the gadgets (boxes, grips, rotation centres).
#include <algorithm>

#include "view/layer_mask.h"
#include "view/quorvex_view.h"

namespace {

// A layer that cannot be drawn from its own bytes: nothing there, or an alpha channel that
// does not match the pixels it would cover.
bool LayerBitmapUsable(TQVBitmap* bitmap) {
  if (!bitmap || bitmap->IsEmpty()) return false;
  TQVBitmap* alpha = bitmap->AlphaChannelOpt();
  return !alpha || (alpha->Width() == bitmap->Width() && alpha->Height() == bitmap->Height());
}

}  // namespace

void TQuorvexView::AfterDrawLayer(int32_t layerIndex, TQVBitmap* ABitmap, const TRect* UpdRect) {
  (void)layerIndex, (void)ABitmap, (void)UpdRect;
}

bool TQuorvexView::LayerCoversBuffer(int32_t idx, TQVBitmap* ABitmap) {
  TQVLayer* layer = fLayers[static_cast<size_t>(idx)].get();
  TQVBitmap* bitmap = layer->Bitmap;
  TQVBitmap* alpha = bitmap->AlphaChannelOpt();
  const bool opaque = !EnableAlphaChannel || !alpha || alpha->Full();
  // The drawn size is the view's image size only for a layer shown at its own size (a
  // resized layer, or a smaller layer over an invisible layer 0, leaves pixels uncovered).
  const bool fullSize = layer->Width() >= fGeom.MaxLayerWidth && layer->Height() >= fGeom.MaxLayerHeight;
  return layer->PosX() == 0 && layer->PosY() == 0 && layer->Rotate() == 0 && fGeom.OffsetX < 1 &&
         fGeom.OffsetY < 1 && fGeom.Paint.DstWidth >= ABitmap->Width() &&
         fGeom.Paint.DstHeight >= ABitmap->Height() && fullSize && opaque &&
         layer->Operation == qvlNormal && layer->Transparency > 254 && layer->Opacity >= 1 &&
         layer->AlphaEdgeFeathering <= 0 && !(layer->Magnify.Enabled && idx > 0);
}

TRect TQuorvexView::LayerSurelyCovers(int32_t idx, TQVBitmap* ABitmap) {
  TQVLayer* layer = fLayers[static_cast<size_t>(idx)].get();
  TQVBitmap* alpha = layer->Bitmap->AlphaChannelOpt();
  const bool opaque = !EnableAlphaChannel || !alpha || alpha->Full();
  // Turned, cropped to another layer, feathered or magnified layers are drawn otherwise;
  // the plain path may leave columns past the image's last one to the background.
  if (!opaque || layer->Rotate() != 0 || layer->Operation != qvlNormal || layer->Transparency <= 254 ||
      layer->Opacity < 1 || layer->AlphaEdgeFeathering > 0 || (layer->Cropped && idx > 0) ||
      (layer->Magnify.Enabled && idx > 0) || !DrawnPositioned(layer))
    return TRect{};
  const int32_t w = layer->ResizedWidth() != 0 ? std::max(1, RoundInt32(layer->ResizedWidth())) : layer->Bitmap->Width();
  const int32_t h = layer->ResizedHeight() != 0 ? std::max(1, RoundInt32(layer->ResizedHeight())) : layer->Bitmap->Height();
  const TRect drawn = LayerScreenRect(layer->PosX(), layer->PosY(), w, h);
  // One pixel in from every edge, so that rounding at the edges never leaves a pixel unset.
  return Rect(std::max(drawn.Left + 1, 0), std::max(drawn.Top + 1, 0), std::min(drawn.Right - 1, ABitmap->Width()),
              std::min(drawn.Bottom - 1, ABitmap->Height()));
}

void TQuorvexView::PaintToEx(TQVBitmap* ABitmap, std::vector<uint8_t*>* ABitmapScanline,
                             const TRect* UpdRect, bool drawBackground, bool drawGadgets) {
  if (!ABitmap || ABitmap->PixelFormat() != qv24RGB || ABitmap->IsEmpty()) return;
  DoLayersSync();
  CalcPaintCoords();
  CreateCoordConvLUT();
  // An empty current image, or one whose alpha does not fit it, leaves the buffer as it was.
  if (!LayerBitmapUsable(fQVBitmap)) return;

  // While a drag lasts, the back buffer composed whole keeps what lies under the dragged
  // layers at the drag's first paint, and every later step starts from it.
  const bool whole = !UpdRect || (UpdRect->Left <= 0 && UpdRect->Top <= 0 &&
                                  UpdRect->Right >= ABitmap->Width() - 1 && UpdRect->Bottom >= ABitmap->Height() - 1);
  const int32_t keep = ABitmap == fBackBuffer.get() && whole && drawBackground && !OnDrawLayer ? LowestDraggedLayer() : -1;
  const TQVUnderlayKey key = UnderlayKey(ABitmap);
  bool first = true;
  int32_t start = 0;
  if (keep > 0 && fUnderlay.Holds(key) && fUnderlay.Layers() <= keep) {
    fUnderlay.Put(ABitmap);
    start = fUnderlay.Layers();
    first = !fUnderlay.AnyDrawn();
  } else if (keep <= 0) {
    fUnderlay.Clear();
  }
  for (int32_t i = start; i < LayersCount(); ++i) {
    if (i == keep && !fUnderlay.Holds(key)) fUnderlay.Take(ABitmap, key, i, !first);
    TQVLayer* layer = fLayers[static_cast<size_t>(i)].get();
    TQVBitmap* bitmap = layer->Bitmap;
    if (!layer->Visible || fGeom.Paint.DstWidth == 0 || fGeom.Paint.DstHeight == 0) continue;
    if (!LayerBitmapUsable(bitmap)) continue;
    if (bitmap->Width() < MinBitmapSize && bitmap->Height() < MinBitmapSize) continue;

    // The layer's own alpha goes back when this scope ends, also on failure.
    TQVLayerMaskSwap mask(this, i);
    if (first && drawBackground && !LayerCoversBuffer(i, ABitmap))
      DrawBackgroundUnder(ABitmap, UpdRect, LayerSurelyCovers(i, ABitmap));
    DrawLayer(i, ABitmap, ABitmapScanline, UpdRect, first);
    AfterDrawLayer(i, ABitmap, UpdRect);
    if (drawGadgets && layer->DrawOuter && i == fLayersCurrent) DrawLayerOuter(ABitmap, i);
    if (OnDrawLayer) OnDrawLayer(this, ABitmap, i);
    mask.Restore();
    first = false;
  }

  ApplySoftCrop(ABitmap);
  if (first && drawBackground) DrawBackgroundUnder(ABitmap, UpdRect);
  if (drawGadgets) DrawGadgets(ABitmap, ABitmapScanline, UpdRect);
  if (keep > 0 && fUnderlay.Holds(key)) fUnderlay.SetDrawnOver(DrawnOverLayersFrom(fUnderlay.Layers(), ABitmap));
}

void TQuorvexView::ApplySoftCrop(TQVBitmap* ABitmap) {
  if (SoftCrop != qvsfGrid && SoftCrop != qvsfAdd) return;
  const TRect image = fLayers[0]->ClientAreaBox;
  const int32_t add = std::clamp(SoftCropValue, 0, 255);
  for (int32_t y = 0; y < ABitmap->Height(); ++y) {
    auto* row = static_cast<TRGB*>(ABitmap->Scanline(y));
    const bool insideRows = y >= image.Top && y < image.Bottom;
    for (int32_t x = 0; x < ABitmap->Width(); ++x) {
      if (insideRows && x >= image.Left && x < image.Right) continue;
      TRGB& p = row[x];
      if (SoftCrop == qvsfGrid) {
        if ((x + y) % 2 == 0) p = TRGB{128, 128, 128};
      } else {
        p.b = static_cast<uint8_t>(std::min(255, p.b + add));
        p.g = static_cast<uint8_t>(std::min(255, p.g + add));
        p.r = static_cast<uint8_t>(std::min(255, p.r + add));
      }
    }
  }
  ABitmap->Changed();
}
