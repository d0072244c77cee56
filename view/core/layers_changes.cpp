// Telling changes of the layers from the rest: a count of the changes operations report, and
// the settings as the layers file stores them.
#include <vector>

#include "raster/stream.h"
#include "view/core/layer_stack.h"
#include "view/core/layers_file_format.h"

void TQVLayerStack::LayersChangeNotify() {}

void TQVLayerStack::LayersChanged() {
  ++fLayersChangeCount;
  LayersChangeNotify();
}

std::vector<uint8_t> TQVLayerStack::LayersSettingsImage() {
  TMemoryStream image;
  for (auto& layer : fLayers) LayersWriteSettings(image, *layer);
  return std::move(image.Data());
}

int64_t TQVLayerStack::LayersRawSize() {
  StoreWorkingBitmap();
  int64_t total = 0;
  for (auto& layer : fLayers)
    if (layer->Bitmap) total += layer->Bitmap->CalcRAWSize();
  return total;
}
