// Flattening layers: LayersDrawTo draws the whole stack at zoom 100 into any bitmap,
// LayersMergeAll flattens the view into layer 0, LayersMergeTo alpha-composites two layers
// (with the mask above the upper one) into any bitmap.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "geometry/resample.h"
#include "render/render_blend.h"
#include "view/quorvex_view.h"

void TQuorvexView::LayersDrawTo(TQVBitmap* Destination) {
  // Nothing is drawn without a destination, without layers, or when layer 0 has no bitmap.
  if (!Destination || fLayers.empty() || !fLayers[0]->Bitmap) return;
  StoreWorkingBitmap();
  // Extent of layer 0 and every uncropped layer, and how far any of them hangs left or up.
  int32_t right = 0, bottom = 0, left = 0, top = 0;
  for (int32_t i = 0; i < LayersCount(); ++i) {
    TQVLayer* layer = fLayers[static_cast<size_t>(i)].get();
    // Cropped layers above layer 0 do not widen the output.
    if (i > 0 && layer->Cropped) continue;
    right = std::max(right, layer->PosX() + layer->Width());
    bottom = std::max(bottom, layer->PosY() + layer->Height());
    left = std::max(left, -layer->PosX());
    top = std::max(top, -layer->PosY());
  }
  // Example: layer 0 is 200 wide at x 0 and a layer 100 wide sits at x -30. That gives right 200
  // and left 30, so width is 230.
  const int32_t width = right + left, height = bottom + top;
  if (width <= 0 || height <= 0) return;
  const TRGB fill = TColor2TRGB(fBackground);
  // An empty or non-24-bit destination is allocated and filled with the background colour. A
  // 24-bit one of another size is resized with background fill, anchored top-left.
  if (Destination->IsEmpty() || Destination->PixelFormat() != qv24RGB) {
    if (!Destination->Allocate(width, height, qv24RGB)) return;
    Destination->Fill(TRGBA{fill.b, fill.g, fill.r, 255});
  } else if (Destination->Width() != width || Destination->Height() != height) {
    Destination->Resize(width, height, static_cast<double>(fBackground), 255, qvhLeft, qvvTop);
  }

  const TQVViewGeometry saved = fGeom;
  TQVBitmap* background = fLayers[0]->Bitmap;
  fGeom.SetZoomFactors(100, 100);
  fGeom.ViewX = fGeom.ViewY = 0;
  // Offsets of left and top move layers that hang left or up into the bitmap; the coordinate table
  // is freed because it belongs to the old geometry.
  fGeom.OffsetX = left;
  fGeom.OffsetY = top;
  fGeom.MaxLayerWidth = fGeom.ZoomedWidth = fGeom.ExtentX = background->Width();
  fGeom.MaxLayerHeight = fGeom.ZoomedHeight = fGeom.ExtentY = background->Height();
  fGeom.FreeCoordConvLUT();
  const int32_t stable = fDelayStable;
  fDelayStable = 0;
  // On any exception the geometry and fDelayStable are put back before rethrowing, as on the
  // normal path.
  try {
    PaintToEx(Destination, nullptr, nullptr, false, false);
  } catch (...) {
    fGeom = saved;
    fDelayStable = stable;
    throw;
  }
  fGeom = saved;
  fDelayStable = stable;
  fGeom.FreeCoordConvLUT();
  const bool invalidates = fUpdateInvalidates;
  fUpdateInvalidates = false;
  // Update runs with fUpdateInvalidates off. The paint coordinates and coordinate table are then
  // rebuilt for the restored geometry.
  Update();
  fUpdateInvalidates = invalidates;
  CalcPaintCoords();
  CreateCoordConvLUT();
}

