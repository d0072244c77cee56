// JPEG inside TIFF. New-style JPEG (compression 7): every strip or tile is a complete JPEG
// stream, with the tables of tag 347 as a separate table stream; the JPEG reader decodes it
// once, its rows going to the row sink as stored samples. Old-style JPEG
// (compression 6, TIFF 6.0): the JPEG interchange stream the directory points at, joined
// with the strips' entropy-coded data when it holds only the header, or a stream assembled
// from the quantisation and Huffman tables the directory lists.
#include <algorithm>
#include <cstring>

#include "io/ifd/tiff_tags.h"
#include "io/jpeg/read_jpeg.h"
#include "io/tiff/tiff_context.h"
#include "io/tiff/tiff_jpeg.h"
#include "io/tiff/tiff_row_sink.h"
#include "raster/stream.h"

namespace {

// The rows of one strip or tile as the JPEG reader delivers them, handed to the row sink.
// A stream whose rows are not the strip's (another width or number of samples) goes through
// a row of its own, cut or blanked to the strip's row.
class TSinkRows : public TQVJpegRowTarget {
 public:
  TSinkRows(TTIFFRowSink& rows, int32_t pixels, int64_t rowBytes, int32_t x, int32_t y, int32_t needed)
      : rows_(rows), pixels_(pixels), rowBytes_(rowBytes), x_(x), y_(y), needed_(needed) {}

  bool Start(int32_t width, int32_t, TQVPixelFormat format) override {
    lineBytes_ = int64_t{width} * (QVPixelFormat2BitCount(format) / 8);
    same_ = width == pixels_ && lineBytes_ == rowBytes_;
    if (!same_) line_.resize(static_cast<size_t>(lineBytes_));
    return true;
  }

  int32_t Open(int32_t y, int32_t count, uint8_t** rows) override {
    row_ = y;
    if (y >= needed_) {
      // Rows past the strip's are decoded and dropped.
      spare_.resize(static_cast<size_t>(std::max(lineBytes_, rowBytes_)));
      for (int32_t k = 0; k < count; ++k) rows[k] = spare_.data();
      opened_ = 0;
      return count;
    }
    if (same_) {
      opened_ = rows_.OpenRows(pixels_, rowBytes_, x_, y_ + y, std::min(count, needed_ - y), rows);
      return opened_;
    }
    rows[0] = line_.data();
    opened_ = 1;
    return 1;
  }

  // The decoder reaches fewer rows a call than it is offered; the rows it did not reach are
  // offered again by the next call, or blanked once at the end when the stream stops short.
  void Commit(int32_t decoded) override {
    const int32_t rows = std::min(decoded, opened_);
    if (rows <= 0) return;
    if (same_) {
      rows_.Commit(rows);
    } else {
      uint8_t* place = rows_.Open(pixels_, rowBytes_, x_, y_ + row_, 1);
      const int64_t bytes = std::min(lineBytes_, rowBytes_);
      std::memcpy(place, line_.data(), static_cast<size_t>(bytes));
      rows_.Filled(bytes, 0);
      rows_.Commit();
    }
    delivered_ = row_ + rows;
  }

  // Rows of the strip the stream did not reach are blank.
  void BlankTheRest() {
    if (delivered_ >= needed_) return;
    rows_.Open(pixels_, rowBytes_, x_, y_ + delivered_, needed_ - delivered_);
    rows_.Filled(0, 0);
    rows_.Commit();
  }

 private:
  TTIFFRowSink& rows_;
  int32_t pixels_;
  int64_t rowBytes_;
  int32_t x_, y_, needed_;
  bool same_ = true;
  int64_t lineBytes_ = 0;
  std::vector<uint8_t> line_, spare_;
  int32_t row_ = 0, opened_ = 0, delivered_ = 0;
};

// JPEG markers written into assembled streams.
void PutMarker(std::vector<uint8_t>& out, uint8_t marker, const std::vector<uint8_t>& body) {
  out.push_back(0xFF);
  out.push_back(marker);
  const size_t length = body.size() + 2;
  out.push_back(static_cast<uint8_t>(length >> 8));
  out.push_back(static_cast<uint8_t>(length & 0xFF));
  out.insert(out.end(), body.begin(), body.end());
}

// Whether data holds the marker 0xFF m before the first start of scan (or at all).
size_t FindMarker(const std::vector<uint8_t>& data, uint8_t m) {
  for (size_t i = 0; i + 1 < data.size(); ++i)
    if (data[i] == 0xFF && data[i + 1] == m) return i;
  return std::string::npos;
}

}  // namespace

