// The raw stream form of a bitmap ("TQVBITMAPRAW"): one self-describing little-endian
// record with the palette, size, format, display adjustments, the rows top first (each
// RowLen bytes with padding) and the optional alpha rows (32-bit aligned, as the alpha
// channel a loader creates).
//
// Loading checks every size against what the data still holds before allocating, and
// fills a separate bitmap that replaces this one only when everything was read.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "raster/bitmap.h"
#include "raster/raw_head.h"
#include "raster/storage.h"
#include "raster/stream.h"

namespace {

constexpr char kMagic[12] = {'T', 'Q', 'V', 'B', 'I', 'T', 'M', 'A', 'P', 'R', 'A', 'W'};

// Writes either to a stream or to a buffer whose position advances. A stream that cannot
// take the bytes raises EQVException.
class RawWriter {
 public:
  RawWriter(uint8_t** buffer, TStream* stream) : buffer_(buffer), stream_(stream) {}
  void Bytes(const void* data, int64_t count) {
    if (count <= 0) return;
    if (stream_) {
      QVWriteOrRaise(*stream_, data, count, "the bitmap");
    } else if (buffer_ && *buffer_) {
      std::memcpy(*buffer_, data, static_cast<size_t>(count));
      *buffer_ += count;
    }
  }
  template <class T>
  void Value(const T& v) { Bytes(&v, sizeof(T)); }
  // Grows a sized stream once for a large block about to be written.
  void Reserve(int64_t count, bool streamHasSize) {
    if (!stream_ || !streamHasSize) return;
    const int64_t end = stream_->Position() + count;
    if (end > stream_->Size()) stream_->SetSize(end);
  }

 private:
  uint8_t** buffer_;
  TStream* stream_;
};

// Reads from a stream, knowing how many bytes remain when the stream can tell.
class RawReader {
 public:
  explicit RawReader(TStream& stream) : stream_(stream) {
    const int64_t size = stream.Size();
    const int64_t position = stream.Position();
    remaining_ = size >= position ? size - position : std::numeric_limits<int64_t>::max();
  }
  bool Bytes(void* data, int64_t count) {
    if (count < 0 || count > remaining_) return false;
    if (count == 0) return true;
    if (!stream_.ReadExact(data, count)) return false;
    remaining_ -= count;
    return true;
  }
  template <class T>
  bool Value(T& v) { return Bytes(&v, sizeof(T)); }
  bool Skip(int64_t count) {
    if (!Holds(count)) return false;
    uint8_t scratch[4096];
    while (count > 0) {
      const int64_t n = std::min<int64_t>(count, sizeof(scratch));
      if (!Bytes(scratch, n)) return false;
      count -= n;
    }
    return true;
  }
  bool Holds(int64_t count) const { return count >= 0 && count <= remaining_; }
  int64_t Consumed(int64_t start) { return stream_.Position() - start; }

 private:
  TStream& stream_;
  int64_t remaining_;
};

// Reads `rows` stored rows of `storedRowLen` bytes into the bitmap's rows; a row of another
// length (a platform bitmap's 32-bit aligned rows) takes the shorter of the two.
bool ReadRows(RawReader& in, TQVBitmap& bitmap, int32_t rows, int64_t storedRowLen) {
  const int64_t rowLen = bitmap.RowLen();
  bitmap.Access = {qvdWrite};
  std::vector<uint8_t> scratch(rowLen == storedRowLen ? 0 : static_cast<size_t>(storedRowLen));
  bool ok = true;
  for (int32_t y = 0; y < rows && ok; ++y) {
    auto* row = static_cast<uint8_t*>(bitmap.Scanline(y));
    if (scratch.empty()) {
      ok = in.Bytes(row, rowLen);
    } else {
      ok = in.Bytes(scratch.data(), storedRowLen);
      std::memcpy(row, scratch.data(), static_cast<size_t>(std::min(rowLen, storedRowLen)));
    }
  }
  bitmap.Access = {qvdRead, qvdWrite};
  return ok;
}

// Row bytes of the stored rows, or -1 when the numbers cannot describe a bitmap.
int64_t RowsBytes(int32_t width, int32_t height, int64_t rowLen) {
  if (width < 0 || height < 0 || rowLen < 0) return -1;
  if (height > 0 && rowLen > std::numeric_limits<int64_t>::max() / height) return -1;
  return rowLen * height;
}

}  // namespace

int64_t TQVBitmap::CalcRAWSize() {
  const int32_t n = GetPaletteLen();
  const int32_t height = Height();
  int64_t size = int64_t{3} * n + GetRowLen() * height + 76;
  if (HasAlphaChannel()) size += QVRawAlphaRowLen(Width()) * height + 1;
  return size;
}

