// Format detection on arbitrary bytes: the whole order from two starting positions, each
// content test on its own (every one must restore the position), and the parameters-only
// read that the open dialog's preview runs on whatever detection answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "io/detect.h"
#include "io/ico/read_ico.h"
#include "io/jpeg/read_jpeg.h"
#include "io/png/read_png.h"
#include "io/pnm/read_pxm.h"
#include "io/tga/read_tga.h"
#include "io/tiff/read_tiff.h"
#include "io/quorvex_io.h"
#include "io/reader_guard.h"
#include "raster/stream.h"

namespace {
void CheckKept(TStream& stream, int64_t position) {
  if (stream.Position() != position) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QVReaderLimits().MaxDimension = 1 << 14;
  QVReaderLimits().MaxBitmapBytes = int64_t{64} << 20;
  QVReaderLimits().ShortDataSlack = int64_t{1} << 20;
  QVReaderLimits().VerifyChecksums = false;
  TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
  const int64_t starts[] = {0, size > 3 ? static_cast<int64_t>(data[0] % 4) : 0};
  for (int64_t start : starts) {
    stream.SetPosition(start);
    FindStreamFormat(stream);
    CheckKept(stream, start);
    for (bool (*test)(TStream&) :
         {IsHDPStream,      IsTIFFStream,    IsDNGStream,  IsRAWStream,    IsPNGStream,
          QVDicomTryStream, ICOTryStream,    CURTryStream, TryTGA,         TryPXM,
          J2KTryStreamJP2,  J2KTryStreamJ2K, AVITryStream, QVDCXTryStream, QVWMFTryStream,
          QVEMFTryStream,   QVTryPSD,        QVTryQVV,     QVTryLYR,       QVTryALL}) {
      test(stream);
      CheckKept(stream, start);
    }
    const int64_t jpeg = JpegTryStream(stream, true);
    CheckKept(stream, start);
    if (jpeg >= 0 && (jpeg < start || jpeg > start + 149)) std::abort();
  }
  stream.SetPosition(0);
  TQuorvexIO io;
  io.ParamsFromStream(stream, ioUnknown);
  return 0;
}
