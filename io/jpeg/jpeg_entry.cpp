// What the rest of the system knows of the JPEG reader, and its content test.
#include "io/buffered_read_stream.h"
#include "io/detect.h"
#include "io/jpeg/read_jpeg.h"
#include "io/probe_support.h"
#include "io/reader_entry.h"
#include "io/stream_header.h"
#include "raster/settings.h"

namespace {

// File loads read through a buffer of this size: the library asks for small pieces.
constexpr int32_t kFileBuffer = 65536;

void ReadAt(TQVReadJob& job, TStream& stream) {
  TIOParams& p = job.Params;
  ReadJpegStream(stream, nullptr, job.Bitmap, p, job.Progress, job.Options.Preview, false, true, false,
                 true, job.Options.WithProfile, -1, p.IsNativePixelFormat);
}

void Read(TQVReadJob& job) {
  if (job.Options.Preview) {
    ReadAt(job, job.Stream);
  } else if (job.WholeFile) {
    TQVBufferedReadStream buffered(job.Stream, kFileBuffer, QVGlobalSettings().UseRelativeStreams);
    ReadAt(job, buffered);
  } else {
    // A stream may carry a "JFIF" stream header before the image, or begin with the image.
    const TQVStreamHeader header = QVReadStreamHeader(job.Stream);
    if (header.Read && header.Magic == "JFIF") {
      ReadAt(job, job.Stream);
      job.Stream.SetPosition(header.End());
      return;
    }
    job.Stream.SetPosition(header.Start);
    ReadAt(job, job.Stream);
  }
}

TIOFileType ProbeStreamHeader(TStream&, int64_t size, const uint8_t* head) {
  return size > 12 && QVProbeText(head, 5) == "JFIF" ? ioJPEG : ioUnknown;
}

TIOFileType ProbeScan(TStream& stream, int64_t, const uint8_t*) {
  if (IsRAWStream(stream)) return ioUnknown;
  return JpegTryStream(stream, true) >= 0 ? ioJPEG : ioUnknown;
}

bool ReadReduced(const TIOParams& params) { return params.JPEG_Scale_Used > 1; }

std::string Describe(const TIOParams& params) {
  return QVEnumText(params.JPEG_ColorSpace, {"", " Gray level", " YCbCr", " CMYK", " YCbCrK"});
}

}  // namespace

int64_t JpegTryStream(TStream& stream, bool allowSearch) {
  TQVPositionKeeper keep(stream);
  const int64_t start = keep.Start();
  const std::vector<uint8_t> b = QVPeekBytes(stream, start, 152);
  const int last = allowSearch ? 149 : 0;
  for (int i = 0; i <= last; ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xD8 && b[i + 2] == 0xFF) return allowSearch ? start + i : 0;
  return -1;
}

const TQVReaderEntry& QVJPEGReaderEntry() {
  static const TQVReaderEntry entry = [] {
    TQVReaderEntry e;
    e.Format = QVFormatRow(ioJPEG, "JPEG Image", "JPG;JPEG;JPE;JIF", "jpeg", {ppJPEG});
    // The format the dialog lists first.
    e.Format.FilterFirst = true;
    e.Read = Read;
    e.Probes = {{1, ProbeStreamHeader}, {26, ProbeScan}};
    e.Preview.ReadReduced = ReadReduced;
    e.Describe = Describe;
    return e;
  }();
  return entry;
}
