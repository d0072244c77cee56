// The "raw" seed form: a conformance image, read by the I/O component, as the raw bitmap
// record the layers file stores.
#include "fuzz/seed_forms.h"

#include "io/detect.h"
#include "io/quorvex_io.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

bool QVReadSeedImage(const TSeedBytes& file, TQVBitmap& bitmap) {
  TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
  const TIOFileType type = FindStreamFormat(stream);
  stream.SetPosition(0);
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&bitmap);
  return type != ioUnknown && io.LoadFromStream(stream, type) && !bitmap.IsEmpty();
}

TSeedBytes QVStreamBytes(TMemoryStream& stream) {
  TSeedBytes bytes = stream.Data();
  bytes.resize(static_cast<size_t>(stream.Position()));
  return bytes;
}

namespace {

const bool kRegistered = QVRegisterSeedForm("raw", [](const TSeedBytes& file) {
  TQVBitmap bitmap;
  if (!QVReadSeedImage(file, bitmap)) return std::vector<TSeedBytes>{};
  TMemoryStream out;
  bitmap.SaveRAWToBufferOrStream(nullptr, &out, true);
  return std::vector<TSeedBytes>{QVStreamBytes(out)};
});

}  // namespace
