// Bitmap blocks of the layers file: the raw stream form of a bitmap, as it is (code -2) or
// as a zlib stream (code -1).
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "io/reader_guard.h"
#include "raster/bitmap.h"
#include "raster/stream.h"
#include "view/layers_file_format.h"

namespace {

// Bytes the raw form whose first bytes are `head` can take at most (with an alpha channel),
// 0 while `head` is too short to tell, and -1 when the header describes no bitmap (the raw
// loader then rejects it; nothing more needs inflating).
int64_t RawFormLimit(const std::vector<uint8_t>& head, size_t available) {
  auto i32 = [&](size_t at) {
    int32_t v;
    std::memcpy(&v, head.data() + at, sizeof(v));
    return v;
  };
  if (available < 20) return 0;
  const int32_t paletteCount = i32(16);
  if (paletteCount < 0 || paletteCount > 256) return -1;
  const size_t fixed = 75 + size_t{3} * static_cast<size_t>(paletteCount);
  if (available < fixed) return 0;
  const int32_t width = i32(20 + 3 * static_cast<size_t>(paletteCount));
  const int32_t height = i32(24 + 3 * static_cast<size_t>(paletteCount));
  const uint8_t format = head[28 + 3 * static_cast<size_t>(paletteCount)];
  const int32_t alignment = i32(71 + 3 * static_cast<size_t>(paletteCount));
  if (width < 0 || height < 0 || format >= QV_PIXEL_FORMAT_COUNT || alignment < 8 || alignment % 8 != 0)
    return -1;
  const int64_t rowLen = QVBitmapRowLen(width, QVPixelFormat2BitCount(static_cast<TQVPixelFormat>(format)), alignment);
  const int64_t alphaRowLen = QVBitmapRowLen(width, 8, 32);
  const int64_t perRow = rowLen + alphaRowLen;
  if (height > 0 && perRow > (std::numeric_limits<int64_t>::max() / 2) / height)
    return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(fixed) + perRow * height + 2;
}

// Inflates a zlib stream. The output grows only as the data really decompresses and may not
// outgrow what the raw form's own header allows, so neither a lying header nor a stream that
// decompresses without end makes it allocate beyond what the image can need. A stream that
// stops before its end is damaged. Palette entries past the 256 a palette can hold are
// inflated into scratch and dropped (the stored count becomes 256), so that a long palette
// costs time, not memory.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& block, int32_t layer) {
  const std::string name = "layer " + std::to_string(layer) + ": compressed bitmap";
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw EQVException("zlib cannot be started");
  struct TEnd {
    z_stream& z;
    ~TEnd() { inflateEnd(&z); }
  } end{z};
  if (!QVReaderLimits().VerifyChecksums) inflateValidate(&z, 0);
  std::vector<uint8_t> out, scratch;
  // Blocks are at most 4 GiB - 1 bytes (their size is 32-bit), which zlib takes in one go.
  z.next_in = const_cast<Bytef*>(block.data());
  z.avail_in = static_cast<uInt>(block.size());
  constexpr size_t kCountEnd = 20, kKeptPalette = 256;
  int64_t limit = 0;
  size_t produced = 0;    // bytes kept in out
  uint64_t inflated = 0;  // bytes of the stored form, dropped ones included
  uint64_t dropFrom = ~uint64_t{0}, dropTo = ~uint64_t{0};
  for (;;) {
    const bool dropping = inflated >= dropFrom && inflated < dropTo;
    size_t want;
    if (dropping) {
      scratch.resize(65536);
      want = static_cast<size_t>(std::min<uint64_t>(scratch.size(), dropTo - inflated));
      z.next_out = scratch.data();
    } else {
      want = std::min<size_t>(std::max<size_t>(65536, produced), std::numeric_limits<uInt>::max());
      // Stop at the palette count until it is known, and where dropping begins.
      if (produced < kCountEnd) want = kCountEnd - produced;
      else if (inflated < dropFrom) want = static_cast<size_t>(std::min<uint64_t>(want, dropFrom - inflated));
      out.resize(produced + want);
      z.next_out = out.data() + produced;
    }
    z.avail_out = static_cast<uInt>(want);
    const int ret = inflate(&z, Z_NO_FLUSH);
    const size_t got = want - z.avail_out;
    inflated += got;
    if (!dropping) produced += got;
    if (ret == Z_STREAM_END) break;
    if (ret == Z_BUF_ERROR || (ret == Z_OK && z.avail_in == 0 && z.avail_out != 0))
      TLayersInput::Damaged(name + " is cut short");
    if (ret != Z_OK) TLayersInput::Damaged(name + ": " + (z.msg ? std::string(z.msg) : "error " + std::to_string(ret)));
    if (produced == kCountEnd && inflated == kCountEnd) {
      int32_t count;
      std::memcpy(&count, out.data() + 16, sizeof(count));
      if (count > static_cast<int32_t>(kKeptPalette)) {
        dropFrom = kCountEnd + 3 * kKeptPalette;
        dropTo = kCountEnd + 3 * static_cast<uint64_t>(count);
        const int32_t kept = kKeptPalette;
        std::memcpy(out.data() + 16, &kept, sizeof(kept));
      }
    }
    if (limit == 0) limit = RawFormLimit(out, produced);
    if (limit < 0) TLayersInput::Damaged(name + " does not hold a bitmap");
    if (limit > 0 && static_cast<int64_t>(produced) > limit)
      TLayersInput::Damaged(name + " holds more than its bitmap");
  }
  out.resize(produced);
  return out;
}

