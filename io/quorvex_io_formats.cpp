// The per-format loaders of the I/O component: a file loader, a stream loader and a
// synchronous body for each format. Readers write into a staging bitmap that replaces the
// target's image only when the read succeeded, so a failed read shows nothing half-done.
#include <cstring>

#include "io/bmp/read_bmp.h"
#include "io/buffered_read_stream.h"
#include "io/gif/gif_compose.h"
#include "io/ico/read_ico.h"
#include "io/jpeg/read_jpeg.h"
#include "io/pcx/read_pcx.h"
#include "io/png/read_png.h"
#include "io/pnm/read_pxm.h"
#include "io/quorvex_io.h"
#include "io/tga/read_tga.h"
#include "io/tiff/read_tiff.h"
#include "io/wbmp/read_wbmp.h"
#include "raster/bitmap.h"
#include "raster/settings.h"

namespace {

// A 12-byte stream header: a four-character magic and a zero byte, three unused bytes,
// then the length of the image data that follows (32-bit little-endian).
struct TStreamHeader {
  bool read = false;
  std::string magic;  // the text of the first 5 bytes (up to the first zero byte)
  int64_t start = 0;
  uint32_t length = 0;
};

TStreamHeader ReadStreamHeader(TStream& stream) {
  TStreamHeader h;
  h.start = stream.Position();
  uint8_t raw[12] = {};
  if (stream.Read(raw, 12) != 12) return h;
  h.read = true;
  h.magic.assign(reinterpret_cast<const char*>(raw), strnlen(reinterpret_cast<const char*>(raw), 5));
  h.length = static_cast<uint32_t>(raw[8]) | static_cast<uint32_t>(raw[9]) << 8 |
             static_cast<uint32_t>(raw[10]) << 16 | static_cast<uint32_t>(raw[11]) << 24;
  return h;
}

}  // namespace

// The staged image becomes the target's; the target keeps its own change handler.
void QVReplaceImage(TQVBitmap& staging, TQVBitmap& target) {
  TNotifyEvent onChanged = target.OnChanged;
  staging.SwitchTo(&target);
  target.OnChanged = std::move(onChanged);
}

namespace {

int64_t BytesLeft(TStream& stream) {
  const int64_t left = stream.Size() - stream.Position();
  return left < 0 ? 0 : left;
}

}  // namespace

// ---------------------------------------------------------------------------
// The shared frame of every synchronous body.

bool TQuorvexIO::BeginSyncLoad(TProgressRec& progress) {
  fAborting.store(false);
  fLastError.clear();
  progress = MakeProgressRec();
  if (!MakeConsistentBitmap()) {
    DoFinishWork();
    return false;
  }
  fParams->ResetInfo();
  return true;
}

void TQuorvexIO::EndSyncLoad(TIOFileType fileType, TQVBitmap& staging,
                             std::unique_ptr<TQVMask>& alpha, bool adjustDpi) {
  CheckDPI();
  const bool loaded = !Aborting();
  // An image of width or height 0 loads successfully without touching the target.
  if (loaded && !staging.IsEmpty()) {
    if (alpha) staging.AlphaChannel()->CopyFromTQVMask(alpha.get());
    QVReplaceImage(staging, *QVBitmap());
  }
  alpha.reset();
  if (loaded && adjustDpi) AdjustDPI();
  fParams->FileName.clear();
  fParams->FileType = fileType;
  if (loaded) {
    Update();
    QVBitmap()->SetModified(false);
  }
  DoFinishWork();
}

// Runs a reader call; an exception still ends the load with DoFinishWork before it
// propagates.
#define QV_RUN_READER(call)  \
  try {                      \
    call;                    \
  } catch (...) {            \
    DoFinishWork();          \
    throw;                   \
  }

// ---------------------------------------------------------------------------
// BMP

bool TQuorvexIO::LoadFromFileBMP(const std::string& fileName) {
  if (MustRunAsync()) {
    StartWorker([this, fileName] { LoadFromFileBMP(fileName); });
    return true;
  }
  std::unique_ptr<TStream> stream = OpenFileForLoad(fileName);
  const bool result = SyncLoadFromStreamBMP(*stream);
  fParams->FileName = fileName;
  return result;
}

