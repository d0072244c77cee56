// What the rest of the system knows of the Targa reader, and its content test.
#include "io/probe_support.h"
#include "io/reader_entry.h"
#include "io/tga/read_tga.h"

namespace {

// IgnoreAlpha is the inverse of the job's WithAlpha option.
void Read(TQVReadJob& job) {
  ReadTGAStream(job.Stream, job.Bitmap, job.Params, job.Progress, job.Options.Preview, job.Alpha,
                !job.Options.WithAlpha);
}

// The size and prefetched bytes are not used; TryTGA reads the header itself.
TIOFileType ProbeHeader(TStream& stream, int64_t, const uint8_t*) {
  return TryTGA(stream) ? ioTGA : ioUnknown;
}

std::string Describe(const TIOParams& params) {
  return params.TGA_Compressed ? " Compressed" : " Uncompressed";
}

}  // namespace

// The keeper restores the stream position on return, so probing leaves the stream where it was.
bool TryTGA(TStream& stream) {
  TQVPositionKeeper keep(stream);
  stream.SetPosition(keep.Start());
  uint8_t h[18] = {};
  // A stream shorter than the 18-byte header is rejected.
  if (stream.Read(h, 18) != 18) return false;
  const uint8_t type = h[2], depth = h[16];
  const bool typeOk = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
  const bool depthOk = depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
  // h[1] is the colour-map type (0 or 1); the 16-bit width is at byte 12 and the height at byte
  // 14.
  return typeOk && depthOk && h[1] < 2 && QVProbeU16(h + 12, false) != 0 && QVProbeU16(h + 14, false) != 0;
}

const TQVReaderEntry& QVTGAReaderEntry() {
  // The entry is built once, on the first call, and the same object is returned after that.
  static const TQVReaderEntry entry = [] {
    TQVReaderEntry e;
    e.Format = QVFormatRow(ioTGA, "Targa Image", "TGA;TARGA;VDA;ICB;VST;PIX", "targa", {ppTGA});
    e.Read = Read;
    e.Probes = {{14, ProbeHeader}};
    e.Describe = Describe;
    return e;
  }();
  return entry;
}