bool TIFFDecodeJpegChunk(TTIFFJpegStrips& strips, const std::vector<uint8_t>& data,
                         TTIFFRowSink& rows, int32_t pixels, int64_t rowBytes, int32_t x, int32_t y,
                         int32_t rowsNeeded, std::string& error) {
  TReadOnlyMemoryStream in(data.data(), static_cast<int64_t>(data.size()));
  std::unique_ptr<TReadOnlyMemoryStream> tables;
  if (strips.Tables != nullptr && !strips.Tables->empty())
    tables = std::make_unique<TReadOnlyMemoryStream>(strips.Tables->data(),
                                                     static_cast<int64_t>(strips.Tables->size()));
  TQVStandaloneProgress progress;
  TSinkRows target(rows, pixels, rowBytes, x, y, rowsNeeded);
  ReadJpegRows(in, tables.get(), target, strips.Params, progress.rec, strips.Raw);
  if (progress.aborting) {
    error = "TIFF: a JPEG strip cannot be read" +
            (progress.error.empty() ? std::string() : " (" + progress.error + ")");
    return false;
  }
  target.BlankTheRest();
  return true;
}

bool TTIFFReaderContext::IsOldJpeg() const {
  return Compression == tiffcompression::OldJPEG || (JPEGInterchangeFormat != 0 && Compression != tiffcompression::LZW && Compression != tiffcompression::JPEG);
}

std::vector<uint8_t> TTIFFReaderContext::StartOfScan() const {
  // Component c uses the tables of the first component whose tables lie at the same place.
  const int32_t components = std::clamp(SamplesPerPixel, 1, kJPEGComponents);
  std::vector<uint8_t> sos{static_cast<uint8_t>(components)};
  for (int32_t c = 0; c < components; ++c) {
    int32_t dc = c, ac = c;
    for (int32_t k = 0; k < c; ++k) {
      if (dc == c && JPEGDCTables[k] == JPEGDCTables[c]) dc = k;
      if (ac == c && JPEGACTables[k] == JPEGACTables[c]) ac = k;
    }
    sos.push_back(static_cast<uint8_t>(c + 1));
    sos.push_back(static_cast<uint8_t>(std::min(dc, 3) << 4 | std::min(ac, 3)));
  }
  sos.insert(sos.end(), {0, 63, 0});
  return sos;
}

int32_t TTIFFReaderContext::StripMCUs(const std::vector<uint8_t>& header) const {
  // The largest sampling factors: from the header's frame, else from the subsampling tag.
  int32_t h = SamplesPerPixel == 3 && PhotometricInterpretation == tiffphotometric::YCbCr ? YCbCrSubSampling[0] : 1;
  int32_t v = SamplesPerPixel == 3 && PhotometricInterpretation == tiffphotometric::YCbCr ? YCbCrSubSampling[1] : 1;
  const size_t sof = FindMarker(header, 0xC0);
  if (sof != std::string::npos && sof + 10 <= header.size()) {
    const size_t n = header[sof + 9];
    h = v = 1;
    for (size_t c = 0; c < n && sof + 12 + 3 * c <= header.size(); ++c) {
      const uint8_t f = header[sof + 11 + 3 * c];
      h = std::max<int32_t>(h, f >> 4);
      v = std::max<int32_t>(v, f & 15);
    }
  }
  h = std::clamp(h, 1, 4);
  v = std::clamp(v, 1, 4);
  const int64_t across = (ImageWidth + 8 * h - 1) / (8 * h);
  const int64_t down = std::max<int64_t>(1, std::max<int64_t>(RowsPerStrip, 1) / (8 * v));
  return static_cast<int32_t>(std::clamp<int64_t>(across * down, 1, 65535));
}

