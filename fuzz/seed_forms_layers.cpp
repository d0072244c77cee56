// The seed forms of the layers file: a conformance image, read by the I/O component, stored
// by the view's own writer as a one-layer layers file with a zlib block and with a raw block
// ("layers"), and as a layer information record ("layerinfo").
#include "fuzz/seed_forms.h"

#include "platform/application.h"
#include "raster/bitmap.h"
#include "raster/stream.h"
#include "view/quorvex_vect.h"

namespace {

std::vector<TSeedBytes> LayersFiles(const TSeedBytes& file) {
  TQVBitmap bitmap;
  if (!QVReadSeedImage(file, bitmap)) return {};
  if (!Application->Initialized()) Application->Initialize();
  TQuorvexVect view;
  view.SetLegacyBitmap(false);
  view.QVBitmap()->Assign(&bitmap);
  std::vector<TSeedBytes> seeds;
  for (int32_t code : {-1, -2}) {
    TMemoryStream out;
    view.LayersSaveToStream(&out, code);
    seeds.push_back(QVStreamBytes(out));
  }
  return seeds;
}

std::vector<TSeedBytes> LayerInfo(const TSeedBytes& file) {
  auto* bitmap = new TQVBitmap();
  if (!QVReadSeedImage(file, *bitmap)) {
    delete bitmap;
    return {};
  }
  TQVLayer layer(nullptr, bitmap, true);  // the layer takes the bitmap
  TMemoryStream out;
  layer.SaveInfo(&out, true);
  return {QVStreamBytes(out)};
}

const bool kLayers = QVRegisterSeedForm("layers", LayersFiles);
const bool kLayerInfo = QVRegisterSeedForm("layerinfo", LayerInfo);

}  // namespace