void TQuorvexView::LayersMergeAll(bool useAlpha) {
  StoreWorkingBitmap();
  // StoreWorkingBitmap runs even when there is nothing to merge.
  if (LayersCount() < 2) return;
  auto merged = std::make_unique<TQVBitmap>();
  merged->SetLocation(qvMemory);
  if (!useAlpha) {
    TQVBitmap* background = fLayers[0]->Bitmap;
    if (!merged->Allocate(background->Width(), background->Height(), qv24RGB)) return;
    const TRGB fill = TColor2TRGB(fBackground);
    merged->Fill(TRGBA{fill.b, fill.g, fill.r, 255});
    // merged is 24-bit and not empty, so LayersDrawTo resizes it to the full extent. The result
    // can be larger than layer 0 when layers hang outside it.
    LayersDrawTo(merged.get());
  } else {
    // Layers are folded into layer 0 from the bottom up; a mask layer goes with the layer
    // below it.
    auto accumulated = std::make_unique<TQVLayer>(nullptr, nullptr, false);
    accumulated->Bitmap->Assign(fLayers[0]->Bitmap);
    accumulated->Visible = fLayers[0]->Visible;
    for (int32_t i = 1; i < LayersCount(); ++i) {
      TQVLayer* upper = fLayers[static_cast<size_t>(i)].get();
      // Mask layers are skipped here because LayersMergeTo takes the mask above the upper layer
      // itself. Hidden and empty layers are skipped too.
      if (upper->IsMask || !upper->Visible || !upper->Bitmap || upper->Bitmap->IsEmpty()) continue;
      TQVLayer* mask = i + 1 < LayersCount() && fLayers[static_cast<size_t>(i) + 1]->IsMask
                           ? fLayers[static_cast<size_t>(i) + 1].get()
                           : nullptr;
      TQVBitmap result;
      // LayersMergeTo takes the two layers from the view; the accumulated one stands in for
      // layer 0 through a swap of bitmaps.
      TQVBitmap* original = fLayers[0]->Bitmap;
      // The swap is undone on both the normal and the exception path, so layer 0 never keeps the
      // accumulated bitmap.
      fLayers[0]->Bitmap = accumulated->Bitmap;
      (void)mask;
      try {
        LayersMergeTo(fLayers[0].get(), upper, &result);
      } catch (...) {
        fLayers[0]->Bitmap = original;
        throw;
      }
      fLayers[0]->Bitmap = original;
      // The composite of this step becomes the lower layer of the next step.
      accumulated->Bitmap->Assign(&result);
    }
    merged->Assign(accumulated->Bitmap);
  }
  LayersClear();
  // The flattened bitmap becomes layer 0's after the stack is cleared.
  fLayers[0]->Bitmap->Assign(merged.get());
  Update();
}

namespace {

// A layer as the merge reads it: its pixels at display size (rows of qv24RGB; qv1g expanded
// to black and white), its alpha, and where it lies.
struct TMergeSource {
  TQVLayer* layer = nullptr;
  // Owns the display-size copy when the layer's bitmap differs from its display size; bitmap then
  // points to it.
  std::unique_ptr<TQVBitmap> resized;
  TQVBitmap* bitmap = nullptr;
  TQVBitmap* alpha = nullptr;
  int32_t x = 0, y = 0, w = 0, h = 0;
  std::vector<TRGB> row;
  std::vector<uint8_t> alphaRow;

  // Returns false for a missing or empty bitmap or a failed allocation. After success, w and h are
  // the size of the bitmap actually read.
  bool Prepare(TQVLayer* l, TResampleFilter filter, bool nearestGrey) {
    layer = l;
    bitmap = l->Bitmap;
    if (!bitmap || bitmap->IsEmpty()) return false;
    w = l->Width();
    h = l->Height();
    x = l->PosX();
    y = l->PosY();
    if (bitmap->Width() != w || bitmap->Height() != h) {
      resized = std::make_unique<TQVBitmap>();
      resized->SetLocation(qvMemory);
      // A mask is read as 8-bit grey stretched to display size. Other layers are resampled with
      // the filter in their own format, with the palette copied for qv8p and an alpha channel
      // created when the source has one.
      const TQVPixelFormat format = nearestGrey ? qv8g : bitmap->PixelFormat();
      if (!resized->Allocate(w, h, format)) return false;
      if (nearestGrey) {
        TQVBitmap grey(bitmap);
        grey.ConvertToPixelFormat(qv8g);
        _QVBmpStretchEx(&grey, resized.get());
      } else {
        if (format == qv8p) bitmap->CopyPaletteTo(resized.get());
        if (bitmap->HasAlphaChannel()) resized->AlphaChannel();
        _QVResampleQVBitmap(bitmap, resized.get(), filter);
      }
      bitmap = resized.get();
    }
    alpha = bitmap->AlphaChannelOpt();
    // An alpha channel of another size is ignored, and ReadRow then treats every pixel as opaque
    // (255).
    if (alpha && (alpha->Width() != bitmap->Width() || alpha->Height() != bitmap->Height())) alpha = nullptr;
    w = bitmap->Width();
    h = bitmap->Height();
    row.resize(static_cast<size_t>(w));
    alphaRow.resize(static_cast<size_t>(w));
    return true;
  }

