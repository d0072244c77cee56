// How the stored data covers the image: strips of RowsPerStrip rows, tiles placed left to
// right and top to bottom (strips taken as tiles when only their table exists), and
// separate planes, whose strips are split evenly among the samples. Each strip or tile is
// decoded a batch of rows at a time into the places the row sink gives (tiff_row_sink.h),
// JPEG ones through the JPEG reader's row target (tiff_jpeg.cpp).
#include <algorithm>

#include "io/ifd/tiff_tags.h"
#include "io/tiff/tiff_context.h"
#include "io/tiff/tiff_jpeg.h"
#include "io/tiff/tiff_row_sink.h"
#include "io/tiff/tiff_row_source.h"
#include "raster/stream.h"

namespace {

// Rows decoded per batch: about this many bytes, at least one row.
constexpr int64_t kBatchBytes = 256 * 1024;
// The largest strip inflated straight into the batch (larger ones are handed out by their
// source in batches).
constexpr int64_t kWholeStripBytes = 8 << 20;

}  // namespace

// The rows of one strip or tile, read a batch at a time into the places the row sink gives.
struct TTIFFChunkReader {
  std::unique_ptr<TTIFFRowSource> source;
  std::vector<uint8_t> compressed;
  int64_t rowBytes = 0;
  uint8_t blank = 0;
  bool ended = false;

  // Decodes the next count rows into out, rowBytes apart, and tells the sink how much data
  // they hold (plane: which plane's rows); false when the data is bad (error then says why).
  bool ReadInto(uint8_t* out, int32_t count, TTIFFRowSink& sink, int32_t plane, std::string& error) {
    const int64_t bytes = ended || !source ? 0 : source->ReadRows(out, count);
    if (source && source->Failed()) {
      error = source->Error;
      return false;
    }
    if (bytes < count * rowBytes) ended = true;
    sink.Filled(bytes, blank, plane);
    return true;
  }
};

// The decoding plan of one image.
struct TTIFFRowLayout {
  TTIFFReaderContext& c;
  TTIFFCodecSpec codec;
  TTIFFJpegStrips jpeg;
  TTIFFSinkSpec sink;
  int32_t width = 0, height = 0;  // of the image
  int32_t unitRows = 1;           // image rows per stored row (YCbCr blocks: SubV)
  int64_t streamEnd = 0;

  explicit TTIFFRowLayout(TTIFFReaderContext& context) : c(context) {}

  // Bytes of one stored row of pixels pixels (one plane when planar).
  int64_t RowBytes(int32_t pixels, int32_t samples) const {
    if (sink.YCbCr) {
      const int64_t blocks = (pixels + sink.SubH - 1) / sink.SubH;
      return blocks * (int64_t{sink.SubH} * sink.SubV + 2);
    }
    if (c.Compression == tiffcompression::JPEG) return int64_t{pixels} * JpegSamples();
    return (int64_t{pixels} * samples * c.BitsPerSample + 7) / 8;
  }
  // Samples per pixel of what the JPEG decoder hands back.
  int32_t JpegSamples() const {
    switch (c.PhotometricInterpretation) {
      case tiffphotometric::WhiteIsZero:
      case tiffphotometric::BlackIsZero:
        return 1;
      case tiffphotometric::CMYK:
        return 4;
      default:
        return 3;
    }
  }

  // Where the data of entry index lies and how many bytes to read for it.
  bool Locate(const std::vector<int64_t>& offsets, const std::vector<int64_t>& counts, size_t index,
              int64_t neededBytes, int64_t& position, int64_t& bytes) const {
    if (index >= offsets.size() || offsets[index] <= 0) return false;
    const int64_t base = c.StreamBase;
    if (offsets[index] >= streamEnd - base) return false;
    position = base + offsets[index];
    const int64_t held = streamEnd - position;
    int64_t size;
    if (index < counts.size() && counts[index] > 0) {
      size = counts[index];
      // Uncompressed rows are read in full whatever the count says.
      if (c.Compression == tiffcompression::None) size = std::max(size, neededBytes);
    } else if (c.Compression == tiffcompression::None) {
      size = neededBytes;
    } else {
      // Unknown size: the rest of the stream, as far as any codec could use it.
      size = neededBytes > held / 16 ? held : 16 * neededBytes + 65536;
    }
    bytes = std::min(size, held);
    return true;
  }

