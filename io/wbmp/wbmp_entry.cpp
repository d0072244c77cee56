// What the rest of the system knows of the wireless-bitmap reader. It has no content test:
// the format is known by its extension only.
#include "io/reader_entry.h"
#include "io/wbmp/read_wbmp.h"

namespace {

void Read(TQVReadJob& job) {
  WBMPReadStream(job.Stream, job.Bitmap, job.Params, job.Progress, job.Options.Preview);
}

}  // namespace

const TQVReaderEntry& QVWBMPReaderEntry() {
  static const TQVReaderEntry entry = [] {
    TQVReaderEntry e;
    e.Format = QVFormatRow(ioWBMP, "Wireless Bitmap", "WBMP", "wbmp", {});
    e.Read = Read;
    // The format stores no resolution: there is none to even out.
    e.AdjustsDPI = false;
    return e;
  }();
  return entry;
}
