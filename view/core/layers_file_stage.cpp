// Reading a layers file into layers of its own: the header, every record, then every bitmap
// into a bitmap of its own, all checked before anything is put in place.
#include "view/core/layers_file_stage.h"

#include <cstring>
#include <string>

#include "io/detect.h"
#include "io/quorvex_io.h"
#include "raster/bitmap.h"
#include "raster/stream.h"
#include "view/core/layers_file_streams.h"

namespace {

int32_t ReadInt32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

std::unique_ptr<TQVBitmap> ReadRawBlock(TLayersInput& in, int32_t code, int32_t layer,
                                        const std::string& name, bool platformBitmaps) {
  auto bitmap = std::make_unique<TQVBitmap>();
  const uint32_t size = in.Value<uint32_t>(name + ": bitmap size");
  if (size > in.Remaining()) TLayersInput::Damaged(name + ": the bitmap is longer than the file");
  TStream& stream = in.Stream();
  const int64_t start = in.Position();
  // The rows go straight into the storage the layer keeps: platform bitmaps when the view
  // keeps its layers there. The platform refuses some formats; those are read again into
  // ordinary storage and converted as they join the view.
  if (platformBitmaps) bitmap->SetLocation(qvTBitmap);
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
std::unique_ptr<TQVBitmap> ReadImageBlock(TLayersInput& in, int32_t code, const std::string& name,
                                          bool native) {
  auto bitmap = std::make_unique<TQVBitmap>();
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
  io.SetNativePixelFormat(native);
  if (!io.LoadFromStream(stream, type) || bitmap->IsEmpty()) {
    const std::string why = io.LastError().empty() ? "unreadable" : io.LastError();
    TLayersInput::Damaged(name + ": the stored image cannot be read: " + why);
  }
  return bitmap;
}

TQVStagedLayers ReadStaged(TCancellableStream& stream, const TQVLayersReadOptions& options) {
  TQVStagedLayers staged;
  uint8_t header[kLayersFileHeaderSize] = {};
  const int64_t got = stream.Read(header, sizeof(header));
  stream.ThrowIfCancelled();
  // Anything but the magic: nothing else is read.
  if (got < 13 || std::memcmp(header, kLayersFileMagic, 13) != 0) return staged;
  staged.magic = true;
  if (got < kLayersFileHeaderSize) TLayersInput::Damaged("the header is cut short");
  staged.version = ReadInt32(header + 13);
  const int32_t code = ReadInt32(header + 17);
  const int32_t count = ReadInt32(header + 21);
  if (staged.version <= 0) return staged;
  TLayersInput in(stream);
  // A count the file cannot hold stops here, before anything is allocated for it.
  if (count > 0 && count > in.Remaining() / LayersMinRecordSize(staged.version))
    TLayersInput::Damaged("it claims " + std::to_string(count) + " layers but holds fewer");

  staged.layers.resize(static_cast<size_t>(count > 0 ? count : 0));
  for (int32_t q = 0; q < count; ++q) {
    staged.layers[q].record = LayersReadRecord(in, staged.version, q);
    staged.layers[q].offset = in.Value<uint64_t>("layer " + std::to_string(q) + ": bitmap offset");
  }
  for (int32_t q = 0; q < count; ++q) {
    stream.ThrowIfCancelled();
    const uint64_t offset = staged.layers[q].offset;
    const std::string name = "layer " + std::to_string(q);
    if (offset > static_cast<uint64_t>(in.Size()))
      TLayersInput::Damaged(name + ": bitmap offset lies past the end of the file");
    in.Seek(static_cast<int64_t>(offset), name + ": bitmap offset");
    // A mask keeps its stored pixel format.
    const bool isMask = staged.version >= 3 && staged.layers[q].record.IsMask;
    staged.layers[q].bitmap =
        code == kLayersStoreZlib || code == kLayersStoreRaw
            ? ReadRawBlock(in, code, q, name, options.platformBitmaps)
            : ReadImageBlock(in, code, name, isMask || options.nativePixelFormat);
  }
  return staged;
}

}  // namespace

TQVStagedLayers QVReadLayersFile(TStream& stream, const TQVLayersReadOptions& options) {
  TCancellableStream cancellable(stream, options.cancel);
  try {
    return ReadStaged(cancellable, options);
  } catch (const EQVException&) {
    // What a cancelled read found wrong is only the cut it made itself.
    cancellable.ThrowIfCancelled();
    throw;
  }
}

TQVStagedLayers QVReadLayersFile(const std::string& fileName, const TQVLayersReadOptions& options) {
  // Opening raises the file-open error for a missing or unreadable file; other readers may
  // share the file, writers may not.
  TFileStream stream(fileName, TFileStream::fmOpenRead, true);
  return QVReadLayersFile(stream, options);
}
