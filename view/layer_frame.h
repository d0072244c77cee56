// A layer's frame (float position and display size, layer-0 pixels) read from and written to
// the layer, for the operations that scale layers.
#pragma once

#include <memory>
#include <vector>

#include "view/mouse_resize_math.h"
#include "view/core/layer.h"

// The display size is the bitmap's own where no display size is set.
inline TQVLayerFrame QVLayerFrameOf(const TQVLayer& layer) {
  const int32_t bw = layer.Bitmap ? layer.Bitmap->Width() : 0;
  const int32_t bh = layer.Bitmap ? layer.Bitmap->Height() : 0;
  return TQVLayerFrame{layer.PosXF(), layer.PosYF(),
                       layer.ResizedWidth() != 0 ? layer.ResizedWidth() : bw,
                       layer.ResizedHeight() != 0 ? layer.ResizedHeight() : bh};
}

// The size set stays a display size until the layer's geometry is fixed.
inline void QVSetLayerFrame(TQVLayer& layer, const TQVLayerFrame& frame) {
  layer.SetPosXF(frame.PosX);
  layer.SetPosYF(frame.PosY);
  layer.SetResizedWidth(frame.Width);
  layer.SetResizedHeight(frame.Height);
}

// A layer without pixels has nothing to scale.
inline bool QVLayerHasPixels(const TQVLayer& layer) {
  return layer.Bitmap && layer.Bitmap->Width() > 0 && layer.Bitmap->Height() > 0;
}

// Compositing caches a layer's mask, built from the layer's geometry and its mask layer's:
// when layer i moves or changes size, its cache and, for a mask, its owner's go.
inline void QVForgetMaskCaches(std::vector<std::unique_ptr<TQVLayer>>& layers, size_t i) {
  layers[i]->FreeCachedLayerMask();
  if (layers[i]->IsMask && i > 0) layers[i - 1]->FreeCachedLayerMask();
}
