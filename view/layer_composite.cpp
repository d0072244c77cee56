// Drawing one layer into the back buffer: the plain path for a single unmoved image (it
// reuses the view's coordinate tables), and the positioned path for everything else, with
// rotated layers shown through virtual rotated bitmaps (or a filtered rotated copy when the
// settings ask for quality), cropping to layer 0 and edge feathering. Records where the
// layer was drawn (ClientAreaBox, DrawingInfo), which grips and hit tests read back.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "geometry/decimate.h"
#include "geometry/resample.h"
#include "geometry/rotate_geometry.h"
#include "geometry/rotate.h"
#include "geometry/virtual_rotated_bitmap.h"
#include "view/quorvex_view.h"

namespace {

// Corner (x, y) of a w x h layer turned about (cx, cy); t is the angle in radians (negated,
// screen y pointing down), rounded to a double as the rotation kernels take it.
TPoint RotateCorner(int32_t x, int32_t y, int32_t cx, int32_t cy, double t) {
  const Extended c = std::cos(static_cast<Extended>(t)), s = std::sin(static_cast<Extended>(t));
  const Extended dx = x - cx, dy = y - cy;
  return Point(cx + TruncInt32(c * dx - s * dy), cy + TruncInt32(s * dx + c * dy));
}

// A copy of `source` resized to w x h without filter (alpha alongside).
std::unique_ptr<TQVBitmap> ResizedCopy(TQVBitmap* source, int32_t w, int32_t h) {
  auto copy = std::make_unique<TQVBitmap>();
  copy->SetLocation(qvMemory);
  if (!copy->Allocate(w, h, source->PixelFormat())) return nullptr;
  if (source->PixelFormat() == qv8p) source->CopyPaletteTo(copy.get());
  if (source->HasAlphaChannel()) copy->AlphaChannel();
  _QVResampleQVBitmap(source, copy.get(), rfNone);
  return copy;
}

}  // namespace

// An opaque alpha channel of w x h for a bitmap that has none.
TQVBitmap* TQuorvexView::OpaqueAlphaOfSize(int32_t w, int32_t h) {
  for (const auto& kept : fOpaqueAlphas)
    if (kept->Width() == w && kept->Height() == h) return kept.get();
  // A few sizes are kept: the layers being turned together.
  constexpr size_t kKept = 4;
  if (fOpaqueAlphas.size() >= kKept) fOpaqueAlphas.erase(fOpaqueAlphas.begin());
  auto alpha = std::make_unique<TQVBitmap>();
  alpha->SetLocation(qvMemory);
  if (!alpha->Allocate(w, h, qv8g)) return nullptr;
  alpha->Fill(255.0);
  alpha->SetIsAlpha(true);
  alpha->SetFull(true);
  fOpaqueAlphas.push_back(std::move(alpha));
  return fOpaqueAlphas.back().get();
}

int32_t TQuorvexView::DragPreviewFactor(int32_t w, int32_t h) const {
  if (fDrag.RotatingLayer < 0 || int64_t{w} * h < DragPreviewMinPixels) return 1;
  // At least one pixel of the copy to a screen pixel either way: the copy is then about the
  // size it is shown at, small enough for the caches.
  const double scale = std::max(fGeom.zx, fGeom.zy);
  int32_t factor = 1;
  while (factor < 64 && 2 * factor * scale <= 1) factor *= 2;
  return factor;
}

TQVBitmap* TQuorvexView::DragPreviewOf(TQVBitmap* bitmap, int32_t factor) {
  for (const TDragPreview& kept : fDragPreviews)
    if (kept.of == bitmap && kept.factor == factor) return kept.copy.get();
  std::unique_ptr<TQVBitmap> copy = QVDecimatedCopy(*bitmap, factor);
  if (!copy) return nullptr;
  fDragPreviews.push_back({bitmap, factor, std::move(copy)});
  return fDragPreviews.back().copy.get();
}

bool TQuorvexView::DrawnPositioned(TQVLayer* layer) {
  return !fLayersSync && (LayersCount() > 1 || layer->ResizedWidth() != 0 || layer->ResizedHeight() != 0 ||
                          layer->PosX() != 0 || layer->PosY() != 0 || layer->Rotate() != 0);
}

