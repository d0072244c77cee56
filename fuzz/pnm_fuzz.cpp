// The portable map reader on arbitrary bytes, directly and through the I/O component. The
// first byte picks the options (preview, native pixel formats, detection by content).
#include "fuzz/reader_fuzz_support.h"
#include "io/pnm/read_pxm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t options = 0;
  if (!QVFuzzBegin(data, size, options)) return 0;
  {
    TQVFuzzRead r(data, size);
    r.params.IsNativePixelFormat = (options & 2) != 0;
    PXMReadStream(r.stream, r.bitmap, r.params, r.progress.rec, (options & 1) != 0);
  }
  QVFuzzLoad(data, size, (options & 4) != 0 ? ioUnknown : ioPXM,
             [&](TQuorvexIO& io) { io.SetNativePixelFormat((options & 2) != 0); });
  return 0;
}
