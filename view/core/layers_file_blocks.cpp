// Bitmap blocks of the layers file: the raw stream form of a bitmap, as it is (code -2) or
// as a zlib stream (code -1). Rows go between the file and the bitmap's own storage through
// a window onto the block or a zlib stream inflated or deflated on the way, so a block never
// has a whole-size buffer of its own.
#include <zlib.h>

#include <limits>
#include <string>

#include "raster/bitmap.h"
#include "raster/storage.h"
#include "raster/stream.h"
#include "view/core/layers_file_format.h"
#include "view/core/layers_file_streams.h"

namespace {

std::string LayerName(int32_t layer) {
  return "layer " + std::to_string(layer);
}

bool IsGreyFormat(TQVPixelFormat format) {
  return format == qv1g || format == qv8g || format == qv16g || format == qv32f;
}

}  // namespace

bool LayersReadBlock(TStream& stream, int64_t size, int32_t code, int32_t layer,
                     TQVBitmap& bitmap) {
  if (code == kLayersStoreRaw) {
    TStreamWindow block(stream, size);
    return bitmap.LoadRAWFromBufferOrStream(nullptr, &block);
  }
  const std::string what = LayerName(layer) + ": the compressed bitmap";
  if (const std::optional<bool> whole = LayersReadWholeZlibBlock(stream, size, what, bitmap))
    return *whole;
  TInflateStream block(stream, size, what);
  if (!bitmap.LoadRAWFromBufferOrStream(nullptr, &block)) return false;
  block.Finish();
  return true;
}

void LayersWriteBlock(TStream& stream, TQVBitmap& bitmap, int32_t code, int32_t layer,
                      const std::function<void(int64_t)>& onRawWritten) {
  const auto tooLarge = [layer] {
    return EQVException("Layer " + std::to_string(layer) + " is too large for a layers file");
  };
  // Known before anything is written when the block is stored as it is.
  if (code == kLayersStoreRaw && bitmap.CalcRAWSize() > std::numeric_limits<uint32_t>::max())
    throw tooLarge();
  const int64_t sizeAt = stream.Position();
  LayersWriteValue<uint32_t>(stream, 0);
  int64_t size = 0;
  if (code == kLayersStoreRaw) {
    TCountingStream raw(stream, onRawWritten);
    bitmap.SaveRAWToBufferOrStream(nullptr, &raw, true);
    size = stream.Position() - sizeAt - 4;
  } else {
    TDeflateStream block(stream, Z_DEFAULT_COMPRESSION);
    TCountingStream raw(block, onRawWritten);
    bitmap.SaveRAWToBufferOrStream(nullptr, &raw, false);
    size = block.Finish();
  }
  if (size > std::numeric_limits<uint32_t>::max()) throw tooLarge();
  const int64_t end = stream.Position();
  stream.SetPosition(sizeAt);
  LayersWriteValue<uint32_t>(stream, static_cast<uint32_t>(size));
  stream.SetPosition(end);
}

// Moves a decoded bitmap into a layer's bitmap object, which keeps its change handler. A
// layer kept as a platform bitmap holds only the formats the platform can draw: other formats
// are converted to one it holds rather than written into storage that refused them, and a
// bitmap the platform refuses even then, or one too large for it, moves to ordinary storage.
void LayersTakeDecodedBitmap(TQVBitmap& decoded, TQVBitmap* target) {
  const TNotifyEvent onChanged = target->OnChanged;
  const bool convert = target->Location() == qvTBitmap && decoded.Location() != qvTBitmap &&
                       !decoded.IsEmpty() && !QVPlatformHoldsAsStored(decoded.PixelFormat());
  if (convert) {
    target->Assign(&decoded);
    if (!target->IsEmpty()) return;
    decoded.ConvertToPixelFormat(IsGreyFormat(decoded.PixelFormat()) ? qv8g : qv24RGB);
    target->Assign(&decoded);
    if (!target->IsEmpty()) return;
  }
  // An empty stored bitmap empties the layer's, which keeps its place of storage.
  const TQVLocation location = target->Location();
  const bool empty = decoded.IsEmpty();
  decoded.SwitchTo(target);
  if (empty) target->SetLocation(location);
  target->OnChanged = onChanged;
}
