// Writing the view's layers as a layers file.
#include <memory>
#include <string>
#include <vector>

#include "raster/stream.h"
#include "view/core/layers_file_format.h"
#include "view/core/layer_stack.h"

void TQVLayerStack::LayersSaveToFile(const std::string& FileName, int32_t CompressionFormat) {
  // Refused before the file is created, so that an existing file is not emptied for nothing.
  CheckLayersStorageCode(CompressionFormat);
  TFileStream stream(FileName, TFileStream::fmCreate);
  LayersSaveToStream(&stream, CompressionFormat);
}

void TQVLayerStack::CheckLayersStorageCode(int32_t code) {
  if (code == kLayersStoreZlib || code == kLayersStoreRaw) return;
  // Any other code stores each bitmap as an image file of that type, which needs an image
  // writer; this program reads images but writes none.
  throw EQVException("Layers files with bitmaps stored as image files (type " +
                     std::to_string(code == 1 ? 8 : code) + ") cannot be written: no image writer");
}

void TQVLayerStack::LayersSaveToStream(TStream* Stream, int32_t CompressionFormat) {
  if (Stream == nullptr) return;
  CheckLayersStorageCode(CompressionFormat);
  StoreWorkingBitmap();
  const int32_t count = LayersCount();

  LayersWriteBytes(*Stream, kLayersFileMagic, sizeof(kLayersFileMagic));
  LayersWriteValue<int32_t>(*Stream, kLayersFileVersion);
  LayersWriteValue<int32_t>(*Stream, CompressionFormat);
  LayersWriteValue<int32_t>(*Stream, count);
  std::vector<int64_t> offsetFields(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    LayersWriteRecord(*Stream, *fLayers[i]);
    offsetFields[i] = Stream->Position();
    LayersWriteValue<uint64_t>(*Stream, 0);
  }
  // Each block is encoded from the layer's own bitmap; no layer is made current on the way,
  // so saving changes neither the current layer nor the selection.
  for (int32_t i = 0; i < count; ++i) {
    TQVBitmap* bitmap = fLayers[i]->Bitmap;
    TQVBitmap empty;
    const std::vector<uint8_t> block = LayersEncodeBitmap(bitmap ? *bitmap : empty, CompressionFormat);
    if (block.size() > UINT32_MAX)
      throw EQVException("Layer " + std::to_string(i) + " is too large for a layers file");
    const int64_t p = Stream->Position();
    Stream->SetPosition(offsetFields[i]);
    LayersWriteValue<uint64_t>(*Stream, static_cast<uint64_t>(p));
    Stream->Seek(0, TSeekOrigin::soEnd);
    LayersWriteValue<uint32_t>(*Stream, static_cast<uint32_t>(block.size()));
    LayersWriteBytes(*Stream, block.data(), static_cast<int64_t>(block.size()));
  }
}