void TQVBitmap::SaveRAWToBufferOrStream(uint8_t** buffer, TStream* stream, bool streamHasSize) {
  if (!stream && !(buffer && *buffer)) return;
  RawWriter out(buffer, stream);
  const int32_t width = Width(), height = Height();
  const int32_t n = GetPaletteLen();
  out.Bytes(kMagic, sizeof(kMagic));
  out.Value(int32_t{0});
  out.Value(n);
  out.Bytes(fPalette.data(), int64_t{3} * n);
  out.Value(width);
  out.Value(height);
  out.Value(static_cast<uint8_t>(fPixelFormat));
  out.Value(static_cast<uint8_t>(fFull ? 1 : 0));
  out.Value(fPaletteUsed);
  out.Value(BlackValue);
  out.Value(WhiteValue);
  for (int32_t v : ChannelOffset) out.Value(v);
  out.Value(static_cast<uint8_t>(EnableChannelOffset ? 1 : 0));
  out.Value(Contrast);
  out.Value(fBitAlignment);

  const int64_t rowLen = GetRowLen();
  out.Reserve(rowLen * height, streamHasSize);
  const TQVDataAccess saved = Access;
  Access = {qvdRead};
  for (int32_t y = 0; y < height; ++y) out.Bytes(GetScanLine(y), rowLen);
  Access = saved;

  TQVBitmap* alpha = AlphaChannelOpt();
  out.Value(static_cast<uint8_t>(alpha ? 1 : 0));
  if (!alpha) return;
  const int64_t alphaRowLen = QVRawAlphaRowLen(width);
  out.Reserve(alphaRowLen * height + 1, streamHasSize);
  // Written 32-bit aligned whatever the channel's own alignment, as loaders read it.
  std::vector<uint8_t> line(static_cast<size_t>(alphaRowLen), 0);
  const bool usable = alpha->Width() == width && alpha->Height() == height && alpha->PixelFormat() == qv8g;
  const TQVDataAccess savedAlpha = alpha->Access;
  alpha->Access = {qvdRead};
  for (int32_t y = 0; y < height; ++y) {
    if (usable) std::memcpy(line.data(), alpha->GetScanLine(y), static_cast<size_t>(width));
    else std::memset(line.data(), 255, static_cast<size_t>(width));
    out.Bytes(line.data(), alphaRowLen);
  }
  alpha->Access = savedAlpha;
  out.Value(static_cast<uint8_t>(alpha->fFull ? 1 : 0));
}

bool TQVBitmap::LoadRAWFromBufferOrStream(const uint8_t** buffer, TStream* stream) {
  if (stream) return LoadRAWFromStreamChecked(*stream);
  if (!buffer || !*buffer) return false;
  // A buffer without a size is trusted to hold the whole record.
  int64_t consumed = 0;
  const bool ok = LoadRAWFromBuffer(*buffer, std::numeric_limits<int64_t>::max(), &consumed);
  *buffer += consumed;
  return ok;
}

bool TQVBitmap::LoadRAWFromBuffer(const uint8_t* buffer, int64_t bufferSize, int64_t* consumed) {
  if (consumed) *consumed = 0;
  if (!buffer || bufferSize < 0) return false;
  TReadOnlyMemoryStream stream(buffer, bufferSize);
  const bool ok = LoadRAWFromStreamChecked(stream);
  if (consumed) *consumed = stream.Position();
  return ok;
}

bool QVReadRawHead(TStream& stream, TQVRawHead& h) {
  RawReader in(stream);
  const int64_t start = stream.Position();
  char magic[12];
  if (!in.Bytes(magic, sizeof(magic)) || std::memcmp(magic, kMagic, sizeof(magic)) != 0) return false;
  if (!in.Value(h.version) || h.version < 0) return false;
  if (!in.Value(h.paletteCount) || h.paletteCount < 0) return false;
  // No palette holds more than 256 entries; entries stored past them are skipped.
  const int32_t kept = std::min(h.paletteCount, 256);
  h.palette.resize(static_cast<size_t>(kept));
  if (!in.Bytes(h.palette.data(), int64_t{3} * kept) || !in.Skip(int64_t{3} * (h.paletteCount - kept)))
    return false;
  if (!in.Value(h.width) || !in.Value(h.height) || !in.Value(h.format) || !in.Value(h.full) ||
      !in.Value(h.paletteUsed) || !in.Value(h.blackValue) || !in.Value(h.whiteValue))
    return false;
  for (int32_t& v : h.channelOffset)
    if (!in.Value(v)) return false;
  if (!in.Value(h.enableChannelOffset) || !in.Value(h.contrast) || !in.Value(h.bitAlignment)) return false;
  if (h.width < 0 || h.height < 0 || h.format >= QV_PIXEL_FORMAT_COUNT) return false;
  if (h.bitAlignment < 8 || h.bitAlignment > 4096 || h.bitAlignment % 8 != 0) return false;
  h.headBytes = in.Consumed(start);
  h.rowLen = QVBitmapRowLen(h.width, QVPixelFormat2BitCount(static_cast<TQVPixelFormat>(h.format)),
                            h.bitAlignment);
  h.rowsBytes = RowsBytes(h.width, h.height, h.rowLen);
  return h.rowsBytes >= 0 && h.rowsBytes <= std::numeric_limits<int64_t>::max() - 1;
}

