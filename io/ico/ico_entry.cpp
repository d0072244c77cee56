// What the rest of the system knows of the icon and cursor readers, and their content tests.
#include "io/ico/read_ico.h"
#include "io/probe_support.h"
#include "io/reader_entry.h"

namespace {

void ReadIcon(TQVReadJob& job) {
  ICOReadStream(job.Stream, job.Bitmap, job.Params, job.Options.Preview, job.Progress, job.Alpha,
                !job.Options.WithAlpha, false);
}

void ReadCursor(TQVReadJob& job) {
  CURReadStream(job.Stream, job.Bitmap, job.Params, job.Options.Preview, job.Progress, job.Alpha,
                !job.Options.WithAlpha);
}

// The directory of type (1 icons, 2 cursors): reserved 0, the type, a non-zero count, and
// entries whose byte 3 is zero, size non-zero and image offset past the entry.
bool DirectoryTry(TStream& stream, uint16_t type) {
  TQVPositionKeeper keep(stream);
  const int64_t start = keep.Start();
  if (stream.Size() - start < 23) return false;
  stream.SetPosition(start);
  uint8_t h[6] = {};
  if (stream.Read(h, 6) != 6) return false;
  const uint16_t count = QVProbeU16(h + 4, false);
  if (QVProbeU16(h, false) != 0 || QVProbeU16(h + 2, false) != type || count == 0) return false;
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t e[16] = {};
    if (stream.Read(e, 16) != 16) return false;
    const int64_t after = stream.Position() - start;
    if (e[3] != 0 || QVProbeU32(e + 8, false) == 0 || static_cast<int64_t>(QVProbeU32(e + 12, false)) < after)
      return false;
  }
  return true;
}

TIOFileType ProbeIcon(TStream& stream, int64_t, const uint8_t*) {
  return ICOTryStream(stream) ? ioICO : ioUnknown;
}
TIOFileType ProbeCursor(TStream& stream, int64_t, const uint8_t*) {
  return CURTryStream(stream) ? ioCUR : ioUnknown;
}

}  // namespace

bool ICOTryStream(TStream& stream) { return DirectoryTry(stream, 1); }
bool CURTryStream(TStream& stream) { return DirectoryTry(stream, 2); }

const TQVReaderEntry& QVIconReaderEntry() {
  static const TQVReaderEntry entry = [] {
    TQVReaderEntry e;
    e.Format = QVFormatRow(ioICO, "Windows Icon", "ICO", "ico", {});
    e.Read = ReadIcon;
    e.Probes = {{12, ProbeIcon}};
    e.Preview.HasFrames = true;
    // One frame per image of the directory (a PNG image's own read counts only itself).
    e.Preview.CountFrames = IconFileImageCount;
    return e;
  }();
  return entry;
}

const TQVReaderEntry& QVCursorReaderEntry() {
  static const TQVReaderEntry entry = [] {
    TQVReaderEntry e;
    e.Format = QVFormatRow(ioCUR, "Windows Cursor", "CUR", "cur", {});
    e.Read = ReadCursor;
    e.Probes = {{13, ProbeCursor}};
    e.Preview.HasFrames = true;
    e.Preview.CountFrames = IconFileImageCount;
    return e;
  }();
  return entry;
}
