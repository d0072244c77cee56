// What the rest of the system knows of the PNG reader, and its content test.
#include "io/png/read_png.h"
#include "io/probe_support.h"
#include "io/reader_entry.h"

namespace {

void Read(TQVReadJob& job) {
  TIOParams& p = job.Params;
  const bool load = !job.Options.Preview;
  // The component's background colour goes in and comes back from the file's background.
  if (load) {
    const TColor bg = job.Background;
    p.PNG_Background = CreateRGB(bg & 0xFF, (bg >> 8) & 0xFF, (bg >> 16) & 0xFF);
  }
  ReadPNGStream(job.Stream, job.Bitmap, p, job.Progress, job.Options.Preview);
  if (load) {
    const TRGB bg = p.PNG_Background;
    job.Background = static_cast<TColor>(bg.r | (bg.g << 8) | (bg.b << 16));
  }
}

TIOFileType ProbeSignature(TStream& stream, int64_t size, const uint8_t*) {
  return size > 8 && IsPNGStream(stream) ? ioPNG : ioUnknown;
}

std::string Describe(const TIOParams& params) { return params.PNG_Interlaced ? " Interlaced" : ""; }

}  // namespace

bool IsPNGStream(TStream& stream) {
  TQVPositionKeeper keep(stream);
  const std::vector<uint8_t> b = QVPeekBytes(stream, keep.Start(), 8);
  return b[0] == 137 && b[1] == 80 && b[2] == 78 && b[3] == 71;
}

const TQVReaderEntry& QVPNGReaderEntry() {
  static const TQVReaderEntry entry = [] {
    TQVReaderEntry e;
    e.Format = QVFormatRow(ioPNG, "Portable Network Graphics", "PNG", "png", {ppPNG});
    e.Read = Read;
    e.Probes = {{10, ProbeSignature}};
    e.Describe = Describe;
    return e;
  }();
  return entry;
}
