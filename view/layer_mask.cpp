/*
 * Builds a per-layer alpha from a mask layer and swaps it into the layer's bitmap for the time the
 * layer is drawn. The constructor chooses the mask, detaches the bitmap's own alpha into
 * fOwnAlpha, and puts in either the cached mask or one from BuildMask. Restore, called directly or
 * by the destructor, takes the mask out, leaves it to the layer as its cached mask and puts the
 * own alpha back. fActive makes Restore act at most once, and only after a swap really happened.
 */
#include "view/layer_mask.h"

#include <algorithm>
#include <vector>

#include "view/quorvex_view.h"

TQVLayerMaskSwap::TQVLayerMaskSwap(TQuorvexView* view, int32_t idx) {
  TQVLayer* layer = view->GetLayer(idx);
  TQVBitmap* bitmap = layer->Bitmap;
  if (!bitmap || bitmap->IsEmpty()) return;

  TQVLayer* mask = nullptr;
  std::unique_ptr<TQVLayer> temporary;
  // The mask layer directly above is used only when the layer is not itself a mask and has no
  // rotation.
  if (idx + 1 < view->LayersCount() && view->GetLayer(idx + 1)->IsMask && !layer->IsMask &&
      layer->Rotate() == 0)
    mask = view->GetLayer(idx + 1);
  if (!mask && idx > 0 && view->SoftCrop == qvsfAlphaBlend) {
    // A mask that covers exactly the layer: only the soft crop outside layer 0 cuts it.
    temporary = std::make_unique<TQVLayer>(nullptr, nullptr, false);
    if (!temporary->Bitmap->Allocate(bitmap->Width(), bitmap->Height(), qv8g)) return;
    temporary->Bitmap->Fill(255.0);
    temporary->SetPosXF(layer->PosXF());
    temporary->SetPosYF(layer->PosYF());
    // The temporary mask is shown at the layer's own display size, so each mask pixel falls on one
    // layer pixel.
    temporary->SetResizedWidth(layer->Width());
    temporary->SetResizedHeight(layer->Height());
    mask = temporary.get();
  }
  if (!mask || !mask->Bitmap || mask->Bitmap->IsEmpty()) return;

  TQVBitmap* cached = layer->CachedLayerMask();
  // A cached mask is reused only while its size still matches the bitmap; otherwise it is freed
  // and built again.
  if (cached && (cached->Width() != bitmap->Width() || cached->Height() != bitmap->Height())) {
    layer->FreeCachedLayerMask();
    cached = nullptr;
  }
  fLayer = layer;
  // Detached before building so BuildMask can read it as a separate channel; it may be null when
  // the bitmap has no alpha.
  fOwnAlpha.reset(bitmap->DetachAlphaChannel());
  if (cached) {
    bitmap->ReplaceAlphaChannel(cached);
  } else {
    TQVBitmap* built = BuildMask(view, mask, fOwnAlpha.get());
    // On failure the own alpha goes straight back and fActive stays false, so Restore will not
    // touch the layer.
    if (!built) {
      bitmap->ReplaceAlphaChannel(fOwnAlpha.release());
      fLayer = nullptr;
      return;
    }
    bitmap->ReplaceAlphaChannel(built);
  }
  fActive = true;
}

TQVLayerMaskSwap::~TQVLayerMaskSwap() {
  Restore();
}

void TQVLayerMaskSwap::Restore() {
  if (!fActive) return;
  // Cleared first, so an explicit Restore followed by the destructor restores only once.
  fActive = false;
  TQVBitmap* bitmap = fLayer->Bitmap;
  TQVBitmap* mask = bitmap->DetachAlphaChannel();
  // The cache owns the mask from now on (it already does when it came from there).
  if (mask != fLayer->CachedLayerMask()) fLayer->SetCachedLayerMask(mask);
  bitmap->ReplaceAlphaChannel(fOwnAlpha.release());
}

