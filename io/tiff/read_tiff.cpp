#include "io/tiff/read_tiff.h"

void TIFFReadStream(TQVBitmap&, TStream&, int32_t& numi, TIOParams&, TProgressRec& Progress, bool,
                    std::unique_ptr<TQVMask>&, bool, bool, bool, bool, const void*) {
  numi = 0;
  Progress.Fail("reading TIFF files is not supported yet");
}
