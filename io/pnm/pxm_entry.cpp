// What the rest of the system knows of the portable-map reader, and its content test.
#include "io/buffered_read_stream.h"
#include "io/pnm/pxm_tokens.h"
#include "io/pnm/read_pxm.h"
#include "io/probe_support.h"
#include "io/reader_entry.h"

namespace {

void Read(TQVReadJob& job) {
  PXMReadStream(job.Stream, job.Bitmap, job.Params, job.Progress, job.Options.Preview);
}

TIOFileType ProbeHeader(TStream& stream, int64_t, const uint8_t*) {
  return TryPXM(stream) ? ioPXM : ioUnknown;
}

// A decimal token's value; -1 when it is not a number.
int64_t TokenNumber(const std::string& token) {
  if (token.empty() || token.size() > 10) return -1;
  int64_t v = 0;
  for (char ch : token) {
    if (ch < '0' || ch > '9') return -1;
    v = v * 10 + (ch - '0');
  }
  return v;
}

}  // namespace

bool TryPXM(TStream& stream) {
  TQVPositionKeeper keep(stream);
  TQVBufferedReadStream buffered(stream, 1024, false);
  int tokens = 0;
  auto next = [&]() -> std::string {
    while (tokens < 501) {
      std::string t = PBMReadItem(buffered);
      ++tokens;
      if (t.empty()) return t;
      if (t[0] != '#') return t;
    }
    return "";
  };
  const std::string magic = next();
  if (magic.size() != 2 || magic[0] != 'P' || magic[1] < '1' || magic[1] > '6') return false;
  int64_t width = TokenNumber(next());
  // A width of 0 is read again from the next token.
  if (width == 0) width = TokenNumber(next());
  const int64_t height = TokenNumber(next());
  return width > 0 && height > 0;
}

const TQVReaderEntry& QVPXMReaderEntry() {
  static const TQVReaderEntry entry = [] {
    TQVReaderEntry e;
    e.Format = QVFormatRow(ioPXM, "Portable Pixmap, Graymap, Bitmap", "PXM;PPM;PGM;PBM", "pxm", {});
    e.Read = Read;
    e.Probes = {{15, ProbeHeader}};
    return e;
  }();
  return entry;
}
