// Reading a layers file into the stack.
//
// The whole file is read and checked first, every bitmap decoded straight into a bitmap of
// its own (the one the layer then keeps); only then are the layers replaced. A damaged file
// therefore raises one clear error and leaves the layers exactly as they were, and memory
// holds the old layers and the new ones, nothing more.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "io/detect.h"
#include "io/quorvex_io.h"
#include "raster/stream.h"
#include "view/core/layer_stack.h"
#include "view/core/layers_file_format.h"

namespace {

struct TStagedLayer {
  TQVLayerFileRecord record;
  uint64_t offset = 0;
  std::unique_ptr<TQVBitmap> bitmap;
};

int32_t ReadInt32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

}  // namespace

bool TQVLayerStack::LayersLoadFromFile(const std::string& FileName) {
  // Opening raises the file-open error for a missing or unreadable file; other readers may
  // share the file, writers may not.
  TFileStream stream(FileName, TFileStream::fmOpenRead, true);
  return LayersLoadFromStream(&stream);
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

std::unique_ptr<TQVBitmap> TQVLayerStack::ReadLayerBitmap(TLayersInput& in, int32_t code,
                                                          int32_t layer, bool isMask) {
  auto bitmap = std::make_unique<TQVBitmap>();
  const std::string name = "layer " + std::to_string(layer);
  if (code == kLayersStoreZlib || code == kLayersStoreRaw) {
    const uint32_t size = in.Value<uint32_t>(name + ": bitmap size");
    if (size > in.Remaining()) TLayersInput::Damaged(name + ": the bitmap is longer than the file");
    TStream& stream = in.Stream();
    const int64_t start = in.Position();
    // The rows go straight into the storage the layer keeps: platform bitmaps when the view
    // keeps its layers there. The platform refuses some formats; those are read again into
    // ordinary storage and converted as they join the view.
    if (fQVBitmap != nullptr && !fQVBitmap->IsVirtual() && fQVBitmap->Location() == qvTBitmap)
      bitmap->SetLocation(qvTBitmap);
    bool read = LayersReadBlock(stream, size, code, layer, *bitmap);
    if (!read && bitmap->Location() == qvTBitmap) {
      bitmap = std::make_unique<TQVBitmap>();
      stream.SetPosition(start);
      read = LayersReadBlock(stream, size, code, layer, *bitmap);
    }
    if (!read)
      TLayersInput::Damaged(
          name +
          ": the bitmap cannot be read (its data is not a whole bitmap, or there is not "
          "enough memory for it)");
    return bitmap;
  }
  // An image file of the I/O component's types. A layers file (or one of the view's other
  // files) inside a layers file would load itself again without end.
  TStream& stream = in.Stream();
  TIOFileType type = code;
  if (type == ioUnknown) {
    type = FindStreamFormat(stream);
    stream.SetPosition(in.Position());
  }
  if (type == ioQVV || type == ioLYR || type == ioALL)
    TLayersInput::Damaged(name + ": a layers file cannot hold the view's own files");
  TQuorvexIO io;
  io.SetAttachedQVBitmap(bitmap.get());
  // A mask keeps its stored pixel format.
  TQuorvexIO* viewIO = LayersIO();
  io.SetNativePixelFormat(isMask || (viewIO != nullptr && viewIO->NativePixelFormat()));
  if (!io.LoadFromStream(stream, type) || bitmap->IsEmpty()) {
    const std::string why = io.LastError().empty() ? "unreadable" : io.LastError();
    TLayersInput::Damaged(name + ": the stored image cannot be read: " + why);
  }
  return bitmap;
}

bool TQVLayerStack::LayersLoadFromStream(TStream* Stream) {
  if (Stream == nullptr) return false;
  uint8_t header[kLayersFileHeaderSize] = {};
  const int64_t got = Stream->Read(header, sizeof(header));
  // Anything but the magic: nothing else is read and the layers stay as they were.
  if (got < 13 || std::memcmp(header, kLayersFileMagic, 13) != 0) return false;
  if (got < kLayersFileHeaderSize) TLayersInput::Damaged("the header is cut short");
  const int32_t version = ReadInt32(header + 13);
  const int32_t code = ReadInt32(header + 17);
  const int32_t count = ReadInt32(header + 21);
  if (version <= 0) {
    FinishLayersLoad();
    return false;
  }
  TLayersInput in(*Stream);
  // A count the file cannot hold stops here, before anything is allocated for it.
  if (count > 0 && count > in.Remaining() / LayersMinRecordSize(version))
    TLayersInput::Damaged("it claims " + std::to_string(count) + " layers but holds fewer");

  std::vector<TStagedLayer> staged(static_cast<size_t>(count > 0 ? count : 0));
  for (int32_t q = 0; q < count; ++q) {
    staged[q].record = LayersReadRecord(in, version, q);
    staged[q].offset = in.Value<uint64_t>("layer " + std::to_string(q) + ": bitmap offset");
  }
  for (int32_t q = 0; q < count; ++q) {
    const uint64_t offset = staged[q].offset;
    const std::string name = "layer " + std::to_string(q) + ": bitmap offset";
    if (offset > static_cast<uint64_t>(in.Size()))
      TLayersInput::Damaged(name + " lies past the end of the file");
    in.Seek(static_cast<int64_t>(offset), name);
    const bool isMask = version >= 3 && staged[q].record.IsMask;
    staged[q].bitmap = ReadLayerBitmap(in, code, q, isMask);
  }

  // Everything was read: the stored stack replaces this one.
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
    LayersTakeDecodedBitmap(*staged[q].bitmap, fQVBitmap);
    staged[q].bitmap.reset();
  }
  // The settings go in once every layer exists, so that adding a layer (which deselects the
  // others) does not undo the selection the file stores.
  for (int32_t q = 0; q < count; ++q) LayersApplyRecord(staged[q].record, version, *fLayers[q]);
  LayersChanged();
  LayersBitmapChanged();
  FinishLayersLoad();
  return true;
}
