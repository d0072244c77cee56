// The mask of a layer while it is drawn: the alpha of layer i is cut by the grey values of
// the mask layer above it (or, with alpha-blend soft crop, by a temporary mask that lets
// through SoftCropValue outside layer 0). The layer's own alpha channel is set aside while
// the mask is in place and comes back afterwards; the computed mask stays in the layer as
// its cached mask until the next Update.
#pragma once

#include <cstdint>
#include <memory>

class TQuorvexView;
class TQVLayer;
class TQVBitmap;

class TQVLayerMaskSwap {
 public:
  // Puts the mask of layer idx in place (nothing when the layer has none).
  TQVLayerMaskSwap(TQuorvexView* view, int32_t idx);
  ~TQVLayerMaskSwap();
  TQVLayerMaskSwap(const TQVLayerMaskSwap&) = delete;
  TQVLayerMaskSwap& operator=(const TQVLayerMaskSwap&) = delete;

  // The layer's own alpha channel goes back; the mask becomes the layer's cached mask.
  void Restore();
  bool Active() const { return fActive; }

 private:
  // Computes the mask from mask layer `mask` (not owned) into a new 8-bit channel.
  TQVBitmap* BuildMask(TQuorvexView* view, TQVLayer* mask, TQVBitmap* ownAlpha);

  TQVLayer* fLayer = nullptr;
  bool fActive = false;
  std::unique_ptr<TQVBitmap> fOwnAlpha;
};
