#include "io/pcx/read_pcx.h"

void ReadPcxStream(TStream&, TQVBitmap&, TIOParams&, int32_t, TProgressRec& Progress, bool) {
  Progress.Fail("reading PCX files is not supported yet");
}