bool TQuorvexIO::LoadFromStreamBMP(TStream& stream) {
  if (MustRunAsync()) {
    StartWorker([this, &stream] { LoadFromStreamBMP(stream); });
    return true;
  }
  return SyncLoadFromStreamBMP(stream);
}

bool TQuorvexIO::SyncLoadFromStreamBMP(TStream& stream) {
  TProgressRec progress;
  if (!BeginSyncLoad(progress)) return !Aborting();
  TQVBitmap staging;
  std::unique_ptr<TQVMask> alpha;
  QV_RUN_READER(BMPReadStream(stream, staging, 0, *fParams, progress, false, false, alpha,
                              !fParams->BMP_HandleTransparency));
  EndSyncLoad(ioBMP, staging, alpha, true);
  return !Aborting();
}

// ---------------------------------------------------------------------------
// JPEG: files are read through a 65536-byte buffer; streams may carry a "JFIF" header.

bool TQuorvexIO::LoadFromFileJpeg(const std::string& fileName) {
  if (MustRunAsync()) {
    StartWorker([this, fileName] { LoadFromFileJpeg(fileName); });
    return true;
  }
  std::unique_ptr<TStream> file = OpenFileForLoad(fileName);
  bool result;
  {
    TQVBufferedReadStream buffered(*file, 65536, QVGlobalSettings().UseRelativeStreams);
    result = SyncLoadFromStreamJpeg(buffered);
  }
  fParams->FileName = fileName;
  return result;
}

bool TQuorvexIO::LoadFromStreamJpeg(TStream& stream) {
  if (MustRunAsync()) {
    StartWorker([this, &stream] { LoadFromStreamJpeg(stream); });
    return true;
  }
  const TStreamHeader header = ReadStreamHeader(stream);
  if (header.read && header.magic == "JFIF") {
    const bool result = SyncLoadFromStreamJpeg(stream);
    stream.SetPosition(header.start + 12 + header.length);
    return result;
  }
  stream.SetPosition(header.start);
  return SyncLoadFromStreamJpeg(stream);
}

bool TQuorvexIO::SyncLoadFromStreamJpeg(TStream& stream) {
  TProgressRec progress;
  if (!BeginSyncLoad(progress)) return !Aborting();
  TQVBitmap staging;
  std::unique_ptr<TQVMask> alpha;
  QV_RUN_READER(ReadJpegStream(stream, nullptr, staging, *fParams, progress, false, false, true,
                               false, true, true, -1, fParams->IsNativePixelFormat));
  EndSyncLoad(ioJPEG, staging, alpha, true);
  return !Aborting();
}

// ---------------------------------------------------------------------------
// PNG: the background colour goes in and comes back from the file's background chunk.

bool TQuorvexIO::LoadFromFilePNG(const std::string& fileName) {
  if (MustRunAsync()) {
    StartWorker([this, fileName] { LoadFromFilePNG(fileName); });
    return true;
  }
  std::unique_ptr<TStream> stream = OpenFileForLoad(fileName);
  const bool result = SyncLoadFromStreamPNG(*stream);
  fParams->FileName = fileName;
  return result;
}

bool TQuorvexIO::LoadFromStreamPNG(TStream& stream) {
  if (MustRunAsync()) {
    StartWorker([this, &stream] { LoadFromStreamPNG(stream); });
    return true;
  }
  return SyncLoadFromStreamPNG(stream);
}

bool TQuorvexIO::SyncLoadFromStreamPNG(TStream& stream) {
  TProgressRec progress;
  if (!BeginSyncLoad(progress)) return !Aborting();
  TQVBitmap staging;
  std::unique_ptr<TQVMask> alpha;
  fParams->PNG_Background = CreateRGB(Background & 0xFF, (Background >> 8) & 0xFF, (Background >> 16) & 0xFF);
  QV_RUN_READER(ReadPNGStream(stream, staging, *fParams, progress, false));
  const TRGB bg = fParams->PNG_Background;
  Background = static_cast<TColor>(bg.r | (bg.g << 8) | (bg.b << 16));
  EndSyncLoad(ioPNG, staging, alpha, true);
  return !Aborting();
}