void TTIFFReaderContext::ReadOldJpeg() {
  if (JPEGProc >= 2) {
    Progress.Fail("TIFF: old-style JPEG of process " + std::to_string(JPEGProc) +
                  " (lossless) is not supported");
    return;
  }
  const int64_t end = Stream.Size();
  auto readAt = [&](int64_t offset, int64_t length) {
    std::vector<uint8_t> bytes;
    if (offset <= 0 || offset >= end - StreamBase || length <= 0) return bytes;
    const int64_t at = StreamBase + offset;
    bytes.resize(static_cast<size_t>(std::min(length, end - at)));
    Stream.SetPosition(at);
    bytes.resize(static_cast<size_t>(
        std::max<int64_t>(0, Stream.Read(bytes.data(), static_cast<int64_t>(bytes.size())))));
    return bytes;
  };
  const uint64_t strips = static_cast<uint64_t>(std::max<int64_t>(
      1,
      (ImageHeight + std::max<int64_t>(RowsPerStrip, 1) - 1) / std::max<int64_t>(RowsPerStrip, 1)));
  StripOffsets =
      IFD.ReadArrayIntegers(tifftag::StripOffsets, strips * std::max(SamplesPerPixel, 1));
  StripByteCounts =
      IFD.ReadArrayIntegers(tifftag::StripByteCounts, strips * std::max(SamplesPerPixel, 1));
  if (StripOffsets.empty() && JPEGInterchangeFormat == 0) {
    TileOffsets = IFD.ReadArrayIntegers(tifftag::TileOffsets, 1 << 20);
    TileByteCounts = IFD.ReadArrayIntegers(tifftag::TileByteCounts, 1 << 20);
    StripOffsets = TileOffsets;
    StripByteCounts = TileByteCounts;
  }
  // The entropy-coded data of all strips, a restart marker between two strips when the
  // encoder restarted at every strip.
  auto scanData = [&](bool restarts) {
    std::vector<uint8_t> scan;
    for (size_t i = 0; i < StripOffsets.size(); ++i) {
      const int64_t length =
          i < StripByteCounts.size() && StripByteCounts[i] > 0 ? StripByteCounts[i] : end;
      std::vector<uint8_t> part = readAt(StripOffsets[i], length);
      if (restarts && i > 0 &&
          !(part.size() >= 2 && part[0] == 0xFF && part[1] >= 0xD0 && part[1] <= 0xD7)) {
        scan.push_back(0xFF);
        scan.push_back(static_cast<uint8_t>(0xD0 + ((i - 1) & 7)));
      }
      scan.insert(scan.end(), part.begin(), part.end());
    }
    return scan;
  };

  std::vector<uint8_t> jpeg;
  if (JPEGInterchangeFormat > 0) {
    const int64_t length = JPEGInterchangeFormatLength > 0 ? JPEGInterchangeFormatLength : end;
    jpeg = readAt(JPEGInterchangeFormat, length);
    const size_t sos = FindMarker(jpeg, 0xDA);
    const bool stripsOutside =
        !StripOffsets.empty() &&
        (StripOffsets[0] < JPEGInterchangeFormat ||
         StripOffsets[0] >= JPEGInterchangeFormat + static_cast<int64_t>(jpeg.size()));
    const size_t sosEnd = sos == std::string::npos || sos + 4 > jpeg.size()
                              ? std::string::npos
                              : sos + 2 + static_cast<size_t>(jpeg[sos + 2] << 8 | jpeg[sos + 3]);
    const bool hasScanData = sosEnd != std::string::npos && jpeg.size() > sosEnd + 2;
    // A header without scan data takes the strips' data as its scan (the first strip may
    // begin with the start of scan itself).
    if (stripsOutside && !hasScanData) {
      if (sosEnd != std::string::npos) {
        jpeg.resize(std::min(sosEnd, jpeg.size()));
      } else {
        const size_t eoi = FindMarker(jpeg, 0xD9);
        if (eoi != std::string::npos) jpeg.resize(eoi);
      }
      // Each strip is coded on its own (its DC predictions start afresh): without a restart
      // interval of the encoder's, strips become restart intervals.
      const bool stripRestarts = JPEGRestartInterval == 0 && StripOffsets.size() > 1 &&
                                 FindMarker(jpeg, 0xDD) == std::string::npos;
      if (stripRestarts) {
        const int32_t interval = StripMCUs(jpeg);
        std::vector<uint8_t> dri;
        PutMarker(dri, 0xDD,
                  {static_cast<uint8_t>(interval >> 8), static_cast<uint8_t>(interval & 0xFF)});
        jpeg.insert(
            sos != std::string::npos ? jpeg.begin() + static_cast<std::ptrdiff_t>(sos) : jpeg.end(),
            dri.begin(), dri.end());
      }
      const std::vector<uint8_t> scan = scanData(JPEGRestartInterval > 0 || stripRestarts);
      const bool scanHasSOS = scan.size() >= 2 && scan[0] == 0xFF && scan[1] == 0xDA;
      if (sosEnd == std::string::npos && !scanHasSOS) PutMarker(jpeg, 0xDA, StartOfScan());
      jpeg.insert(jpeg.end(), scan.begin(), scan.end());
      jpeg.push_back(0xFF);
      jpeg.push_back(0xD9);
    }
  } else {
    // Assembled from the directory's tables: quantisation, Huffman DC and AC per component.
    const int32_t components = std::clamp(SamplesPerPixel, 1, kJPEGComponents);
    jpeg = {0xFF, 0xD8};
    for (int32_t c = 0; c < components; ++c) {
      std::vector<uint8_t> q = readAt(JPEGQTables[c], 64);
      if (q.size() != 64) {
        Progress.Fail("TIFF: the old-style JPEG quantisation table " + std::to_string(c) +
                      " cannot be read");
        return;
      }
      q.insert(q.begin(), static_cast<uint8_t>(c));
      PutMarker(jpeg, 0xDB, q);
      for (int ac = 0; ac < 2; ++ac) {
        const int64_t at = ac ? JPEGACTables[c] : JPEGDCTables[c];
        std::vector<uint8_t> counts = readAt(at, 16);
        if (counts.size() != 16) {
          Progress.Fail("TIFF: the old-style JPEG Huffman table " + std::to_string(c) +
                        " cannot be read");
          return;
        }
        int32_t values = 0;
        for (uint8_t n : counts) values += n;
        const std::vector<uint8_t> symbols = readAt(at + 16, values);
        std::vector<uint8_t> body{static_cast<uint8_t>((ac << 4) | c)};
        body.insert(body.end(), counts.begin(), counts.end());
        body.insert(body.end(), symbols.begin(), symbols.end());
        PutMarker(jpeg, 0xC4, body);
      }
    }
    const bool ycbcr = PhotometricInterpretation == tiffphotometric::YCbCr && components == 3;
    std::vector<uint8_t> sof{8,
                             static_cast<uint8_t>(ImageHeight >> 8),
                             static_cast<uint8_t>(ImageHeight & 0xFF),
                             static_cast<uint8_t>(ImageWidth >> 8),
                             static_cast<uint8_t>(ImageWidth & 0xFF),
                             static_cast<uint8_t>(components)};
    for (int32_t c = 0; c < components; ++c) {
      const int32_t h = ycbcr && c == 0 ? YCbCrSubSampling[0] : 1,
                    v = ycbcr && c == 0 ? YCbCrSubSampling[1] : 1;
      sof.push_back(static_cast<uint8_t>(c + 1));
      sof.push_back(static_cast<uint8_t>(std::clamp(h, 1, 4) << 4 | std::clamp(v, 1, 4)));
      sof.push_back(static_cast<uint8_t>(c));
    }
    PutMarker(jpeg, 0xC0, sof);
    if (JPEGRestartInterval > 0)
      PutMarker(jpeg, 0xDD,
                {static_cast<uint8_t>(JPEGRestartInterval >> 8),
                 static_cast<uint8_t>(JPEGRestartInterval & 0xFF)});
    PutMarker(jpeg, 0xDA, StartOfScan());
    const std::vector<uint8_t> scan = scanData(JPEGRestartInterval > 0);
    jpeg.insert(jpeg.end(), scan.begin(), scan.end());
    jpeg.push_back(0xFF);
    jpeg.push_back(0xD9);
  }
  if (jpeg.empty()) {
    Progress.Fail("TIFF: the old-style JPEG data cannot be found");
    return;
  }
  TReadOnlyMemoryStream in(jpeg.data(), static_cast<int64_t>(jpeg.size()));
  TIOParams params;
  params.IsNativePixelFormat = Params.IsNativePixelFormat;
  ReadJpegStream(in, nullptr, Bitmap, params, Progress, false, false, false, false, true, false, -1,
                 Params.IsNativePixelFormat);
  if (!Progress.IsAborting() && !Bitmap.IsEmpty() && (ImageWidth == 0 || ImageHeight == 0)) {
    Params.Width = Params.OriginalWidth = Bitmap.Width();
    Params.Height = Params.OriginalHeight = Bitmap.Height();
  }
}