  // Starts reading entry index (a strip or tile of storedRows rows of pixels pixels); true
  // when its data was found.
  bool Open(TTIFFChunkReader& r, const std::vector<int64_t>& offsets,
            const std::vector<int64_t>& counts, size_t index, int32_t pixels, int32_t storedRows,
            int32_t samples) {
    r.rowBytes = RowBytes(pixels, samples);
    r.ended = false;
    codec.RowBytes = r.rowBytes;
    codec.Width = pixels;
    codec.StoredRows = storedRows;
    int64_t position = 0, bytes = 0;
    r.source.reset();
    const bool found = Locate(offsets, counts, index, r.rowBytes * storedRows, position, bytes);
    if (found && !Jpeg()) r.source = TIFFMakeRowSource(codec, c.Stream, position, bytes, pixels, r.compressed);
    if (found && Jpeg()) TIFFReadChunk(c.Stream, position, bytes, r.compressed);
    r.blank = r.source ? r.source->Blank : (Fax() ? 0xFF : 0);
    return found;
  }

  bool Jpeg() const { return c.Compression == tiffcompression::JPEG; }
  bool Fax() const {
    return c.Compression >= tiffcompression::CCITT1D && c.Compression <= tiffcompression::Group4;
  }

  int32_t BatchRows(int64_t rowBytes, int32_t rows) const {
    // Deflate strips of moderate size are inflated whole, straight into the batch.
    const bool deflate =
        c.Compression == tiffcompression::Deflate || c.Compression == tiffcompression::AdobeDeflate;
    if (deflate && rowBytes * rows <= kWholeStripBytes) return std::max(rows, 1);
    return static_cast<int32_t>(
        std::clamp<int64_t>(kBatchBytes / std::max<int64_t>(rowBytes, 1), 1, std::max(rows, 1)));
  }

  void Report(int32_t rowsDone) {
    if (c.Progress.fOnProgress)
      c.Progress.Report(static_cast<int32_t>(Trunc(rowsDone * c.Progress.per1)));
  }

  // Codecs that decode a row at a time hand each row straight to the bitmap when the sink
  // takes them, to be finished there while it is in the cache.
  bool RowByRow(const TTIFFRowSink& rows) const {
    return rows.TakesDirectRows() && unitRows == 1 &&
           (c.Compression == tiffcompression::None || c.Compression == tiffcompression::LZW ||
            c.Compression == tiffcompression::PackBits);
  }

  // Decodes rowsNeeded stored rows of one strip or tile, whose first pixel is image pixel
  // (x, y), into the sink.
  bool DecodeChunk(TTIFFChunkReader& r, TTIFFRowSink& rows, const std::vector<int64_t>& offsets,
                   const std::vector<int64_t>& counts, size_t index, int32_t pixels,
                   int32_t storedRows, int32_t rowsNeeded, int32_t x, int32_t y) {
    const bool found = Open(r, offsets, counts, index, pixels, storedRows, c.SamplesPerPixel);
    std::string error;
    if (Jpeg() && found) {
      if (TIFFDecodeJpegChunk(jpeg, r.compressed, rows, pixels, r.rowBytes, x, y, rowsNeeded, error))
        return true;
      c.Progress.Fail(error);
      return false;
    }
    const int32_t batch =
        RowByRow(rows) ? 1 : BatchRows(RowBytes(pixels, c.SamplesPerPixel), rowsNeeded);
    for (int32_t done = 0; done < rowsNeeded;) {
      const int32_t n = std::min(batch, rowsNeeded - done);
      uint8_t* place = rows.Open(pixels, r.rowBytes, x, y + done * unitRows, n);
      if (!r.ReadInto(place, n, rows, 0, error)) {
        c.Progress.Fail(error);
        return false;
      }
      rows.Commit();
      done += n;
    }
    return true;
  }