// ---------------------------------------------------------------------------
// GIF: returns the frame count (-1 when aborted); the image is the frame composed on the
// logical screen, or with GIF_RAWLoad the frame alone, whose position then moves the
// view's current layer.

int32_t TQuorvexIO::LoadFromFileGIF(const std::string& fileName) {
  if (MustRunAsync()) {
    StartWorker([this, fileName] { LoadFromFileGIF(fileName); });
    return -1;
  }
  std::unique_ptr<TStream> stream = OpenFileForLoad(fileName);
  const int32_t result = SyncLoadFromStreamGIF(*stream);
  fParams->FileName = fileName;
  return result;
}

int32_t TQuorvexIO::LoadFromStreamGIF(TStream& stream) {
  if (MustRunAsync()) {
    StartWorker([this, &stream] { LoadFromStreamGIF(stream); });
    return -1;
  }
  return SyncLoadFromStreamGIF(stream);
}

int32_t TQuorvexIO::SyncLoadFromStreamGIF(TStream& stream) {
  TProgressRec progress;
  if (!BeginSyncLoad(progress)) return Aborting() ? -1 : 0;
  TQVBitmap staging;
  std::unique_ptr<TQVMask> alpha;
  if (!fGIFComposer) fGIFComposer = std::make_unique<TQVGIFComposer>();
  int32_t frames = 0;
  QV_RUN_READER(frames = fGIFComposer->Read(stream, *fParams, progress, staging));
  if (!Aborting()) {
    const TRGB bg = fParams->GIF_FlagTranspColor ? fParams->GIF_TranspColor : fParams->GIF_Background;
    Background = TRGB2TColor(bg);
    if (fParams->GIF_RAWLoad && !staging.IsEmpty() && fAttachedView != nullptr)
      fAttachedView->IOSetCurrentLayerPos(fParams->GIF_XPos, fParams->GIF_YPos);
  }
  EndSyncLoad(ioGIF, staging, alpha, true);
  return Aborting() ? -1 : frames;
}

// ---------------------------------------------------------------------------
// TIFF: returns the image count (-1 when aborted); honours "TIFF" stream headers.

int32_t TQuorvexIO::LoadFromFileTIFF(const std::string& fileName) {
  if (MustRunAsync()) {
    StartWorker([this, fileName] { LoadFromFileTIFF(fileName); });
    return -1;
  }
  std::unique_ptr<TStream> stream = OpenFileForLoad(fileName);
  const int32_t result = SyncLoadFromStreamTIFF(*stream);
  fParams->FileName = fileName;
  return result;
}

int32_t TQuorvexIO::LoadFromStreamTIFF(TStream& stream) {
  if (MustRunAsync()) {
    StartWorker([this, &stream] { LoadFromStreamTIFF(stream); });
    return -1;
  }
  if (!StreamHeaders) return SyncLoadFromStreamTIFF(stream);
  const TStreamHeader header = ReadStreamHeader(stream);
  if (!header.read || header.magic != "TIFF") {
    fAborting.store(true);
    fLastError = "the stream header is not a TIFF header";
    return -1;
  }
  const int32_t result = SyncLoadFromStreamTIFF(stream);
  stream.SetPosition(header.start + 12 + header.length);
  return result;
}

int32_t TQuorvexIO::SyncLoadFromStreamTIFF(TStream& stream) {
  TProgressRec progress;
  if (!BeginSyncLoad(progress)) return -1;
  TQVBitmap staging;
  std::unique_ptr<TQVMask> alpha;
  int32_t images = 0;
  {
    TQVBufferedReadStream buffered(stream, 8192, QVGlobalSettings().UseRelativeStreams);
    QV_RUN_READER(TIFFReadStream(staging, buffered, images, *fParams, progress, false, alpha,
                                 !StreamHeaders, false, false, false, nullptr));
  }
  EndSyncLoad(ioTIFF, staging, alpha, true);
  return Aborting() ? -1 : images;
}

