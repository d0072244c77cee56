// Loads through reader entries: the file and stream loaders, the synchronous body every
// format shares, and the per-format loaders as forwards to their entries. Readers write into
// a staging bitmap that replaces the target's image only when the read succeeded, so a
// failed read shows nothing half-done.
#include "io/format_table.h"
#include "io/quorvex_io.h"
#include "io/reader_entry.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

// The staged image becomes the target's; the target keeps its own change handler.
void QVReplaceImage(TQVBitmap& staging, TQVBitmap& target) {
  TNotifyEvent onChanged = target.OnChanged;
  staging.SwitchTo(&target);
  target.OnChanged = std::move(onChanged);
}

// ---------------------------------------------------------------------------
// The shared frame of every load.

TQuorvexIO::TEntryLoad TQuorvexIO::LoadFileWith(const TQVReaderEntry& entry, const std::string& fileName) {
  if (MustRunAsync()) {
    StartWorker([this, &entry, fileName] { LoadFileWith(entry, fileName); });
    return {true, 0};
  }
  std::unique_ptr<TStream> stream = OpenFileForLoad(fileName);
  const int32_t images = SyncLoadWith(entry, *stream, true);
  fParams->FileName = fileName;
  return {false, images};
}

TQuorvexIO::TEntryLoad TQuorvexIO::LoadStreamWith(const TQVReaderEntry& entry, TStream& stream) {
  if (MustRunAsync()) {
    StartWorker([this, &entry, &stream] { LoadStreamWith(entry, stream); });
    return {true, 0};
  }
  return {false, SyncLoadWith(entry, stream, false)};
}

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

int32_t TQuorvexIO::SyncLoadWith(const TQVReaderEntry& entry, TStream& stream, bool wholeFile) {
  TProgressRec progress;
  if (!BeginSyncLoad(progress)) return 0;
  const TIOFileType fileType = entry.Format.FileType;
  TQVBitmap staging;
  TQVReadJob job(stream, staging, *fParams, progress);
  job.Options = QVLoadOptions(StreamHeaders);
  job.WholeFile = wholeFile;
  job.State = &fReaderStates[fileType];
  job.Background = Background;
  try {
    entry.Read(job);
  } catch (...) {
    // The load still ends before the exception goes on.
    DoFinishWork();
    throw;
  }
  Background = job.Background;
  if (job.HasPosition && !Aborting() && fAttachedView != nullptr)
    fAttachedView->IOSetCurrentLayerPos(job.Position.X, job.Position.Y);
  EndSyncLoad(fileType, staging, job.Alpha, entry.AdjustsDPI);
  return Aborting() ? -1 : job.Images;
}

// ---------------------------------------------------------------------------
// The per-format loaders. GIF and TIFF return the number of images in the file (-1 when
// started on a worker or when the read aborted).

namespace {

const TQVReaderEntry& EntryOf(TIOFileType fileType) { return *QVReaderEntryOf(fileType); }

}  // namespace

#define QV_FORMAT_LOADERS(Name, type)                                                        \
  bool TQuorvexIO::LoadFromFile##Name(const std::string& fileName) {                         \
    return LoadFileWith(EntryOf(type), fileName).Started || !Aborting();                     \
  }                                                                                          \
  bool TQuorvexIO::LoadFromStream##Name(TStream& stream) {                                   \
    return LoadStreamWith(EntryOf(type), stream).Started || !Aborting();                     \
  }
#define QV_COUNTING_LOADERS(Name, type)                                                      \
  int32_t TQuorvexIO::LoadFromFile##Name(const std::string& fileName) {                      \
    const TEntryLoad load = LoadFileWith(EntryOf(type), fileName);                           \
    return load.Started || Aborting() ? -1 : load.Images;                                    \
  }                                                                                          \
  int32_t TQuorvexIO::LoadFromStream##Name(TStream& stream) {                                \
    const TEntryLoad load = LoadStreamWith(EntryOf(type), stream);                           \
    return load.Started || Aborting() ? -1 : load.Images;                                    \
  }

QV_FORMAT_LOADERS(BMP, ioBMP)
QV_FORMAT_LOADERS(Jpeg, ioJPEG)
QV_FORMAT_LOADERS(PNG, ioPNG)
QV_COUNTING_LOADERS(GIF, ioGIF)
QV_COUNTING_LOADERS(TIFF, ioTIFF)
QV_FORMAT_LOADERS(PCX, ioPCX)
QV_FORMAT_LOADERS(TGA, ioTGA)
QV_FORMAT_LOADERS(PXM, ioPXM)
QV_FORMAT_LOADERS(WBMP, ioWBMP)
QV_FORMAT_LOADERS(ICO, ioICO)
QV_FORMAT_LOADERS(CUR, ioCUR)
