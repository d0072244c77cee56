#include "io/gif/read_gif.h"

void ReadGIFStream(TStream&, TQVBitmap&, int32_t& numi, TIOParams&, TProgressRec& Progress, bool,
                   std::unique_ptr<TQVMask>&, bool) {
  numi = 0;
  Progress.Fail("reading GIF files is not supported yet");
}
