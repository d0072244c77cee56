/*
 * Builds the row source for one TIFF strip or tile from its compression code. Uncompressed data is
 * read from the stream in batches as rows are asked for. For fax, LZW, PackBits and Deflate, the
 * whole compressed chunk is first read into the caller's scratch vector, and the source decodes
 * from there. Those sources keep a pointer into that vector, so it must stay untouched while the
 * source is in use. Every source returns bytes written, and fewer than asked means the strip's
 * data ended.
 */
#include "io/tiff/tiff_row_source.h"

#include <algorithm>
#include <cstring>

#include "io/ifd/tiff_tags.h"
#include "io/tiff/tiff_bit_order.h"
#include "io/tiff/tiff_fax.h"
#include "io/tiff/tiff_packbits.h"
#include "raster/stream.h"

namespace {

// Uncompressed rows, read from the stream a batch at a time.
class TPlainSource : public TTIFFRowSource {
 public:
  // Seeks before every read, so other use of the stream between calls does not move this source
  // off its place; left_ counts the strip bytes not yet handed out.
  TPlainSource(TStream& stream, int64_t position, int64_t bytes, int64_t rowBytes, bool reverse)
      : stream_(stream),
        position_(position),
        left_(bytes),
        rowBytes_(rowBytes),
        reverse_(reverse) {}
  int64_t ReadRows(uint8_t* out, int32_t count) override {
    // The last batch may be partial. For example, rowBytes 100, count 4 and 250 bytes left read
    // 250 bytes: two whole rows and half a third.
    const int64_t want = std::min<int64_t>(left_, rowBytes_ * count);
    if (want <= 0) return 0;
    stream_.SetPosition(position_);
    const int64_t got = std::max<int64_t>(0, stream_.Read(out, want));
    position_ += got;
    // A short read ends the source, so later calls return 0 instead of asking the stream again.
    left_ = got < want ? 0 : left_ - got;
    // Only the bytes actually received are bit-reversed.
    if (reverse_) TIFFReverseBits(out, static_cast<size_t>(got));
    return got;
  }

 private:
  TStream& stream_;
  int64_t position_, left_, rowBytes_;
  bool reverse_;
};

class TLZWSource : public TTIFFRowSource {
 public:
  TLZWSource(std::unique_ptr<TTIFFLZWStrip> strip, int64_t rowBytes)
      : strip_(std::move(strip)), rowBytes_(rowBytes) {}
  int64_t ReadRows(uint8_t* out, int32_t count) override {
    if (!strip_ || count <= 0) return 0;
    // A negative count from the strip is taken as a bad code: Error is set, so Failed() turns
    // true, and no bytes are reported.
    const int64_t got = strip_->Read(out, static_cast<size_t>(rowBytes_ * count));
    if (got < 0) {
      Error = "TIFF: bad LZW code";
      return 0;
    }
    return got;
  }

 private:
  std::unique_ptr<TTIFFLZWStrip> strip_;
  int64_t rowBytes_;
};

class TPackBitsSource : public TTIFFRowSource {
 public:
  TPackBitsSource(const uint8_t* data, size_t size, int64_t rowBytes, int32_t fillOrder)
      : data_(data), size_(size), rowBytes_(rowBytes), fillOrder_(fillOrder) {}
  // A row the data ends in is the last: the data is used up.
  int64_t ReadRows(uint8_t* out, int32_t count) override {
    int64_t written = 0;
    // Decodes one row into each row slot of out until count rows are done or the packed data is
    // used up; written sums what each row decode reports.
    for (int32_t rows = 0; rows < count && pos_ < size_; ++rows)
      written += static_cast<int64_t>(TIFFPackBitsDecodeRow(data_, size_, pos_, out + rows * rowBytes_,
                                                            static_cast<size_t>(rowBytes_), fillOrder_));
    return written;
  }

