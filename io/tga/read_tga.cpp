#include "io/tga/read_tga.h"

void ReadTGAStream(TStream&, TQVBitmap&, TIOParams&, TProgressRec& Progress, bool,
                   std::unique_ptr<TQVMask>&, bool) {
  Progress.Fail("reading Targa files is not supported yet");
}
