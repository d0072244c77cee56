/*
 * Gives each reader declared in io/pending_readers.h a body that decodes nothing and records a
 * failure through Progress naming the format. The GIF and TIFF readers first set numi to 0, so a
 * caller that reads the count finds no images.
 */
#include "io/pending_readers.h"

namespace {
// Builds the message "reading <format> files is not supported yet", where format is a display name
// such as "Targa" rather than an extension.
void NotYet(TProgressRec& progress, const char* format) {
  progress.Fail(std::string("reading ") + format + " files is not supported yet");
}
}  // namespace

void ReadGIFStream(TStream&, TQVBitmap&, int32_t& numi, TIOParams&, TProgressRec& Progress, bool,
                   std::unique_ptr<TQVMask>&, bool) {
  // Set before failing so that a caller reading numi after the abort sees zero, not a stale count.
  numi = 0;
  NotYet(Progress, "GIF");
}
void TIFFReadStream(TQVBitmap&, TStream&, int32_t& numi, TIOParams&, TProgressRec& Progress, bool,
                    std::unique_ptr<TQVMask>&, bool, bool, bool, bool, const void*) {
  numi = 0;
  NotYet(Progress, "TIFF");
}
void ReadPcxStream(TStream&, TQVBitmap&, TIOParams&, int32_t, TProgressRec& Progress, bool) {
  NotYet(Progress, "PCX");
}
void ReadTGAStream(TStream&, TQVBitmap&, TIOParams&, TProgressRec& Progress, bool,
                   std::unique_ptr<TQVMask>&, bool) {
  NotYet(Progress, "Targa");
}
void PXMReadStream(TStream&, TQVBitmap&, TIOParams&, TProgressRec& Progress, bool) {
  NotYet(Progress, "portable map");
}
void WBMPReadStream(TStream&, TQVBitmap&, TIOParams&, TProgressRec& Progress, bool) {
  NotYet(Progress, "wireless bitmap");
}
void ICOReadStream(TStream&, TQVBitmap&, TIOParams&, bool, TProgressRec& Progress,
                   std::unique_ptr<TQVMask>&, bool, bool) {
  NotYet(Progress, "icon");
}
void CURReadStream(TStream&, TQVBitmap&, TIOParams&, bool, TProgressRec& Progress,
                   std::unique_ptr<TQVMask>&, bool) {
  NotYet(Progress, "cursor");
}
