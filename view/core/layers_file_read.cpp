// Loading a layers file into the stack.
//
// The whole file is read and checked first, every bitmap decoded straight into a bitmap of
// its own (the one the layer then keeps; layers_file_stage.h); only then are the layers
// replaced. A damaged file therefore raises one clear error and leaves the layers exactly as
// they were, and memory holds the old layers and the new ones, nothing more.
#include <string>

#include "io/quorvex_io.h"
#include "raster/stream.h"
#include "view/core/layer_stack.h"
#include "view/core/layers_file_format.h"
#include "view/core/layers_file_stage.h"

bool TQVLayerStack::LayersLoadFromFile(const std::string& FileName) {
  return ApplyStagedLayers(QVReadLayersFile(FileName, LayersReadOptions()));
}

bool TQVLayerStack::LayersLoadFromStream(TStream* Stream) {
  if (Stream == nullptr) return false;
  return ApplyStagedLayers(QVReadLayersFile(*Stream, LayersReadOptions()));
}

TQVLayersReadOptions TQVLayerStack::LayersReadOptions() {
  TQVLayersReadOptions options;
  options.platformBitmaps =
      fQVBitmap != nullptr && !fQVBitmap->IsVirtual() && fQVBitmap->Location() == qvTBitmap;
  TQuorvexIO* io = LayersIO();
  options.nativePixelFormat = io != nullptr && io->NativePixelFormat();
  return options;
}

void TQVLayerStack::FinishLayersLoad() {
  if (TQuorvexIO* io = LayersIO()) {
    TQVBitmap* background = fLayers[0]->Bitmap;
    const int32_t w = background ? background->Width() : 0,
                  h = background ? background->Height() : 0;
    io->Params().Width = io->Params().OriginalWidth = w;
    io->Params().Height = io->Params().OriginalHeight = h;
  }
  LayersUpdate(false);
}

bool TQVLayerStack::ApplyStagedLayers(TQVStagedLayers&& staged) {
  // Anything but the magic: the layers stay as they were, nothing is repainted.
  if (!staged.magic) return false;
  if (staged.version <= 0) {
    FinishLayersLoad();
    return false;
  }
  const int32_t count = static_cast<int32_t>(staged.layers.size());
  // The stored stack replaces this one.
  for (int32_t i = LayersCount() - 1; i >= 1; --i) LayersRemove(i);
  SetLayersCurrent(0);
  for (int32_t q = 0; q < count; ++q) {
    if (q > 0) {
      // A new top layer whose bitmap is kept where the current one is (a platform bitmap in
      // the window's view), without first allocating and clearing the current one's size.
      auto* bitmap = new TQVBitmap();
      if (!fQVBitmap->IsVirtual()) bitmap->SetLocation(fQVBitmap->Location());
      LayersAdd(bitmap, false);
    }
    LayersTakeDecodedBitmap(*staged.layers[q].bitmap, fQVBitmap);
    staged.layers[q].bitmap.reset();
  }
  // The settings go in once every layer exists, so that adding a layer (which deselects the
  // others) does not undo the selection the file stores.
  for (int32_t q = 0; q < count; ++q)
    LayersApplyRecord(staged.layers[q].record, staged.version, *fLayers[q]);
  LayersChanged();
  LayersBitmapChanged();
  FinishLayersLoad();
  return true;
}