  // Reads bitmap row r (0 <= r < h) into row/alphaRow.
  void ReadRow(int32_t r) {
    const TQVPixelFormat format = bitmap->PixelFormat();
    if (format == qv24RGB) {
      const auto* in = static_cast<const TRGB*>(bitmap->Scanline(r));
      std::copy(in, in + w, row.begin());
    } else if (format == qv1g) {
      const auto* in = static_cast<const uint8_t*>(bitmap->Scanline(r));
      for (int32_t c = 0; c < w; ++c) {
        // Bits are packed most significant first. Example: column 10 is in byte 1, shifted right
        // by 5.
        const bool on = (in[c >> 3] >> (7 - (c & 7))) & 1;
        row[static_cast<size_t>(c)] = on ? TRGB{255, 255, 255} : TRGB{0, 0, 0};
      }
    } else {
      // Other formats are read one pixel at a time through Pixels.
      for (int32_t c = 0; c < w; ++c) row[static_cast<size_t>(c)] = bitmap->Pixels(c, r);
    }
    if (alpha) {
      const auto* in = static_cast<const uint8_t*>(alpha->Scanline(r));
      std::copy(in, in + w, alphaRow.begin());
    } else {
      std::fill(alphaRow.begin(), alphaRow.end(), 255);
    }
  }
};

uint8_t Clamp255(Extended v) {
  // Rounds, then clamps into 0..255. Example: 300.4 gives 255 and -2 gives 0.
  return static_cast<uint8_t>(std::clamp<int64_t>(Round(v), 0, 255));
}

}  // namespace