int64_t QVRawAlphaRowLen(int32_t width) { return QVBitmapRowLen(width, 8, 32); }

bool TQVBitmap::LoadRAWFromStreamChecked(TStream& stream) {
  TQVRawHead h;
  if (!QVReadRawHead(stream, h)) return false;
  RawReader in(stream);
  const TQVPixelFormat format = static_cast<TQVPixelFormat>(h.format);
  const int64_t rowLen = h.rowLen;
  const int64_t rowsBytes = h.rowsBytes;
  // The rows and the alpha flag must be there before anything is allocated.
  if (!in.Holds(rowsBytes + 1)) return false;

  // The rows go straight into the storage this bitmap asks for. A platform bitmap takes the
  // formats it holds as they are; other formats are read into memory or a file and
  // converted into it (or refused, as its allocation refuses them). An image too large for
  // a platform bitmap keeps the ordinary storage it was read into rather than being lost.
  TQVBitmap loaded;
  const bool platform = fLocation == qvTBitmap && QVPlatformHoldsAsStored(format);
  loaded.fLocation = platform ? qvTBitmap : fLocation == qvTBitmap ? qvFile : fLocation;
  loaded.fMinFileSize = fMinFileSize;
  loaded.fMemoryAllocator = fMemoryAllocator;
  loaded.fBitAlignment = h.bitAlignment;
  const bool hasPixels = h.width > 0 && h.height > 0 && format != qvnull;
  if (hasPixels) {
    if (!loaded.Allocate(h.width, h.height, format)) {
      if (!platform) return false;
      loaded.fLocation = qvFile;
      loaded.fBitAlignment = h.bitAlignment;
      loaded.fFullReallocate = true;
      if (!loaded.Allocate(h.width, h.height, format)) return false;
    }
    if (!ReadRows(in, loaded, h.height, rowLen)) return false;
    loaded.FlushFileRow();
  } else {
    loaded.fPixelFormat = format;
    loaded.fWidth = h.width;
    loaded.fHeight = h.height;
  }
  // Through SetPalette, which a platform bitmap's colour table follows.
  const int32_t entries = std::min(static_cast<int32_t>(h.palette.size()), loaded.GetPaletteLen());
  for (int32_t i = 0; i < entries; ++i) loaded.SetPalette(i, h.palette[static_cast<size_t>(i)]);

  uint8_t hasAlpha = 0;
  if (!in.Value(hasAlpha)) return false;
  if (hasAlpha) {
    const int64_t alphaRowLen = QVRawAlphaRowLen(h.width);
    const int64_t alphaBytes = RowsBytes(h.width, h.height, alphaRowLen);
    if (alphaBytes < 0 || alphaBytes > std::numeric_limits<int64_t>::max() - 1 || !in.Holds(alphaBytes + 1))
      return false;
    // A parent in a platform bitmap keeps its alpha channel in ordinary storage.
    auto alpha = std::make_unique<TQVBitmap>();
    alpha->fIsAlpha = true;
    alpha->fLocation = loaded.fLocation == qvTBitmap ? qvFile : loaded.fLocation;
    alpha->fMinFileSize = fMinFileSize;
    if (hasPixels) {
      if (!alpha->Allocate(h.width, h.height, qv8g)) return false;
      if (!ReadRows(in, *alpha, h.height, alphaRowLen)) return false;
      alpha->FlushFileRow();
    } else if (!in.Skip(alphaBytes)) {
      return false;
    }
    uint8_t alphaFull = 0;
    if (!in.Value(alphaFull)) return false;
    alpha->fFull = alphaFull != 0;
    alpha->fModified = false;
    loaded.fAlphaChannel = std::move(alpha);
  }

  return TakeLoadedRaw(loaded, h, platform);
}

bool TQVBitmap::TakeLoadedRaw(TQVBitmap& loaded, const TQVRawHead& h, bool platform) {
  const bool hasPixels = h.HasPixels();
  // Everything was read: the loaded image replaces this one.
  const bool isAlpha = fIsAlpha;
  if (fLocation == qvTBitmap && hasPixels && !platform) {
    Assign(&loaded);
    if (PixelFormat() == qvnull || IsEmpty()) return false;
  } else {
    const TQVLocation location = fLocation;
    loaded.MoveStorageTo(this);
    if (!hasPixels && location == qvTBitmap) fLocation = location;
  }
  fIsAlpha = isAlpha;
  if (fIsAlpha) fAlphaChannel.reset();
  fFull = h.full != 0;
  fPaletteUsed = h.paletteUsed;
  BlackValue = h.blackValue;
  WhiteValue = h.whiteValue;
  std::copy(std::begin(h.channelOffset), std::end(h.channelOffset), std::begin(ChannelOffset));
  EnableChannelOffset = h.enableChannelOffset != 0;
  Contrast = h.contrast;
  fFullReallocate = true;
  fModified = false;
  return true;
}