// ---------------------------------------------------------------------------
// PCX: honours "PCX2" (or the older 4-byte "PCX") stream headers.

bool TQuorvexIO::LoadFromFilePCX(const std::string& fileName) {
  if (MustRunAsync()) {
    StartWorker([this, fileName] { LoadFromFilePCX(fileName); });
    return true;
  }
  std::unique_ptr<TStream> stream = OpenFileForLoad(fileName);
  const bool result = SyncLoadFromStreamPCX(*stream);
  fParams->FileName = fileName;
  return result;
}

bool TQuorvexIO::LoadFromStreamPCX(TStream& stream) {
  if (MustRunAsync()) {
    StartWorker([this, &stream] { LoadFromStreamPCX(stream); });
    return true;
  }
  return SyncLoadFromStreamPCX(stream);
}

bool TQuorvexIO::SyncLoadFromStreamPCX(TStream& stream) {
  TProgressRec progress;
  if (!BeginSyncLoad(progress)) return !Aborting();
  int64_t size = BytesLeft(stream);
  int64_t end = -1;
  if (StreamHeaders) {
    const TStreamHeader header = ReadStreamHeader(stream);
    if (!header.read || header.magic.compare(0, 3, "PCX") != 0) {
      fAborting.store(true);
      fLastError = "the stream header is not a PCX header";
      DoFinishWork();
      return false;
    }
    if (header.magic == "PCX2") {
      size = header.length;
      end = header.start + 12 + header.length;
    } else {
      // The older header is 4 bytes long and the data runs to the end of the stream.
      stream.SetPosition(header.start + 4);
      size = BytesLeft(stream);
    }
  }
  TQVBitmap staging;
  std::unique_ptr<TQVMask> alpha;
  const int32_t size32 = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
  QV_RUN_READER(ReadPcxStream(stream, staging, *fParams, size32, progress, false));
  if (end >= 0) stream.SetPosition(end);
  EndSyncLoad(ioPCX, staging, alpha, true);
  return !Aborting();
}

// ---------------------------------------------------------------------------
// TGA, portable maps, wireless bitmaps, icons and cursors: the plain pattern.

bool TQuorvexIO::LoadFromFileTGA(const std::string& fileName) {
  if (MustRunAsync()) {
    StartWorker([this, fileName] { LoadFromFileTGA(fileName); });
    return true;
  }
  std::unique_ptr<TStream> stream = OpenFileForLoad(fileName);
  const bool result = SyncLoadFromStreamTGA(*stream);
  fParams->FileName = fileName;
  return result;
}

bool TQuorvexIO::LoadFromStreamTGA(TStream& stream) {
  if (MustRunAsync()) {
    StartWorker([this, &stream] { LoadFromStreamTGA(stream); });
    return true;
  }
  return SyncLoadFromStreamTGA(stream);
}

bool TQuorvexIO::SyncLoadFromStreamTGA(TStream& stream) {
  TProgressRec progress;
  if (!BeginSyncLoad(progress)) return !Aborting();
  TQVBitmap staging;
  std::unique_ptr<TQVMask> alpha;
  QV_RUN_READER(ReadTGAStream(stream, staging, *fParams, progress, false, alpha, false));
  EndSyncLoad(ioTGA, staging, alpha, true);
  return !Aborting();
}

bool TQuorvexIO::LoadFromFilePXM(const std::string& fileName) {
  if (MustRunAsync()) {
    StartWorker([this, fileName] { LoadFromFilePXM(fileName); });
    return true;
  }
  std::unique_ptr<TStream> stream = OpenFileForLoad(fileName);
  const bool result = SyncLoadFromStreamPXM(*stream);
  fParams->FileName = fileName;
  return result;
}

