// The layers file reader on arbitrary bytes, and the raw stream form and the layer
// information record it builds on. The first byte picks the road: bit 0 a view whose layers
// are platform bitmaps (as in the window) or ordinary ones, bits 1-2 the layers file, the
// raw form or a layer information record. A damaged file may raise EQVException; the view
// must stay consistent either way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "io/reader_guard.h"
#include "platform/application.h"
#include "raster/bitmap.h"
#include "raster/stream.h"
#include "view/quorvex_vect.h"

namespace {

// Reads every row of every layer, so that a short or missing allocation shows up.
void TouchLayers(TQuorvexVect& view) {
  if (view.LayersCount() < 1 || view.CurrentLayer() == nullptr ||
      view.QVBitmap() != view.CurrentLayer()->Bitmap)
    std::abort();
  volatile uint8_t sink = 0;
  for (int32_t i = 0; i < view.LayersCount(); ++i) {
    TQVBitmap* b = view.GetLayer(i)->Bitmap;
    if (b == nullptr || b->IsEmpty()) continue;
    for (int32_t y = 0; y < b->Height(); ++y)
      sink = sink ^ static_cast<const uint8_t*>(b->Scanline(y))[b->RowLen() - 1];
    if (TQVBitmap* a = b->AlphaChannelOpt())
      for (int32_t y = 0; y < a->Height(); ++y)
        sink = sink ^ static_cast<const uint8_t*>(a->Scanline(y))[a->Width() - 1];
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application->Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QVReaderLimits().MaxDimension = 1 << 14;
  QVReaderLimits().MaxBitmapBytes = int64_t{64} << 20;
  if (size < 1) return 0;
  const uint8_t options = data[0];
  ++data;
  --size;
  TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
  switch ((options >> 1) & 3) {
    case 1: {
      TQVBitmap bitmap;
      if ((options & 1) != 0) bitmap.SetLocation(qvTBitmap);
      if (bitmap.LoadRAWFromBuffer(data, static_cast<int64_t>(size)) && !bitmap.IsEmpty()) {
        volatile uint8_t sink =
            static_cast<const uint8_t*>(bitmap.Scanline(bitmap.Height() - 1))[bitmap.RowLen() - 1];
        (void)sink;
      }
      return 0;
    }
    case 2: {
      TQVLayer layer(nullptr, nullptr, false);
      try {
        layer.LoadInfo(&stream);
      } catch (const EQVException&) {
      }
      return 0;
    }
    default:
      break;
  }
  // One view of each kind lives across inputs (creating a window control is slow); each load
  // starts from what the previous one left, as successive loads in the window do.
  static TQuorvexVect* views[2] = {nullptr, nullptr};
  TQuorvexVect*& slot = views[options & 1];
  if (slot == nullptr) {
    slot = new TQuorvexVect();
    slot->SetLegacyBitmap((options & 1) != 0);
    slot->QVBitmap()->Allocate(4, 3, qv24RGB);
  }
  TQuorvexVect& view = *slot;
  try {
    view.LayersLoadFromStream(&stream);
  } catch (const EQVException&) {
  }
  TouchLayers(view);
  return 0;
}
