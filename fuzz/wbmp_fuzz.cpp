// The wireless bitmap reader on arbitrary bytes, directly and through the I/O component (the
// format has no content test, so the component is always told the format). The first byte
// picks preview; the reader limits are lowered so that a lying header cannot exhaust the
// fuzzer's memory.
#include <cstddef>
#include <cstdint>

#include "fuzz/reader_fuzz_support.h"
#include "io/quorvex_io.h"
#include "io/wbmp/read_wbmp.h"
#include "raster/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QVFuzzLowerReaderLimits();
  if (size < 1) return 0;
  const uint8_t options = data[0];
  ++data;
  --size;

  {
    TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
    TQVBitmap bitmap;
    TIOParams params;
    TQVStandaloneProgress progress;
    WBMPReadStream(stream, bitmap, params, progress.rec, (options & 1) != 0);
    if (!progress.aborting) QVFuzzTouchRows(bitmap);
  }

  TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
  TQVBitmap target;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);
  io.LoadFromStream(stream, ioWBMP);
  return 0;
}