  void Strips(TTIFFRowSink& rows) {
    const int64_t rps = std::max<int64_t>(c.RowsPerStrip, 1);
    const int64_t stripCount = (height + rps - 1) / rps;
    TTIFFChunkReader reader;
    for (int64_t s = 0; s < stripCount && !c.Progress.IsAborting(); ++s) {
      const int32_t y0 = static_cast<int32_t>(s * rps);
      const int32_t imageRows = static_cast<int32_t>(std::min<int64_t>(rps, height - y0));
      const int32_t stored = (imageRows + unitRows - 1) / unitRows;
      if (!DecodeChunk(reader, rows, c.StripOffsets, c.StripByteCounts, static_cast<size_t>(s), width,
                       stored, stored, 0, y0))
        return;
      Report(y0 + imageRows);
    }
  }

  void Tiles(TTIFFRowSink& rows, const std::vector<int64_t>& offsets,
             const std::vector<int64_t>& counts) {
    const int64_t tw = c.TileWidth, tl = c.TileLength;
    const int64_t across = (c.ImageWidth + tw - 1) / tw;
    const int64_t down = (c.ImageHeight + tl - 1) / tl;
    const int64_t total = across * down;
    const int32_t only = c.Params.TIFF_GetTile;
    TTIFFChunkReader reader;
    for (int64_t t = only >= 0 ? only : 0; t < total && !c.Progress.IsAborting(); ++t) {
      // A single tile requested is the whole image.
      const int32_t x = only >= 0 ? 0 : static_cast<int32_t>((t % across) * tw);
      const int32_t y = only >= 0 ? 0 : static_cast<int32_t>((t / across) * tl);
      const int32_t imageRows = static_cast<int32_t>(std::min<int64_t>(tl, height - y));
      const int32_t stored = static_cast<int32_t>((tl + unitRows - 1) / unitRows);
      const int32_t needed = (imageRows + unitRows - 1) / unitRows;
      const bool ok = DecodeChunk(reader, rows, offsets, counts, static_cast<size_t>(t),
                                  static_cast<int32_t>(tw), stored, needed, x, y);
      if (!ok || only >= 0) return;
      Report(static_cast<int32_t>(std::min<int64_t>(height, (t / across + 1) * tl)));
    }
  }

  // Separate planes: strip k of sample p is strip p x (strips / samples) + k. The strips of
  // all planes are read side by side, a batch of rows at a time.
  void Planes(TTIFFRowSink& rows) {
    const int64_t rps = std::max<int64_t>(c.RowsPerStrip, 1);
    const int64_t stripCount = (height + rps - 1) / rps;
    const int64_t perPlane = static_cast<int64_t>(c.StripOffsets.size()) / c.SamplesPerPixel;
    const int32_t planes = sink.PlanesUsed;
    std::vector<TTIFFChunkReader> readers(static_cast<size_t>(planes));
    const int64_t rowBytes = RowBytes(width, 1);
    std::string error;
    for (int64_t s = 0; s < stripCount && !c.Progress.IsAborting(); ++s) {
      const int32_t y0 = static_cast<int32_t>(s * rps);
      const int32_t imageRows = static_cast<int32_t>(std::min<int64_t>(rps, height - y0));
      const int32_t batchRows = BatchRows(rowBytes, imageRows);
      for (int32_t p = 0; p < planes; ++p) {
        const size_t index = s < perPlane ? static_cast<size_t>(p * perPlane + s) : SIZE_MAX;
        Open(readers[static_cast<size_t>(p)], c.StripOffsets, c.StripByteCounts, index, width,
             imageRows, 1);
      }
      for (int32_t done = 0; done < imageRows;) {
        const int32_t n = std::min(batchRows, imageRows - done);
        for (int32_t p = 0; p < planes; ++p) {
          uint8_t* place = rows.Open(width, rowBytes, 0, y0 + done, n, p);
          if (!readers[static_cast<size_t>(p)].ReadInto(place, n, rows, p, error)) {
            c.Progress.Fail(error);
            return;
          }
        }
        rows.Commit();
        done += n;
      }
      Report(y0 + imageRows);
    }
  }
};

