// What the rest of the system knows of the TIFF reader, and its content test.
#include "io/buffered_read_stream.h"
#include "io/detect.h"
#include "io/ifd/tiff_ifd_probe.h"
#include "io/ifd/tiff_ifd_reader.h"
#include "io/ifd/tiff_tags.h"
#include "io/probe_support.h"
#include "io/reader_entry.h"
#include "io/stream_header.h"
#include "io/tiff/read_tiff.h"
#include "raster/settings.h"

namespace {

// Loads read through a buffer of this size: the reader asks for small pieces.
constexpr int32_t kLoadBuffer = 8192;

void Read(TQVReadJob& job) {
  // After a stream header, offsets count from the start of the stream.
  const bool headers = job.Options.StreamHeaders;
  TQVStreamHeader header;
  if (headers && !job.WholeFile) {
    header = QVReadStreamHeader(job.Stream);
    if (!header.Read || header.Magic != "TIFF") {
      job.Progress.Fail("the stream header is not a TIFF header");
      return;
    }
  }
  auto read = [&](TStream& stream) {
    TIFFReadStream(job.Bitmap, stream, job.Images, job.Params, job.Progress, job.Options.Preview,
                   job.Alpha, !headers, !job.Options.WithAlpha, false, false, nullptr);
  };
  if (job.Options.Preview) {
    read(job.Stream);
  } else {
    TQVBufferedReadStream buffered(job.Stream, kLoadBuffer, QVGlobalSettings().UseRelativeStreams);
    read(buffered);
  }
  if (header.Read) job.Stream.SetPosition(header.End());
}

TIOFileType ProbeStreamHeader(TStream&, int64_t size, const uint8_t* head) {
  return size > 12 && QVProbeText(head, 5) == "TIFF" ? ioTIFF : ioUnknown;
}

// Camera raw files are TIFF containers; DNG files are left to the camera-raw test.
TIOFileType ProbeDirectory(TStream& stream, int64_t, const uint8_t*) {
  if (!IsTIFFStream(stream) || IsDNGStream(stream)) return ioUnknown;
  return IsRAWStream(stream) ? ioRAW : ioTIFF;
}

std::string Describe(const TIOParams& params) {
  return QVEnumText(params.TIFF_Compression,
                    {" Uncompressed", " Huffman", " Group 3 Fax", " Group 3 Fax 2D", " Group 4 Fax",
                     " LZW", " Jpeg v.5", " Jpeg", " PackBits RLE", " ZIP", " Deflate"});
}

}  // namespace

bool IsTIFFStream(TStream& stream) {
  return QVWithDirectoryStream(stream, [](TStream& s, int64_t base, int64_t size) {
    if (size <= 20) return false;
    TTIFFHeader header;
    if (!TIFFReadHeader(s, base, header)) return false;
    TQVTIFFIFDReader ifd(s, base, header);
    int32_t count = 0;
    return ifd.ReadIFD(0, count, header.FirstIFD) && ifd.FindTAG(tifftag::ImageWidth) >= 0 &&
           ifd.FindTAG(tifftag::ImageLength) >= 0;
  });
}

const TQVReaderEntry& QVTIFFReaderEntry() {
  static const TQVReaderEntry entry = [] {
    TQVReaderEntry e;
    e.Format = QVFormatRow(ioTIFF, "TIFF Image", "TIF;TIFF;FAX;G3N;G3F;XIF", "tiff", {ppTIFF});
    e.Read = Read;
    e.Probes = {{7, ProbeStreamHeader}, {9, ProbeDirectory}};
    e.Preview.HasFrames = true;
    e.Describe = Describe;
    return e;
  }();
  return entry;
}
