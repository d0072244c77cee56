// The wireless bitmap reader on arbitrary bytes, directly and through the I/O component (the
// format has no content test, so the component is always told the format). The first byte
// picks preview.
#include "fuzz/reader_fuzz_support.h"
#include "io/wbmp/read_wbmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t options = 0;
  if (!QVFuzzBegin(data, size, options)) return 0;
  {
    TQVFuzzRead r(data, size);
    WBMPReadStream(r.stream, r.bitmap, r.params, r.progress.rec, (options & 1) != 0);
  }
  QVFuzzLoad(data, size, ioWBMP);
  return 0;
}