void TQuorvexView::LayersMergeTo(TQVLayer* Layer1, TQVLayer* Layer2, TQVBitmap* Destination) {
  // Nothing happens for a null argument or when both layers are the same.
  if (!Layer1 || !Layer2 || !Destination || Layer1 == Layer2) return;
  StoreWorkingBitmap();
  const int32_t i1 = IndexOfLayer(Layer1), i2 = IndexOfLayer(Layer2);
  // Stack order decides which layer is lower; when either layer is not in the view, Layer1 is
  // taken as lower.
  const bool firstLower = i1 >= 0 && i2 >= 0 ? i1 < i2 : true;
  TQVLayer* lowerLayer = firstLower ? Layer1 : Layer2;
  TQVLayer* upperLayer = firstLower ? Layer2 : Layer1;
  const int32_t upperIndex = IndexOfLayer(upperLayer);
  TQVLayer* maskLayer = upperIndex >= 0 && upperIndex + 1 < LayersCount() &&
                                fLayers[static_cast<size_t>(upperIndex) + 1]->IsMask
                            ? fLayers[static_cast<size_t>(upperIndex) + 1].get()
                            : nullptr;
  TMergeSource lo, up, mk;
  if (!lo.Prepare(lowerLayer, ZoomFilter, false) || !up.Prepare(upperLayer, ZoomFilter, false)) return;
  // The mask is optional; a mask that cannot be prepared leaves the upper layer unmasked.
  const bool haveMask = maskLayer && mk.Prepare(maskLayer, rfNone, true);

  const bool lowerIsBackground = IndexOfLayer(lowerLayer) == 0;
  // When clipped, an upper layer that is cropped over the background neither shifts nor enlarges
  // the output.
  const bool clipped = upperLayer->Cropped && lowerIsBackground;
  int32_t lx = lo.x, ly = lo.y, ux = up.x, uy = up.y, mx = mk.x, my = mk.y;
  auto shiftX = [&](int32_t d) { lx += d, ux += d, mx += d; };
  auto shiftY = [&](int32_t d) { ly += d, uy += d, my += d; };
  // All three positions shift together so the lower layer, and the upper one unless clipped, start
  // at 0 or more. Example: lower at x 0 and upper at x -20 become 20 and 0.
  if (lx < 0) shiftX(-lx);
  if (ly < 0) shiftY(-ly);
  if (!clipped) {
    if (ux < 0) shiftX(-ux);
    if (uy < 0) shiftY(-uy);
  }
  int32_t right = lo.w + lx, bottom = lo.h + ly;
  if (!clipped) {
    right = std::max(right, up.w + ux);
    bottom = std::max(bottom, up.h + uy);
  }
  // Over the background the output starts at 0; otherwise it starts at the leftmost and topmost
  // layer. Example: lower at x 50, 100 wide, and upper at x 80, 100 wide, give ox 50, right 180
  // and dw 130.
  const int32_t ox = lowerIsBackground ? 0 : std::min(lx, ux);
  const int32_t oy = lowerIsBackground ? 0 : std::min(ly, uy);
  const int32_t dw = right - ox, dh = bottom - oy;
  if (dw <= 0 || dh <= 0) return;
  if (Destination->Width() != dw || Destination->Height() != dh || Destination->PixelFormat() != qv24RGB)
    if (!Destination->Allocate(dw, dh, qv24RGB)) return;
  TQVBitmap* destAlpha = Destination->AlphaChannel();
  // Makes sure the destination has an alpha channel of dw x dh; without one nothing is written.
  if (!destAlpha || destAlpha->Width() != dw || destAlpha->Height() != dh) {
    if (destAlpha) destAlpha->Allocate(dw, dh, qv8g);
    destAlpha = Destination->AlphaChannel();
  }
  if (!destAlpha) return;
  destAlpha->SetFull(false);

  const TRGB fill = TColor2TRGB(fBackground);
  // A layer's weight is its opacity times the lesser of its pixel alpha and its Transparency.
  const Extended loO = lowerLayer->Opacity, upO = upperLayer->Opacity;
  const int32_t loT = lowerLayer->Transparency, upT = upperLayer->Transparency;
  const TQVRenderOperation op = upperLayer->Operation;
  std::vector<TRGB> outRow(static_cast<size_t>(dw));
  std::vector<uint8_t> outAlpha(static_cast<size_t>(dw));
  for (int32_t y = 0; y < dh; ++y) {
    const int32_t by = y + oy;
    const bool loRow = by >= ly && by < ly + lo.h, upRow = by >= uy && by < uy + up.h;
    const bool mkRow = haveMask && by >= my && by < my + mk.h;
    if (loRow) lo.ReadRow(by - ly);
    if (upRow) up.ReadRow(by - uy);
    if (mkRow) mk.ReadRow(by - my);
    for (int32_t x = 0; x < dw; ++x) {
      const int32_t bx = x + ox;
      const bool inLo = loRow && bx >= lx && bx < lx + lo.w;
      const bool inUp = upRow && bx >= ux && bx < ux + up.w;
      // Pixels covered by neither layer get the background colour with alpha 0.
      TRGB colour = fill;
      uint8_t alpha = 0;
      // The upper layer's weight, cut by the mask (0 outside it).
      auto upperWeight = [&](int32_t a) -> Extended {
        int32_t m = std::min(a, upT);
        if (haveMask) {
          const bool inMk = mkRow && bx >= mx && bx < mx + mk.w;
          if (!inMk) return 0;
          // The mask's red component is its grey value, which caps the upper weight.
          m = std::min(m, static_cast<int32_t>(mk.row[static_cast<size_t>(bx - mx)].r));
        }
        return upO * m;
      };
      if (inLo && !inUp) {
        colour = lo.row[static_cast<size_t>(bx - lx)];
        alpha = static_cast<uint8_t>(std::clamp<int64_t>(Trunc(loO * std::min<int32_t>(lo.alphaRow[static_cast<size_t>(bx - lx)], loT)), 0, 255));
      } else if (inUp && !inLo) {
        colour = up.row[static_cast<size_t>(bx - ux)];
        alpha = static_cast<uint8_t>(std::clamp<int64_t>(Trunc(upperWeight(up.alphaRow[static_cast<size_t>(bx - ux)])), 0, 255));
      } else if (inUp && inLo) {
        const TRGB& l = lo.row[static_cast<size_t>(bx - lx)];
        TRGB c = up.row[static_cast<size_t>(bx - ux)];
        const Extended wLo = loO * std::min<int32_t>(lo.alphaRow[static_cast<size_t>(bx - lx)], loT) / 255;
        const Extended wUp = upperWeight(up.alphaRow[static_cast<size_t>(bx - ux)]) / 255;
        // Under a non-normal operation the upper colour is first replaced by the blend of upper
        // onto lower, using output row by.
        if (op != qvlNormal) {
          const uint8_t source[3] = {c.b, c.g, c.r};
          uint8_t target[3] = {l.b, l.g, l.r};
          QVBlendPixel(op, source, target, by);
          c = TRGB{target[0], target[1], target[2]};
        }
        const Extended p = (1 - wUp) * wLo, q = wUp + p;
        // Both weights 0: the upper colour is kept and alpha becomes 0.
        if (q != 0) {
          colour = TRGB{Clamp255((wUp * c.b + p * l.b) / q), Clamp255((wUp * c.g + p * l.g) / q),
                        Clamp255((wUp * c.r + p * l.r) / q)};
        } else {
          colour = c;
        }
        alpha = Clamp255(q * 255);
      }
      outRow[static_cast<size_t>(x)] = colour;
      outAlpha[static_cast<size_t>(x)] = alpha;
    }
    std::copy(outRow.begin(), outRow.end(), static_cast<TRGB*>(Destination->Scanline(y)));
    std::copy(outAlpha.begin(), outAlpha.end(), static_cast<uint8_t*>(destAlpha->Scanline(y)));
  }
  destAlpha->SyncFull();
  // A fully opaque result loses its alpha channel.
  if (destAlpha->Full()) Destination->RemoveAlphaChannel();
  Destination->Changed();
}