bool IsGreyFormat(TQVPixelFormat format) {
  return format == qv1g || format == qv8g || format == qv16g || format == qv32f;
}

}  // namespace

std::vector<uint8_t> LayersEncodeBitmap(TQVBitmap& bitmap, int32_t code) {
  TMemoryStream raw;
  bitmap.SaveRAWToBufferOrStream(nullptr, &raw, true);
  std::vector<uint8_t> bytes = std::move(raw.Data());
  bytes.resize(static_cast<size_t>(raw.Position()));
  if (code == kLayersStoreRaw) return bytes;
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<uint8_t> packed(size);
  if (compress2(packed.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    throw EQVException("Cannot compress a layer bitmap");
  packed.resize(size);
  return packed;
}

void LayersDecodeBitmap(const std::vector<uint8_t>& block, int32_t code, int32_t layer, TQVBitmap& bitmap) {
  const std::vector<uint8_t> inflated = code == kLayersStoreZlib ? Inflate(block, layer) : std::vector<uint8_t>{};
  const std::vector<uint8_t>& raw = code == kLayersStoreZlib ? inflated : block;
  if (!bitmap.LoadRAWFromBuffer(raw.data(), static_cast<int64_t>(raw.size())))
    TLayersInput::Damaged("layer " + std::to_string(layer) + ": the bitmap data is not a whole bitmap");
}

// Moves a decoded bitmap into a layer's bitmap object. A bitmap kept as a platform bitmap
// holds only the formats the platform can draw; other formats are converted to one it holds
// rather than written into storage that refused them, and a bitmap the platform refuses
// even then moves to ordinary storage.
void LayersTakeDecodedBitmap(TQVBitmap& decoded, TQVBitmap* target) {
  if (target->Location() != qvTBitmap || decoded.IsEmpty()) {
    // An empty stored bitmap empties the layer's, which keeps its place of storage.
    const TQVLocation location = target->Location();
    const bool empty = decoded.IsEmpty();
    decoded.SwitchTo(target);
    if (empty) target->SetLocation(location);
    return;
  }
  target->Assign(&decoded);
  if (!target->IsEmpty()) return;
  decoded.ConvertToPixelFormat(IsGreyFormat(decoded.PixelFormat()) ? qv8g : qv24RGB);
  target->Assign(&decoded);
  if (!target->IsEmpty()) return;
  target->SetLocation(qvFile);
  decoded.SwitchTo(target);
}
