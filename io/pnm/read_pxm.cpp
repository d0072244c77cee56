#include "io/pnm/read_pxm.h"

void PXMReadStream(TStream&, TQVBitmap&, TIOParams&, TProgressRec& Progress, bool) {
  Progress.Fail("reading portable map files is not supported yet");
}
