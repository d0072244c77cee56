// The Targa reader on arbitrary bytes, directly and through the I/O component. The first
// byte picks the options (preview, alpha ignored, detection by content).
#include <memory>

#include "fuzz/reader_fuzz_support.h"
#include "io/tga/read_tga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t options = 0;
  if (!QVFuzzBegin(data, size, options)) return 0;
  {
    TQVFuzzRead r(data, size);
    std::unique_ptr<TQVMask> alpha;
    ReadTGAStream(r.stream, r.bitmap, r.params, r.progress.rec, (options & 1) != 0, alpha,
                  (options & 2) != 0);
    // The mask's rows too.
    volatile uint8_t sink = 0;
    if (!r.progress.aborting && alpha)
      for (int32_t y = 0; y < alpha->Height(); ++y)
        sink = sink ^ alpha->GetScanLine(y)[alpha->Width() - 1];
  }
  QVFuzzLoad(data, size, (options & 4) != 0 ? ioUnknown : ioTGA);
  return 0;
}
