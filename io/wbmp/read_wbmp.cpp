#include "io/wbmp/read_wbmp.h"

void WBMPReadStream(TStream&, TQVBitmap&, TIOParams&, TProgressRec& Progress, bool) {
  Progress.Fail("reading wireless bitmap files is not supported yet");
}