TQVBitmap* TQVLayerMaskSwap::BuildMask(TQuorvexView* view, TQVLayer* maskLayer, TQVBitmap* ownAlpha) {
  TQVBitmap* bitmap = fLayer->Bitmap;
  const int32_t bw = bitmap->Width(), bh = bitmap->Height();
  // The mask is read as grey; a mask in another format is read through a grey copy, so that
  // painting never changes the mask layer itself.
  TQVBitmap* source = maskLayer->Bitmap;
  std::unique_ptr<TQVBitmap> grey;
  if (source->PixelFormat() != qv8g) {
    grey = std::make_unique<TQVBitmap>();
    grey->SetLocation(qvMemory);
    grey->Assign(source);
    grey->RemoveAlphaChannel();
    grey->ConvertToPixelFormat(qv8g);
    if (grey->PixelFormat() != qv8g || grey->IsEmpty()) return nullptr;
    source = grey.get();
  }
  const int32_t mw = source->Width(), mh = source->Height();
  // An own alpha of another size or format is ignored, and the mask then stands alone.
  if (ownAlpha && (ownAlpha->Width() != bw || ownAlpha->Height() != bh || ownAlpha->PixelFormat() != qv8g))
    ownAlpha = nullptr;

  auto channel = std::make_unique<TQVBitmap>();
  channel->SetLocation(qvMemory);
  if (!channel->Allocate(bw, bh, qv8g)) return nullptr;

  const bool alphaBlend = view->SoftCrop == qvsfAlphaBlend;
  const uint8_t softValue = static_cast<uint8_t>(std::clamp(view->SoftCropValue, 0, 255));
  TQVBitmap* background = view->GetLayer(0)->Bitmap;
  const int32_t l0w = background ? background->Width() : 0, l0h = background ? background->Height() : 0;
  // dm and hm are display pixels per mask pixel; sx and sy are display pixels per layer bitmap
  // pixel.
  const Extended dm = static_cast<Extended>(maskLayer->Width()) / mw;
  const Extended hm = static_cast<Extended>(maskLayer->Height()) / mh;
  const Extended sx = static_cast<Extended>(fLayer->Width()) / bw;
  const Extended sy = static_cast<Extended>(fLayer->Height()) / bh;
  const int32_t layerX = fLayer->PosX(), layerY = fLayer->PosY();

  // Mask column over each layer column, and whether that column lies outside layer 0.
  std::vector<int32_t> mc(static_cast<size_t>(bw));
  std::vector<uint8_t> outsideColumn(static_cast<size_t>(bw), 0);
  for (int32_t c = 0; c < bw; ++c) {
    // Layer column to mask column through the display positions. Example: layer at x 10 with sx 2,
    // mask at x 0 with dm 2; column 5 gives 5 * 2 / 2 - 0 + 10 / 2 = 10.
    const int32_t m = RoundInt32(c * sx / dm - maskLayer->PosX() / dm + layerX / dm);
    mc[static_cast<size_t>(c)] = m;
    if (alphaBlend) {
      const int32_t viewX = layerX + RoundInt32(dm * m);
      outsideColumn[static_cast<size_t>(c)] = viewX < 0 || viewX >= l0w;
    }
  }
  for (int32_t r = 0; r < bh; ++r) {
    auto* out = static_cast<uint8_t*>(channel->Scanline(r));
    const int32_t mr = RoundInt32(r * sy / hm - maskLayer->PosY() / hm + layerY / hm);
    if (alphaBlend) {
      const int32_t viewY = layerY + RoundInt32(hm * mr);
      // A row counted as outside layer 0 takes the soft value in every column, whatever the mask
      // or own alpha hold.
      if (viewY < 0 || viewY >= l0h) {
        std::fill(out, out + bw, softValue);
        continue;
      }
    }
    // Clamped so that a valid row is always read; when the row lies outside the mask its values
    // are not used.
    const auto* maskRow = static_cast<const uint8_t*>(source->Scanline(std::clamp(mr, 0, mh - 1)));
    const bool rowInside = mr >= 0 && mr < mh;
    // The layer's own alpha, read after the mask row (file-backed rows are lent one at a time).
    std::vector<uint8_t> maskCopy;
    if (rowInside) maskCopy.assign(maskRow, maskRow + mw);
    const auto* own = ownAlpha ? static_cast<const uint8_t*>(ownAlpha->Scanline(r)) : nullptr;
    for (int32_t c = 0; c < bw; ++c) {
      const int32_t m = mc[static_cast<size_t>(c)];
      uint8_t value;
      // Precedence: the soft value outside layer 0, then 0 outside the mask, then the mask's grey.
      // The min with the own alpha means the mask can only make a pixel more transparent.
      if (alphaBlend && outsideColumn[static_cast<size_t>(c)]) value = softValue;
      else if (!rowInside || m < 0 || m >= mw) value = 0;
      else value = maskCopy[static_cast<size_t>(m)];
      out[c] = own ? std::min(own[c], value) : value;
    }
  }
  channel->SetIsAlpha(true);
  channel->SetFull(false);
  // The caller takes ownership and places the channel in the layer's bitmap.
  return channel.release();
}
