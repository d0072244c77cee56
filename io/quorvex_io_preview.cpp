// Reading only the parameters of an image (the readers' preview mode), for the open
// dialog's information lines. Nothing here raises to the caller.
#include "io/bmp/read_bmp.h"
#include "io/buffered_read_stream.h"
#include "io/gif/read_gif.h"
#include "io/ico/read_ico.h"
#include "io/jpeg/read_jpeg.h"
#include "io/pcx/read_pcx.h"
#include "io/png/read_png.h"
#include "io/pnm/read_pxm.h"
#include "io/quorvex_io.h"
#include "io/registry.h"
#include "io/tga/read_tga.h"
#include "io/tiff/read_tiff.h"
#include "io/wbmp/read_wbmp.h"
#include "io/wide_file_stream.h"
#include "raster/bitmap.h"

bool TQuorvexIO::PreviewStream(TStream& stream, TIOFileType fileType) {
  TProgressRec progress = MakeProgressRec();
  TQVBitmap scratch;
  std::unique_ptr<TQVMask> alpha;
  int32_t count = 0;
  TIOParams& p = *fParams;
  switch (fileType) {
    case ioBMP: BMPReadStream(stream, scratch, 0, p, progress, true, false, alpha, true); break;
    case ioJPEG:
      ReadJpegStream(stream, nullptr, scratch, p, progress, true, false, true, false, true, false, -1,
                     p.IsNativePixelFormat);
      break;
    case ioPNG: ReadPNGStream(stream, scratch, p, progress, true); break;
    case ioGIF: ReadGIFStream(stream, scratch, count, p, progress, true, alpha, false); break;
    case ioTIFF:
      TIFFReadStream(scratch, stream, count, p, progress, true, alpha, true, false, false, false, nullptr);
      break;
    case ioPCX: {
      const int64_t left = stream.Size() - stream.Position();
      ReadPcxStream(stream, scratch, p, left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left), progress,
                    true);
      break;
    }
    case ioTGA: ReadTGAStream(stream, scratch, p, progress, true, alpha, false); break;
    case ioPXM: PXMReadStream(stream, scratch, p, progress, true); break;
    case ioWBMP: WBMPReadStream(stream, scratch, p, progress, true); break;
    case ioICO: ICOReadStream(stream, scratch, p, true, progress, alpha, false, false); break;
    case ioCUR: CURReadStream(stream, scratch, p, true, progress, alpha, false); break;
    default: {
      const TQVFileFormatInfo* row = QVFileFormatGetInfo(fileType);
      if (row == nullptr || row->InternalFormat || !row->ReadFunction) return false;
      row->ReadFunction(stream, scratch, p, progress, true);
      break;
    }
  }
  return !Aborting();
}

bool TQuorvexIO::ParamsFromFile(const std::string& fileName, bool bUseExtension) {
  TIOFileType fileType = ioUnknown;
  if (bUseExtension) fileType = QVExtToFileFormat(QVExtractFileExtW(fileName, false));
  return ParamsFromFile(fileName, fileType);
}

bool TQuorvexIO::ParamsFromFile(const std::string& fileName, TIOFileType fileType) {
  if (fileType == ioUnknown) {
    try {
      fileType = FindFileFormat(fileName, ffFallbackToExtension);
    } catch (...) {
      fileType = ioUnknown;
    }
  }
  if (fileType == ioUnknown) {
    fParams->FileType = ioUnknown;
    DoFinishWork();
    return false;
  }
  fParams->FileType = fileType;
  fParams->ResetInfo();
  fLastError.clear();
  fAborting.store(true);
  bool result = true;
  try {
    TQVWideFileStream file(fileName);
    TQVBufferedReadStream buffered(file, 8192, false);
    fAborting.store(false);
    result = PreviewStream(buffered, fileType);
  } catch (const std::exception& e) {
    if (fLastError.empty()) fLastError = e.what();
    result = false;
  } catch (...) {
    result = false;
  }
  if (!result || Aborting()) {
    fParams->FileType = ioUnknown;
    result = false;
  }
  fParams->FileName = fileName;
  DoFinishWork();
  return result;
}

bool TQuorvexIO::ParamsFromStream(TStream& stream, TIOFileType fileType) {
  if (fileType == ioUnknown) {
    try {
      fileType = FindStreamFormat(stream);
    } catch (...) {
      fileType = ioUnknown;
    }
  }
  if (fileType == ioUnknown) {
    fParams->FileType = ioUnknown;
    DoFinishWork();
    return false;
  }
  fParams->FileType = fileType;
  fParams->ResetInfo();
  fLastError.clear();
  bool result = true;
  try {
    TQVBufferedReadStream buffered(stream, 8192, false);
    fAborting.store(false);
    result = PreviewStream(buffered, fileType);
  } catch (const std::exception& e) {
    if (fLastError.empty()) fLastError = e.what();
    result = false;
  } catch (...) {
    result = false;
  }
  if (!result || Aborting()) {
    fParams->FileType = ioUnknown;
    result = false;
  }
  DoFinishWork();
  return result;
}