namespace {

// The colour model of the samples as the conversion sees them.
TTIFFColour ColourOf(const TTIFFReaderContext& c) {
  const int32_t p = c.PhotometricInterpretation, spp = c.SamplesPerPixel, bits = c.BitsPerSample;
  if (c.Compression == tiffcompression::JPEG) {
    switch (p) {
      case tiffphotometric::WhiteIsZero:
      case tiffphotometric::BlackIsZero:
        return TTIFFColour::Grey;
      case tiffphotometric::RGB:
        return TTIFFColour::RGB;
      case tiffphotometric::CMYK:
        return TTIFFColour::CMYK;
      default:
        return TTIFFColour::BGR;
    }
  }
  switch (p) {
    case tiffphotometric::RGB:
      if (spp >= 3) return TTIFFColour::RGB;
      return bits == 16 && spp == 1 ? TTIFFColour::RGB555 : TTIFFColour::Grey;
    case tiffphotometric::Palette:
      return TTIFFColour::Palette;
    case tiffphotometric::CMYK:
      return TTIFFColour::CMYK;
    case tiffphotometric::CIELab:
      return TTIFFColour::Lab;
    default:
      return TTIFFColour::Grey;
  }
}

// The sample that carries alpha, and the number of samples (planes) the conversion uses.
void AlphaAndPlanes(TTIFFColour colour, int32_t samples, bool alpha, int32_t& alphaIndex,
                    int32_t& used) {
  int32_t colourSamples = 1;
  switch (colour) {
    case TTIFFColour::RGB:
    case TTIFFColour::Lab:
    case TTIFFColour::BGR:
      colourSamples = 3;
      break;
    case TTIFFColour::CMYK:
      colourSamples = 4;
      break;
    default:
      colourSamples = 1;
      break;
  }
  alphaIndex = alpha && samples > colourSamples && colour != TTIFFColour::BGR ? colourSamples : -1;
  used = std::min(samples, alphaIndex >= 0 ? alphaIndex + 1 : colourSamples);
}

}  // namespace