bool TQuorvexIO::LoadFromStreamPXM(TStream& stream) {
  if (MustRunAsync()) {
    StartWorker([this, &stream] { LoadFromStreamPXM(stream); });
    return true;
  }
  return SyncLoadFromStreamPXM(stream);
}

bool TQuorvexIO::SyncLoadFromStreamPXM(TStream& stream) {
  TProgressRec progress;
  if (!BeginSyncLoad(progress)) return !Aborting();
  TQVBitmap staging;
  std::unique_ptr<TQVMask> alpha;
  QV_RUN_READER(PXMReadStream(stream, staging, *fParams, progress, false));
  EndSyncLoad(ioPXM, staging, alpha, true);
  return !Aborting();
}

bool TQuorvexIO::LoadFromFileWBMP(const std::string& fileName) {
  if (MustRunAsync()) {
    StartWorker([this, fileName] { LoadFromFileWBMP(fileName); });
    return true;
  }
  std::unique_ptr<TStream> stream = OpenFileForLoad(fileName);
  const bool result = SyncLoadFromStreamWBMP(*stream);
  fParams->FileName = fileName;
  return result;
}

bool TQuorvexIO::LoadFromStreamWBMP(TStream& stream) {
  if (MustRunAsync()) {
    StartWorker([this, &stream] { LoadFromStreamWBMP(stream); });
    return true;
  }
  return SyncLoadFromStreamWBMP(stream);
}

bool TQuorvexIO::SyncLoadFromStreamWBMP(TStream& stream) {
  TProgressRec progress;
  if (!BeginSyncLoad(progress)) return !Aborting();
  TQVBitmap staging;
  std::unique_ptr<TQVMask> alpha;
  QV_RUN_READER(WBMPReadStream(stream, staging, *fParams, progress, false));
  EndSyncLoad(ioWBMP, staging, alpha, false);
  return !Aborting();
}

bool TQuorvexIO::LoadFromFileICO(const std::string& fileName) {
  if (MustRunAsync()) {
    StartWorker([this, fileName] { LoadFromFileICO(fileName); });
    return true;
  }
  std::unique_ptr<TStream> stream = OpenFileForLoad(fileName);
  const bool result = SyncLoadFromStreamICO(*stream);
  fParams->FileName = fileName;
  return result;
}

bool TQuorvexIO::LoadFromStreamICO(TStream& stream) {
  if (MustRunAsync()) {
    StartWorker([this, &stream] { LoadFromStreamICO(stream); });
    return true;
  }
  return SyncLoadFromStreamICO(stream);
}

bool TQuorvexIO::SyncLoadFromStreamICO(TStream& stream) {
  TProgressRec progress;
  if (!BeginSyncLoad(progress)) return !Aborting();
  TQVBitmap staging;
  std::unique_ptr<TQVMask> alpha;
  QV_RUN_READER(ICOReadStream(stream, staging, *fParams, false, progress, alpha, false, false));
  EndSyncLoad(ioICO, staging, alpha, true);
  return !Aborting();
}

bool TQuorvexIO::LoadFromFileCUR(const std::string& fileName) {
  if (MustRunAsync()) {
    StartWorker([this, fileName] { LoadFromFileCUR(fileName); });
    return true;
  }
  std::unique_ptr<TStream> stream = OpenFileForLoad(fileName);
  const bool result = SyncLoadFromStreamCUR(*stream);
  fParams->FileName = fileName;
  return result;
}

bool TQuorvexIO::LoadFromStreamCUR(TStream& stream) {
  if (MustRunAsync()) {
    StartWorker([this, &stream] { LoadFromStreamCUR(stream); });
    return true;
  }
  return SyncLoadFromStreamCUR(stream);
}

bool TQuorvexIO::SyncLoadFromStreamCUR(TStream& stream) {
  TProgressRec progress;
  if (!BeginSyncLoad(progress)) return !Aborting();
  TQVBitmap staging;
  std::unique_ptr<TQVMask> alpha;
  QV_RUN_READER(CURReadStream(stream, staging, *fParams, false, progress, alpha, false));
  EndSyncLoad(ioCUR, staging, alpha, true);
  return !Aborting();
}
