#include "io/reduced_read.h"

#include "io/detect.h"
#include "io/jpeg/read_jpeg.h"
#include "io/progress.h"
#include "io/quorvex_io.h"
#include "io/reader_guard.h"
#include "io/registry.h"

namespace {

// The format LoadFromFile tries first: the extension's, else the content's.
TIOFileType FirstReaderOf(const std::string& fileName) {
  const TIOFileType byName = QVFilenameToFileFormat(fileName);
  return byName != ioUnknown ? byName : FindFileFormat(fileName, ffContentOnly);
}

}  // namespace

bool TQVReducedRead::Request(TIOParams& params, const std::string& fileName, int32_t wantedWidth,
                             int32_t wantedHeight) {
  if (wantedWidth <= 0 || wantedHeight <= 0 || params.JPEG_Scale != ioJPEG_FULLSIZE ||
      params.JPEG_GetExifThumbnail || FirstReaderOf(fileName) != ioJPEG)
    return false;
  // The header says how large the picture is, and so how far it may be reduced.
  TQuorvexIO probe;
  probe.Params().IsNativePixelFormat = params.IsNativePixelFormat;
  if (!probe.ParamsFromFile(fileName, ioJPEG)) return false;
  const int32_t scale =
      QVJpegAutoScale(probe.Params().Width, probe.Params().Height, wantedWidth, wantedHeight);
  if (scale <= 1) return false;
  scale_ = params.JPEG_Scale;
  params.JPEG_Scale = scale == 8 ? ioJPEG_EIGHTH : scale == 4 ? ioJPEG_QUARTER : ioJPEG_HALF;
  return true;
}

bool TQVReducedRead::WasReduced(const TIOParams& params) {
  return params.FileType == ioJPEG && params.JPEG_Scale_Used > 1;
}

bool TQVReducedRead::WholeReadParams(TIOParams& params, int32_t bitsPerPixel,
                                     bool dpiAdjusted) const {
  const bool reduced = WasReduced(params);
  params.JPEG_Scale = scale_;
  if (!reduced) return true;
  if (params.JPEG_EnableAdjustOrientation || dpiAdjusted) return false;
  params.JPEG_Scale_Used = 1;
  // The whole read leaves the size of its output: the picture's own.
  params.Width = params.OriginalWidth;
  params.Height = params.OriginalHeight;
  TQVStandaloneProgress quiet;
  return QVGuardImageSize(params.OriginalWidth, params.OriginalHeight, bitsPerPixel, -1, 0,
                          quiet.rec, "JPEG");
}