 private:
  const uint8_t* data_;
  size_t size_, pos_ = 0;
  int64_t rowBytes_;
  int32_t fillOrder_;
};

class TFaxSource : public TTIFFRowSource {
 public:
  TFaxSource(const uint8_t* data, size_t size, int32_t width, int64_t rowBytes,
             const TTIFFFaxOptions& options)
      : fax_(data, size, width, options), rowBytes_(rowBytes) {
    // Fax rows that are never decoded are filled with 0xFF, white for fax data.
    Blank = 0xFF;
  }
  // Codes that go wrong end the strip: the rows decoded so far stay, the rest is blank.
  int64_t ReadRows(uint8_t* out, int32_t count) override {
    // DecodeRows returns a count of rows, which is turned into bytes to match the other sources.
    return fax_.DecodeRows(out, static_cast<ptrdiff_t>(rowBytes_), count) * rowBytes_;
  }

 private:
  TTIFFFaxDecoder fax_;
  int64_t rowBytes_;
};

}  // namespace

// A negative size gives an empty buffer and 0. A short read shrinks the buffer to what arrived,
// and a failed read counts as 0.
size_t TIFFReadChunk(TStream& stream, int64_t position, int64_t bytes, std::vector<uint8_t>& buffer) {
  buffer.resize(static_cast<size_t>(std::max<int64_t>(bytes, 0)));
  if (buffer.empty()) return 0;
  stream.SetPosition(position);
  const int64_t got = std::max<int64_t>(0, stream.Read(buffer.data(), bytes));
  buffer.resize(static_cast<size_t>(got));
  return buffer.size();
}

// OldJPEG and JPEG count as known here, though TIFFMakeRowSource makes no source for them.
bool TIFFIsKnownCompression(int32_t compression) {
  switch (compression) {
    case tiffcompression::None:
    case tiffcompression::CCITT1D:
    case tiffcompression::Group3:
    case tiffcompression::Group4:
    case tiffcompression::LZW:
    case tiffcompression::OldJPEG:
    case tiffcompression::JPEG:
    case tiffcompression::Deflate:
    case tiffcompression::PackBits:
    case tiffcompression::AdobeDeflate:
      return true;
    default:
      return false;
  }
}

std::unique_ptr<TTIFFRowSource> TIFFMakeRowSource(const TTIFFCodecSpec& spec, TStream& stream,
                                                  int64_t position, int64_t bytes, int32_t rowWidth,
                                                  std::vector<uint8_t>& compressed) {
  // Uncompressed data skips the chunk read entirely. Bits are reversed only for FillOrder 2 with
  // samples of at most 8 bits.
  if (spec.Compression == tiffcompression::None)
    return std::make_unique<TPlainSource>(stream, position, bytes, spec.RowBytes,
                                          spec.FillOrder == 2 && spec.BitsPerSample <= 8);
  // Every other codec needs the whole chunk in memory; data points into compressed, which the
  // source then depends on.
  const size_t size = TIFFReadChunk(stream, position, bytes, compressed);
  const uint8_t* data = compressed.data();
  switch (spec.Compression) {
    case tiffcompression::CCITT1D:
    case tiffcompression::Group3:
    case tiffcompression::Group4: {
      TTIFFFaxOptions options;
      options.Compression = spec.Compression;
      options.T4Options = static_cast<uint32_t>(spec.T4Options);
      options.T6Options = static_cast<uint32_t>(spec.T6Options);
      options.FillOrder = spec.FillOrder;
      return std::make_unique<TFaxSource>(data, size, rowWidth, spec.RowBytes, options);
    }
    case tiffcompression::LZW:
      // The strip decoder comes from the spec's LZW function, given the chunk and the fill order.
      return std::make_unique<TLZWSource>(spec.LZW(data, size, spec.FillOrder), spec.RowBytes);
    case tiffcompression::Deflate:
    case tiffcompression::AdobeDeflate:
      return TIFFMakeDeflateRowSource(spec, data, size);
    case tiffcompression::PackBits:
      return std::make_unique<TPackBitsSource>(data, size, spec.RowBytes, spec.FillOrder);
    default:
      // Any other code, JPEG and OldJPEG included, gets no source, after its chunk has already
      // been read.
      return nullptr;
  }
}
