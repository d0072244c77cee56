// The PCX reader on arbitrary bytes, directly and through the I/O component. The first byte
// picks the options (preview, a block size shorter than the data, stream headers, detection
// by content).
#include "fuzz/reader_fuzz_support.h"
#include "io/pcx/read_pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t options = 0;
  if (!QVFuzzBegin(data, size, options)) return 0;
  {
    TQVFuzzRead r(data, size);
    const auto blockSize = static_cast<int32_t>((options & 2) != 0 ? size / 2 : size);
    ReadPcxStream(r.stream, r.bitmap, r.params, blockSize, r.progress.rec, (options & 1) != 0);
  }
  QVFuzzLoad(data, size, (options & 8) != 0 ? ioUnknown : ioPCX,
             [&](TQuorvexIO& io) { io.StreamHeaders = (options & 4) != 0; });
  return 0;
}
