// JPEG inside TIFF. New-style JPEG (compression 7): every strip or tile is a complete JPEG
// stream, with the tables of tag 347 as a separate table stream; it is decoded by the JPEG
// reader into a small bitmap whose rows are handed on as stored samples. Old-style JPEG
// (compression 6, TIFF 6.0): the JPEG interchange stream the directory points at, joined
// with the strips' entropy-coded data when it holds only the header, or a stream assembled
// from the quantisation and Huffman tables the directory lists.
#include <algorithm>
#include <cstring>

#include "io/jpeg/read_jpeg.h"
#include "io/tiff/tiff_context.h"
#include "io/tiff/tiff_row_source.h"
#include "io/tiff/tiff_tags.h"
#include "raster/stream.h"

namespace {

// The rows of a JPEG strip decoded in place: row r is the target's row Y + r from column X,
// as long as the strip lies inside the target; rows below it, or a strip that would reach
// past its right edge, go to a spare row and are marked as missed.
class TTargetRows : public TQVVirtualBitmapProvider {
 public:
  TTargetRows(TTIFFJpegScratch& scratch, TQVBitmap*& self) : scratch_(scratch), self_(self) {}
  void* GetRow(int32_t row) override {
    TQVBitmap& target = *scratch_.Target;
    const int32_t width = self_->Width();
    if (int64_t{scratch_.X} + width > target.Width()) missed = true;
    if (missed || scratch_.Y + row >= target.Height()) {
      spare_.resize(static_cast<size_t>(self_->RowLen()));
      return spare_.data();
    }
    return static_cast<uint8_t*>(target.Scanline(scratch_.Y + row)) + int64_t{scratch_.X} * 3;
  }
  bool missed = false;

 private:
  TTIFFJpegScratch& scratch_;
  TQVBitmap*& self_;
  std::vector<uint8_t> spare_;
};

class TJpegSource : public TTIFFRowSource {
 public:
  TJpegSource(const TTIFFCodecSpec& spec, const uint8_t* data, int64_t bytes)
      : rowBytes_(spec.RowBytes), scratch_(*spec.JPEG) {
    TReadOnlyMemoryStream in(data, bytes);
    std::unique_ptr<TReadOnlyMemoryStream> tables;
    if (spec.JPEGTables != nullptr && !spec.JPEGTables->empty())
      tables = std::make_unique<TReadOnlyMemoryStream>(
          spec.JPEGTables->data(), static_cast<int64_t>(spec.JPEGTables->size()));
    TQVStandaloneProgress progress;
    if (scratch_.Target != nullptr && scratch_.Inside) {
      TQVBitmap direct;
      TQVBitmap* self = &direct;
      auto* rows = new TTargetRows(scratch_, self);
      direct.SetVirtualBitmapProvider(rows);
      ReadJpegStream(in, tables.get(), direct, scratch_.Params, progress.rec, false, spec.JPEGRaw,
                     false, false, true, false, -1, true);
      inPlace_ = !progress.aborting && !rows->missed && direct.PixelFormat() == qv24RGB;
      if (inPlace_) return;
      progress.aborting = false;
      progress.error.clear();
      in.SetPosition(0);
      if (tables) tables->SetPosition(0);
    }
    // Stored samples where the data is RGB; grey and CMYK kept as they are.
    ReadJpegStream(in, tables.get(), scratch_.Bitmap, scratch_.Params, progress.rec, false,
                   spec.JPEGRaw, false, false, true, false, -1, true);
    if (progress.aborting) {
      Error = "TIFF: a JPEG strip cannot be read" +
              (progress.error.empty() ? std::string() : " (" + progress.error + ")");
      rows_ = 0;
    } else {
      rows_ = scratch_.Bitmap.Height();
      bytes_ = std::min<int64_t>(rowBytes_,
                                 scratch_.Bitmap.Width() * int64_t{scratch_.Bitmap.BitCount() / 8});
    }
  }
  bool RowsInPlace() const override { return inPlace_; }
  int32_t ReadRows(uint8_t* out, int32_t count) override {
    int32_t done = 0;
    for (; done < count && next_ < rows_; ++done, ++next_) {
      uint8_t* row = out + done * rowBytes_;
      std::memcpy(row, scratch_.Bitmap.Scanline(next_), static_cast<size_t>(bytes_));
      std::memset(row + bytes_, Blank, static_cast<size_t>(rowBytes_ - bytes_));
    }
    return done;
  }
  // Rows as wide as the strip, one after the other in memory, are handed out where they are.
  uint8_t* KeptRows(int32_t count, int64_t& stride) override {
    if (next_ + count > rows_ || bytes_ != rowBytes_ || scratch_.Bitmap.Location() == qvFile ||
        rows_ < 2)
      return nullptr;
    auto* first = static_cast<uint8_t*>(scratch_.Bitmap.Scanline(next_));
    stride = static_cast<uint8_t*>(scratch_.Bitmap.Scanline(1)) -
             static_cast<uint8_t*>(scratch_.Bitmap.Scanline(0));
    if (stride != scratch_.Bitmap.RowLen() ||
        static_cast<uint8_t*>(scratch_.Bitmap.Scanline(rows_ - 1)) - first !=
            stride * (rows_ - 1 - next_))
      return nullptr;
    next_ += count;
    return first;
  }

 private:
  int64_t rowBytes_, bytes_ = 0;
  TTIFFJpegScratch& scratch_;
  int32_t rows_ = 0, next_ = 0;
  bool inPlace_ = false;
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

std::unique_ptr<TTIFFRowSource> TIFFMakeJpegRowSource(const TTIFFCodecSpec& spec,
                                                      const uint8_t* data, int64_t bytes) {
  return std::make_unique<TJpegSource>(spec, data, bytes);
}

bool TTIFFReaderContext::IsOldJpeg() const {
  return Compression == 6 || (JPEGInterchangeFormat != 0 && Compression != 5 && Compression != 7);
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
  int32_t h = SamplesPerPixel == 3 && PhotometricInterpretation == 6 ? YCbCrSubSampling[0] : 1;
  int32_t v = SamplesPerPixel == 3 && PhotometricInterpretation == 6 ? YCbCrSubSampling[1] : 1;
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
    const bool ycbcr = PhotometricInterpretation == 6 && components == 3;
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
