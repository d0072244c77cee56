#include "io/ico/read_ico.h"

void ICOReadStream(TStream&, TQVBitmap&, TIOParams&, bool, TProgressRec& Progress,
                   std::unique_ptr<TQVMask>&, bool, bool) {
  Progress.Fail("reading icon files is not supported yet");
}
void CURReadStream(TStream&, TQVBitmap&, TIOParams&, bool, TProgressRec& Progress,
                   std::unique_ptr<TQVMask>&, bool) {
  Progress.Fail("reading cursor files is not supported yet");
}