void TTIFFReaderContext::DecodeImage() {
  TTIFFRowLayout layout(*this);
  layout.width = static_cast<int32_t>(ImageWidth);
  layout.height = static_cast<int32_t>(ImageHeight);
  layout.streamEnd = Stream.Size();

  TTIFFCodecSpec& codec = layout.codec;
  codec.Compression = Compression;
  codec.FillOrder = FillOrder;
  codec.T4Options = T4Options;
  codec.T6Options = T6Options;
  codec.BitsPerSample = BitsPerSample;
  codec.LZW = LZWDecompFunc;
  layout.jpeg.Tables = &JPEGTables;
  // RGB data keeps its stored samples; the decoder's own colours are blue, green, red.
  layout.jpeg.Raw = PhotometricInterpretation == tiffphotometric::RGB;

  const bool jpeg = Compression == tiffcompression::JPEG;
  const bool fax = Compression >= tiffcompression::CCITT1D && Compression <= tiffcompression::Group4;
  TTIFFSinkSpec& sink = layout.sink;
  TTIFFConvert& convert = sink.Convert;
  convert.Colour = ColourOf(*this);
  sink.BitsPerSample = jpeg ? 8 : BitsPerSample;
  sink.Samples = jpeg ? layout.JpegSamples() : SamplesPerPixel;
  sink.BigEndian = !IFD.LittleEndian;
  sink.Predictor = Predictor == tiffpredictor::Horizontal &&
                   (Compression == tiffcompression::LZW || Compression == tiffcompression::Deflate || Compression == tiffcompression::AdobeDeflate) &&
                   (BitsPerSample == 8 || BitsPerSample == 16);
  sink.Packed1 = PixelFormat == qv1g;
  // Fax rows come with a set bit for white; other rows hold the samples, where a set bit is
  // white unless white is zero.
  sink.InvertBits = (PhotometricInterpretation == tiffphotometric::WhiteIsZero) != fax;
  sink.YCbCr = PhotometricInterpretation == tiffphotometric::YCbCr && !jpeg;
  sink.SubH = YCbCrSubSampling[0];
  sink.SubV = YCbCrSubSampling[1];
  layout.unitRows = sink.YCbCr ? sink.SubV : 1;
  convert.Samples = sink.Samples;
  convert.Wide = sink.BitsPerSample > 8;
  convert.Format = PixelFormat;
  convert.Invert = PhotometricInterpretation == tiffphotometric::WhiteIsZero;
  convert.Signed = SampleFormat == tiffsampleformat::Signed;
  convert.Shift16 = Software.rfind("Look@Molli v1.1", 0) == 0 ? 4 : 8;
  AlphaAndPlanes(convert.Colour, sink.Samples, AlphaWanted && AlphaChannel != nullptr,
                 convert.AlphaIndex, sink.PlanesUsed);
  convert.AlphaInverted = convert.Colour == TTIFFColour::Palette;
  convert.Premultiplied =
      !ExtraSamples.empty() && ExtraSamples[0] == 1 &&
      (convert.Colour == TTIFFColour::RGB || convert.Colour == TTIFFColour::Grey);
  convert.ColorMap = ColorMap.empty() ? nullptr : ColorMap.data();
  convert.ColorMapCount = static_cast<int32_t>(ColorMap.size());

  sink.Planar = PlanarConfiguration == tiffplanar::Separate && SamplesPerPixel > 1 && !jpeg;
  TTIFFRowSink rows(sink, Bitmap, AlphaWanted ? AlphaChannel.get() : nullptr, layout.width,
                    layout.height);
  const int64_t planes = sink.Planar ? SamplesPerPixel : 1;
  if (TileWidth > 0 && TileLength > 0) {
    const int64_t across = (IFD.ReadInteger(tifftag::ImageWidth, 0) + TileWidth - 1) / TileWidth;
    const int64_t down = (IFD.ReadInteger(tifftag::ImageLength, 0) + TileLength - 1) / TileLength;
    const uint64_t tiles = static_cast<uint64_t>(across * down * planes);
    TileOffsets = IFD.ReadArrayIntegers(tifftag::TileOffsets, tiles);
    TileByteCounts = IFD.ReadArrayIntegers(tifftag::TileByteCounts, tiles);
    if (TileOffsets.empty()) {
      // Strips taken as tiles.
      TileOffsets = IFD.ReadArrayIntegers(tifftag::StripOffsets, tiles);
      TileByteCounts = IFD.ReadArrayIntegers(tifftag::StripByteCounts, tiles);
    }
    if (TileOffsets.empty()) {
      Progress.Fail("TIFF: the image has no tiles");
      return;
    }
    // The tile grid is that of the whole image even when one tile is asked for.
    const int64_t width = ImageWidth, height = ImageHeight;
    ImageWidth = IFD.ReadInteger(tifftag::ImageWidth, 0);
    ImageHeight = IFD.ReadInteger(tifftag::ImageLength, 0);
    layout.Tiles(rows, TileOffsets, TileByteCounts);
    ImageWidth = width;
    ImageHeight = height;
    return;
  }
  const int64_t rps = std::max<int64_t>(RowsPerStrip, 1);
  const uint64_t strips = static_cast<uint64_t>((ImageHeight + rps - 1) / rps * planes);
  StripOffsets = IFD.ReadArrayIntegers(tifftag::StripOffsets, strips);
  StripByteCounts = IFD.ReadArrayIntegers(tifftag::StripByteCounts, strips);
  if (StripOffsets.empty()) {
    Progress.Fail("TIFF: the image has no strips");
    return;
  }
  if (sink.Planar)
    layout.Planes(rows);
  else
    layout.Strips(rows);
}
