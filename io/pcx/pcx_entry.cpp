// What the rest of the system knows of the PCX reader.
#include <climits>

#include "io/pcx/read_pcx.h"
#include "io/probe_support.h"
#include "io/reader_entry.h"
#include "io/reader_guard.h"
#include "io/stream_header.h"

namespace {

void Read(TQVReadJob& job) {
  TStream& stream = job.Stream;
  int64_t size = QVStreamBytesLeft(stream);
  int64_t end = -1;
  if (job.Options.StreamHeaders) {
    const TQVStreamHeader header = QVReadStreamHeader(stream);
    if (!header.Read || header.Magic.compare(0, 3, "PCX") != 0) {
      job.Progress.Fail("the stream header is not a PCX header");
      return;
    }
    if (header.Magic == "PCX2") {
      size = header.Length;
      end = header.End();
    } else {
      // The older header is 4 bytes long and the data runs to the end of the stream.
      stream.SetPosition(header.Start + 4);
      size = QVStreamBytesLeft(stream);
    }
  }
  const int32_t size32 = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
  ReadPcxStream(stream, job.Bitmap, job.Params, size32, job.Progress, job.Options.Preview);
  if (end >= 0) stream.SetPosition(end);
}

// A stream header, the older 4-byte one, and the file's own first bytes.
TIOFileType ProbeStreamHeader(TStream&, int64_t size, const uint8_t* head) {
  return size > 12 && QVProbeText(head, 5) == "PCX2" ? ioPCX : ioUnknown;
}
TIOFileType ProbeOldStreamHeader(TStream&, int64_t size, const uint8_t* head) {
  return size > 4 && QVProbeText(head, 4) == "PCX" ? ioPCX : ioUnknown;
}
TIOFileType ProbeSignature(TStream&, int64_t size, const uint8_t* head) {
  return size > 128 && head[0] == 0x0A && head[1] <= 5 ? ioPCX : ioUnknown;
}

std::string Describe(const TIOParams& params) {
  return params.PCX_Compression == ioPCX_UNCOMPRESSED ? " Uncompressed" : "";
}

}  // namespace

const TQVReaderEntry& QVPCXReaderEntry() {
  static const TQVReaderEntry entry = [] {
    TQVReaderEntry e;
    e.Format = QVFormatRow(ioPCX, "PaintBrush", "PCX", "pcx", {ppPCX});
    e.Read = Read;
    e.Probes = {{3, ProbeStreamHeader}, {4, ProbeOldStreamHeader}, {6, ProbeSignature}};
    e.Describe = Describe;
    return e;
  }();
  return entry;
}