TRect TQuorvexView::LayerScreenRect(int32_t posX, int32_t posY, int32_t w, int32_t h) {
  // Each edge is nudged by one pixel when it maps back to a neighbouring bitmap coordinate.
  auto alignX = [this](int32_t s, int32_t b) {
    const int32_t back = XScr2Bmp(s);
    return b > back ? s + 1 : (b < back ? s - 1 : s);
  };
  auto alignY = [this](int32_t s, int32_t b) {
    const int32_t back = YScr2Bmp(s);
    return b > back ? s + 1 : (b < back ? s - 1 : s);
  };
  return Rect(alignX(XBmp2Scr(posX), posX), alignY(YBmp2Scr(posY), posY), alignX(XBmp2Scr(posX + w), posX + w),
              alignY(YBmp2Scr(posY + h), posY + h));
}

void TQuorvexView::DrawLayer(int32_t idx, TQVBitmap* ABitmap, std::vector<uint8_t*>* ABitmapScanline,
                             const TRect* UpdRect, bool first) {
  TQVLayer* layer = fLayers[static_cast<size_t>(idx)].get();
  TQVBitmap* bitmap = layer->Bitmap;
  const TQVPaintCoords& paint = fGeom.Paint;
  const bool solid = BackgroundStyle == qvbsSolid && first;

  // Filters wait until the view has been still (Stable), and apply only to scaled drawing.
  TResampleFilter filter = rfNone;
  if (fDelayStable <= 0 && (layer->ResizedWidth() != 0 || layer->ResizedHeight() != 0 ||
                            fGeom.ZoomX != 100 || fGeom.ZoomY != 100))
    filter = layer->UseResampleFilter ? layer->ResampleFilter : ZoomFilter;

  if (!DrawnPositioned(layer)) {
    // The plain path: the visible part of the image through the view's own tables.
    std::unique_ptr<TQVBitmap> feathered;
    TQVBitmap* drawn = bitmap;
    if (layer->AlphaEdgeFeathering > 0) {
      feathered = std::make_unique<TQVBitmap>(bitmap);
      feathered->FeatherAlphaEdges(layer->AlphaEdgeFeathering);
      drawn = feathered.get();
    }
    // The renderer reads table entry k for destination column x0 + k, x0 being the first
    // column it draws (the update rectangle's left edge when that lies further right).
    const int32_t W = ABitmap->Width(), H = ABitmap->Height();
    const int32_t x0 = std::clamp(std::max(fGeom.OffsetX, UpdRect ? UpdRect->Left : 0), 0, W - 1);
    const int32_t y0 = std::clamp(std::max(fGeom.OffsetY, UpdRect ? UpdRect->Top : 0), 0, H - 1);
    std::vector<int32_t> xTable, yTable;
    for (int32_t x = x0; x < std::min(fGeom.OffsetX + paint.DstWidth, W); ++x) xTable.push_back(XScr2Bmp(x));
    for (int32_t y = y0; y < std::min(fGeom.OffsetY + paint.DstHeight, H); ++y) yTable.push_back(YScr2Bmp(y));
    drawn->RenderToTQVBitmap(ABitmap, ABitmapScanline, &xTable, &yTable, UpdRect, fGeom.OffsetX,
                             fGeom.OffsetY, paint.DstWidth, paint.DstHeight, paint.XSrc, paint.YSrc,
                             paint.SrcWidth, paint.SrcHeight, EnableAlphaChannel, solid,
                             layer->Transparency, filter, true, layer->Operation, layer->Opacity);
    layer->ClientAreaBox = Rect(fGeom.OffsetX, fGeom.OffsetY, fGeom.OffsetX + paint.DstWidth,
                                fGeom.OffsetY + paint.DstHeight);
    TQVDrawingInfo& info = layer->DrawingInfo;
    info.XDst = fGeom.OffsetX;
    info.YDst = fGeom.OffsetY;
    info.WidthDst = paint.DstWidth;
    info.HeightDst = paint.DstHeight;
    info.XSrc = paint.XSrc;
    info.YSrc = paint.YSrc;
    info.WidthSrc = paint.SrcWidth;
    info.HeightSrc = paint.SrcHeight;
    return;
  }

  // The positioned path. Position and display size as drawn (a rotated layer is drawn as its
  // rotated bounding box); the layer's own fields are never changed.
  int32_t posX = layer->PosX(), posY = layer->PosY();
  double resizedWidth = layer->ResizedWidth(), resizedHeight = layer->ResizedHeight();
  TQVBitmap* drawn = bitmap;
  std::unique_ptr<TQVBitmap> temporary;  // what is drawn when it is not the layer's bitmap

  if (layer->Rotate() != 0) {
    const int32_t W = layer->Width(), H = layer->Height();
    std::unique_ptr<TQVBitmap> source;
    TQVBitmap* src = bitmap;
    if (bitmap->Width() != W || bitmap->Height() != H) {
      source = ResizedCopy(bitmap, W, H);
      if (!source) return;
      src = source.get();
    }
    if (layer->AlphaEdgeFeathering > 0) {
      // Feathered before turning, so that the turned edges fade too; never the stored alpha.
      if (!source) source = std::make_unique<TQVBitmap>(bitmap);
      source->FeatherAlphaEdges(layer->AlphaEdgeFeathering);
      src = source.get();
    }
    const double angle = layer->Rotate();
    const bool preview = (LayersRotationDelayFilterOnPreview && fDelayStable != 0) ||
                         !LayersRotationUseFilterOnPreview || !LayersRotationAntialias ||
                         (LayersRotationFilter != qvrBilinear && LayersRotationFilter != qvrBicubic);
    // A huge layer dragged round is turned from a reduced copy, drawn at the full turned size.
    TQVBitmap* reduced = nullptr;
    if (preview && !source) {
      const int32_t factor = DragPreviewFactor(W, H);
      if (factor > 1) reduced = DragPreviewOf(src, factor);
    }
    TQVBitmap* turned = reduced ? reduced : src;
    TQVBitmap* alphaSource = turned->AlphaChannelOpt();
    if (!alphaSource) {
      // Without an alpha channel the corners outside the turned image must still be clear.
      alphaSource = OpaqueAlphaOfSize(turned->Width(), turned->Height());
      if (!alphaSource) return;
    }
    if (preview) {
      // Nothing is rotated in advance: the renderer asks for the pixels it draws.
      TQVBitmap* pixels = reduced ? reduced : source ? source.release() : src;
      auto rotated = std::make_unique<TQVVirtualRotatedBitmap>(pixels, angle, clBlack,
                                                               pixels != bitmap && pixels != reduced);
      auto* rotatedAlpha = new TQVVirtualRotatedBitmap(alphaSource, angle, clBlack, false);
      rotated->ReplaceAlphaChannel(rotatedAlpha);
      rotatedAlpha->SetFull(false);
      temporary = std::move(rotated);
    } else {
      auto rotated = std::make_unique<TQVBitmap>();
      rotated->SetLocation(qvMemory);
      if (!QVQRotateTo(src, rotated.get(), angle, clBlack, LayersRotationFilter)) return;
      auto rotatedAlpha = std::make_unique<TQVBitmap>();
      rotatedAlpha->SetLocation(qvMemory);
      if (QVQRotateTo8(alphaSource, rotatedAlpha.get(), angle, 0, LayersRotationFilter) &&
          rotatedAlpha->Width() == rotated->Width() && rotatedAlpha->Height() == rotated->Height()) {
        rotatedAlpha->SetIsAlpha(true);
        rotatedAlpha->SyncFull();
        rotated->ReplaceAlphaChannel(rotatedAlpha.release());
      }
      temporary = std::move(rotated);
    }
    drawn = temporary.get();
    if (drawn->Width() <= 0 || drawn->Height() <= 0) return;
    resizedWidth = drawn->Width();
    resizedHeight = drawn->Height();
    if (reduced) {
      const TQVRotatedSize full = QVNearestRotatedSize(W, H, angle);
      resizedWidth = static_cast<double>(full.Width);
      resizedHeight = static_cast<double>(full.Height);
    }

    // Corners of the turned layer about its rotation centre, in layer-0 pixels relative to
    // the layer's position; the bounding box's top-left is where the turned bitmap goes.
    const int32_t cx = TruncInt32(static_cast<Extended>(W) * layer->RotateCenterX);
    const int32_t cy = TruncInt32(static_cast<Extended>(H) * layer->RotateCenterY);
    const double t = -angle * std::numbers::pi / 180;
    const TPoint corners[4] = {RotateCorner(0, 0, cx, cy, t), RotateCorner(W, 0, cx, cy, t),
                               RotateCorner(W, H, cx, cy, t), RotateCorner(0, H, cx, cy, t)};
    int32_t minX = corners[0].X, minY = corners[0].Y;
    for (const TPoint& p : corners) {
      minX = std::min(minX, p.X);
      minY = std::min(minY, p.Y);
    }
    const int32_t rememberedX = posX, rememberedY = posY;
    posX = rememberedX + minX;
    posY = rememberedY + minY;
    for (int k = 0; k < 4; ++k) {
      layer->DrawingInfo.RotatedDest[k] =
          Point(TruncInt32(static_cast<Extended>(corners[k].X + rememberedX) * fGeom.zx) + fGeom.OffsetX - fGeom.ViewX,
                TruncInt32(static_cast<Extended>(corners[k].Y + rememberedY) * fGeom.zy) + fGeom.OffsetY - fGeom.ViewY);
    }
  }

  if (idx > 0 && layer->Magnify.Enabled && layer->Magnify.Rate >= 1 && layer->Rotate() == 0) {
    FillMagnifier(idx, ABitmap);
    drawn = layer->Bitmap;
  }

  const int32_t w = resizedWidth != 0 ? std::max(1, RoundInt32(resizedWidth)) : drawn->Width();
  const int32_t h = resizedHeight != 0 ? std::max(1, RoundInt32(resizedHeight)) : drawn->Height();
  const TRect destination = LayerScreenRect(posX, posY, w, h);
  int32_t x = destination.Left, y = destination.Top;
  int32_t dw = destination.Width(), dh = destination.Height();
  int32_t sx = 0, sy = 0, sw = drawn->Width(), sh = drawn->Height();
  layer->ClientAreaBox = Rect(x, y, x + dw, y + dh);

  if (layer->Cropped) {
    // Only the part over layer 0 is shown; the box keeps the whole layer.
    TQVBitmap* background = fLayers[0]->Bitmap;
    const int32_t l0w = background ? background->Width() : 0, l0h = background ? background->Height() : 0;
    if (XScr2Bmp(x) < 0) {
      const int32_t cut = -TruncInt32(static_cast<Extended>(posX) * drawn->Width() / w);
      sx = cut;
      sw -= cut;
      x = XBmp2Scr(0);
      dw = XBmp2Scr(posX + w) - x;
    }
    if (YScr2Bmp(y) < 0) {
      const int32_t cut = -TruncInt32(static_cast<Extended>(posY) * drawn->Height() / h);
      sy = cut;
      sh -= cut;
      y = YBmp2Scr(0);
      dh = YBmp2Scr(posY + h) - y;
    }
    const int32_t boxW = layer->ClientAreaBox.Width(), boxH = layer->ClientAreaBox.Height();
    if (XScr2Bmp(x + dw) > l0w && boxW > 0) {
      dw = XBmp2Scr(l0w) - x;
      sw = TruncInt32(static_cast<Extended>(drawn->Width()) / boxW * dw);
    }
    if (YScr2Bmp(y + dh) > l0h && boxH > 0) {
      dh = YBmp2Scr(l0h) - y;
      sh = TruncInt32(static_cast<Extended>(drawn->Height()) / boxH * dh);
    }
  }

  if (layer->AlphaEdgeFeathering > 0 && !temporary) {
    // Through a copy: repainting never changes the stored alpha.
    temporary = std::make_unique<TQVBitmap>(drawn);
    temporary->FeatherAlphaEdges(layer->AlphaEdgeFeathering);
    drawn = temporary.get();
  }

  drawn->RenderToTQVBitmap(ABitmap, ABitmapScanline, nullptr, nullptr, UpdRect, x, y, dw, dh, sx, sy, sw, sh,
                           EnableAlphaChannel, solid, layer->Transparency, filter, true, layer->Operation,
                           layer->Opacity);
  TQVDrawingInfo& info = layer->DrawingInfo;
  info.XDst = x;
  info.YDst = y;
  info.WidthDst = dw;
  info.HeightDst = dh;
  info.XSrc = sx;
  info.YSrc = sy;
  info.WidthSrc = sw;
  info.HeightSrc = sh;
}
