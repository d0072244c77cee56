// What the rest of the system knows of the BMP reader.
#include "io/bmp/read_bmp.h"
#include "io/reader_entry.h"

namespace {

void Read(TQVReadJob& job) {
  // A 32-bit image's fourth byte is transparency only when the caller handles it.
  const bool ignoreAlpha = !job.Options.WithAlpha || !job.Params.BMP_HandleTransparency;
  BMPReadStream(job.Stream, job.Bitmap, 0, job.Params, job.Progress, job.Options.Preview, false,
                job.Alpha, ignoreAlpha);
}

TIOFileType ProbeSignature(TStream&, int64_t size, const uint8_t* head) {
  return size > 14 && head[0] == 'B' && head[1] == 'M' ? ioBMP : ioUnknown;
}

std::string Describe(const TIOParams& params) {
  return QVEnumText(params.BMP_Version, {" ver.1", " ver.3", " OS/2 v.1", " OS/2 v.2"});
}

}  // namespace

const TQVReaderEntry& QVBMPReaderEntry() {
  static const TQVReaderEntry entry = [] {
    TQVReaderEntry e;
    e.Format = QVFormatRow(ioBMP, "Windows Bitmap", "BMP;DIB;RLE", "bmp", {ppBMP});
    e.Read = Read;
    e.Probes = {{5, ProbeSignature}};
    e.Describe = Describe;
    return e;
  }();
  return entry;
}
