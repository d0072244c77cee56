/*
 * Loads images into whichever bitmap the component currently targets: an attached view's target,
 * an attached bitmap, or its own bitmap, which may wrap an attached platform bitmap. A load is
 * dispatched by file extension and then by content, either to a format's entry loader or to a
 * plug-in ReadFunction, which reads into a staging bitmap that replaces the target only on
 * success. Each load path sets fAborting first, and only LoadWithReadFunction clears it, just
 * before the reader runs, so an early return leaves the load marked failed. Worker threads are
 * listed in fThreads under fThreadsLock, and that list decides whether progress, finish and update
 * are posted to the view or called directly.
 */
#include "io/quorvex_io.h"

#include <algorithm>

#include "io/reader_entry.h"
#include "io/registry.h"
#include "io/wide_file_stream.h"
#include "raster/bitmap.h"
#include "raster/settings.h"

namespace {

// A function-local static, so the dialog function is empty until QVSetOpenDialogFunc sets it;
// ExecuteOpenDialog returns an empty name while it is empty.
TQVOpenDialogFunc& OpenDialogFunc() {
  static TQVOpenDialogFunc func;
  return func;
}

}  // namespace

void QVSetOpenDialogFunc(TQVOpenDialogFunc func) { OpenDialogFunc() = std::move(func); }

// ---------------------------------------------------------------------------
TQuorvexIO::TQuorvexIO(TObject* owner)
    : fOwner(owner), fOwnBitmap(std::make_unique<TQVBitmap>()) {
  fParams = std::make_unique<TIOParams>(this);
}

TQuorvexIO::~TQuorvexIO() {
  // Waits without setting the abort flag, so a running worker finishes its load before the object
  // is gone; only then is the view listener removed.
  WaitThreads(false);
  if (fAttachedView != nullptr) fAttachedView->IORemoveListener(this);
}

void TQuorvexIO::SetAttachedQuorvex(TQVIOAttachment* view) {
  // Attaching the same view again is a no-op, so the listener is never added twice.
  if (view == fAttachedView) return;
  if (fAttachedView != nullptr) fAttachedView->IORemoveListener(this);
  fAttachedView = view;
  if (view == nullptr) {
    // The own bitmap is recreated only when no bitmap is attached, so QVBitmap never comes back
    // null after a view is detached.
    if (!fOwnBitmap && fAttachedQVBitmap == nullptr) fOwnBitmap = std::make_unique<TQVBitmap>();
    return;
  }
  // Attaching a view drops every other target, since QVBitmap gives the view's target first.
  fOwnBitmap.reset();
  fAttachedQVBitmap = nullptr;
  fAttachedPlatformBitmap = nullptr;
  view->IOAddListener(this);
}

void TQuorvexIO::SetAttachedQVBitmap(TQVBitmap* bitmap) {
  if (bitmap == nullptr) {
    // Clearing it while a view or platform bitmap is attached changes nothing.
    if (fAttachedView != nullptr || fAttachedPlatformBitmap != nullptr) return;
    fAttachedQVBitmap = nullptr;
    if (!fOwnBitmap) fOwnBitmap = std::make_unique<TQVBitmap>();
    return;
  }
  if (fAttachedView != nullptr) fAttachedView->IORemoveListener(this);
  fAttachedView = nullptr;
  fAttachedPlatformBitmap = nullptr;
  fOwnBitmap.reset();
  fAttachedQVBitmap = bitmap;
}

// Always makes a fresh own bitmap; with a null platform bitmap it stays empty and unwrapped.
void TQuorvexIO::SetAttachedBitmap(TPlatformBitmap* bitmap) {
  if (fAttachedView != nullptr) fAttachedView->IORemoveListener(this);
  fAttachedView = nullptr;
  fAttachedQVBitmap = nullptr;
  fAttachedPlatformBitmap = bitmap;
  fOwnBitmap = std::make_unique<TQVBitmap>();
  if (bitmap != nullptr) fOwnBitmap->EncapsulateTBitmap(bitmap, false);
}

void TQuorvexIO::AttachmentDestroyed(TQVIOAttachment* view) {
  // Ignores views other than the attached one, so a stale notification cannot drop the current
  // attachment.
  if (view != fAttachedView) return;
  fAttachedView = nullptr;
  if (!fOwnBitmap && fAttachedQVBitmap == nullptr) fOwnBitmap = std::make_unique<TQVBitmap>();
}

TQVBitmap* TQuorvexIO::QVBitmap() {
  // The view comes first, then an attached bitmap, then the own bitmap.
  if (fAttachedView != nullptr) return fAttachedView->IOTargetBitmap();
  if (fAttachedQVBitmap != nullptr) return fAttachedQVBitmap;
  return fOwnBitmap.get();
}

bool TQuorvexIO::NativePixelFormat() const { return fParams->IsNativePixelFormat; }
void TQuorvexIO::SetNativePixelFormat(bool value) { fParams->IsNativePixelFormat = value; }

// ---------------------------------------------------------------------------
// Progress, finish work and update: direct on the caller's thread, posted from workers.

void TQuorvexIO::DoIntProgress(TObject* sender, int32_t percentage) {
  // Posts only from a worker thread when the view has a window to receive the message; otherwise
  // the handler runs directly, even on a worker.
  if (IsInsideAsyncThreads() && fAttachedView != nullptr && fAttachedView->IOHasParentWindow()) {
    fAttachedView->IOPostMessage(QV_MSG_IO_PROGRESS, percentage);
    return;
  }
  if (OnProgress) OnProgress(sender, percentage);
}

void TQuorvexIO::DoFinishWork() {
  // Reports 100 percent before the finish event, so listeners always see a completed bar.
  DoIntProgress(this, 100);
  if (IsInsideAsyncThreads() && fAttachedView != nullptr && fAttachedView->IOHasParentWindow()) {
    fAttachedView->IOPostMessage(QV_MSG_IO_FINISHWORK, 0);
    return;
  }
  if (OnFinishWork) OnFinishWork(this);
}

TProgressRec TQuorvexIO::MakeProgressRec() {
  TProgressRec progress;
  // The record points at the component's own flags and error text, so a reader's Fail and the
  // Cancelled flag reach this object.
  progress.fOnProgress = [this](TObject* sender, int32_t percentage) { DoIntProgress(sender, percentage); };
  progress.Sender = this;
  progress.Aborting = &fAborting;
  progress.ErrorText = &fLastError;
  progress.Cancelled = &fCancelled;
  return progress;
}

void TQuorvexIO::Update() {
  // Strips the alpha channel the own bitmap may carry while it wraps a platform bitmap.
  if (fAttachedPlatformBitmap != nullptr && fOwnBitmap) fOwnBitmap->RemoveAlphaChannel();
  if (fAttachedView == nullptr) return;
  if (IsInsideAsyncThreads())
    fAttachedView->IOPostMessage(QV_MSG_IO_UPDATE, 0);
  else
    fAttachedView->IOUpdate();
}

bool TQuorvexIO::MakeConsistentBitmap() {
  TQVBitmap* bitmap = QVBitmap();
  if (bitmap == nullptr) return false;
  // Wraps the platform bitmap again so the own bitmap sees its current state before a read.
  if (fAttachedPlatformBitmap != nullptr) fOwnBitmap->EncapsulateTBitmap(fAttachedPlatformBitmap, false);
  return true;
}

void TQuorvexIO::CheckDPI() {
  // A resolution below 2 counts as missing and is replaced by the global default.
  if (fParams->DpiX() < 2) fParams->SetDpiX(QVGlobalSettings().DefaultDPIX);
  if (fParams->DpiY() < 2) fParams->SetDpiY(QVGlobalSettings().DefaultDPIY);
}

void TQuorvexIO::AdjustDPI() {
  if (!AutoAdjustDPI) return;
  TQVBitmap* bitmap = QVBitmap();
  TIOParams& p = *fParams;
  if (bitmap == nullptr || bitmap->IsEmpty() || p.Width <= 0 || p.Height <= 0) return;
  // Works only for non-square pixels. Example: 200 x 100 at 300 x 150 dpi gives newHeight
  // Trunc(100 / 150 * 300) = 200 and DpiY 300, that is 200 x 200 at 300 dpi.
  if (p.DpiX() <= 0 || p.DpiY() <= 0 || p.DpiX() == p.DpiY()) return;
  int32_t newWidth = p.Width, newHeight = p.Height;
  if (p.Height < p.Width) {
    newHeight = static_cast<int32_t>(Trunc(static_cast<double>(p.Height) / p.DpiY() * p.DpiX()));
    p.SetDpiY(p.DpiX());
  } else {
    newWidth = static_cast<int32_t>(Trunc(static_cast<double>(p.Width) / p.DpiX() * p.DpiY()));
    p.SetDpiX(p.DpiY());
  }
  if (newWidth <= 0 || newHeight <= 0) return;
  if (FilteredAdjustDPI) {
    // The filtered resample needs 24-bit RGB, so the format is changed first.
    bitmap->SetPixelFormat(qv24RGB);
    bitmap->Resample(newWidth, newHeight, QVGlobalSettings().DefaultResampleFilter);
  } else {
    bitmap->Resample(newWidth, newHeight, rfNone);
  }
}

// ---------------------------------------------------------------------------
// Worker threads.

bool TQuorvexIO::IsInsideAsyncThreads() {
  std::lock_guard<std::mutex> lock(fThreadsLock);
  // True only on a thread that StartWorker registered and that has not yet removed itself.
  return std::find(fThreads.begin(), fThreads.end(), std::this_thread::get_id()) != fThreads.end();
}

int32_t TQuorvexIO::AsyncRunning() {
  std::lock_guard<std::mutex> lock(fThreadsLock);
  return static_cast<int32_t>(fThreads.size());
}

bool TQuorvexIO::MustRunAsync() {
  const bool borrowed = fAttachedView != nullptr || fAttachedQVBitmap != nullptr;
  // Runs async only when the target is borrowed and the caller is not already a worker, so the
  // worker's own repeated call runs synchronously.
  return fAsyncMode && borrowed && !IsInsideAsyncThreads();
}

void TQuorvexIO::StartWorker(std::function<void()> job) {
  // The lock is held until the new thread's id is listed. The thread first takes the same lock, so
  // the job never runs before IsInsideAsyncThreads can see it.
  std::unique_lock<std::mutex> lock(fThreadsLock);
  std::thread worker([this, job = std::move(job)] {
    {
      // Wait until the starter has registered this thread.
      std::lock_guard<std::mutex> registered(fThreadsLock);
    }
    try {
      job();
    } catch (...) {
      // An exception from the job only sets the abort flag; the thread still deregisters below.
      fAborting.store(true);
    }
    std::lock_guard<std::mutex> done(fThreadsLock);
    fThreads.erase(std::remove(fThreads.begin(), fThreads.end(), std::this_thread::get_id()),
                   fThreads.end());
    // The last worker to leave wakes WaitThreads.
    if (fThreads.empty()) fThreadsFinished.notify_all();
  });
  fThreads.push_back(worker.get_id());
  worker.detach();
}

void TQuorvexIO::WaitThreads(bool aborts) {
  std::unique_lock<std::mutex> lock(fThreadsLock);
  // Sets abort only when workers exist, then waits until every worker has deregistered.
  if (aborts && !fThreads.empty()) fAborting.store(true);
  fThreadsFinished.wait(lock, [this] { return fThreads.empty(); });
}

// ---------------------------------------------------------------------------
// Dispatch.

std::unique_ptr<TStream> TQuorvexIO::OpenFileForLoad(const std::string& fileName) {
  // Marks the load failed until LoadWithReadFunction clears the flag once the reader starts.
  fAborting.store(true);
  return std::make_unique<TQVWideFileStream>(fileName);
}

bool TQuorvexIO::LoadFromFile(const std::string& fileName, bool bCheckUnknown) {
  fAborting.store(true);
  fLastError.clear();
  const std::string ext = QVExtractFileExtW(fileName, true);
  // The ".avi" extension picks ioAVI directly; every other extension goes through the format
  // table.
  const TIOFileType guess = ext == ".avi" ? ioAVI : QVFilenameToFileFormat(fileName);
  bool result = false;
  TIOFileType found = ioUnknown;
  if (guess != ioUnknown) result = LoadFromFile(fileName, guess);
  if (!result && bCheckUnknown) {
    found = FindFileFormat(fileName, ffContentOnly);
    // Content is tried only when it names a different type, so the same type is not loaded twice.
    if (found != guess) {
      // The reason of the extension's failure no longer applies once content decides.
      if (found != ioUnknown) fLastError.clear();
      result = LoadFromFile(fileName, found);
    }
  }
  // The inner call reports finish work on every other path; here no inner call ran, so this call
  // reports it.
  if (guess == ioUnknown && (!bCheckUnknown || found == ioUnknown)) {
    if (fLastError.empty()) fLastError = "unrecognised image format";
    DoFinishWork();
  }
  return result;
}

bool TQuorvexIO::LoadFromFile(const std::string& fileName, TIOFileType fileType) {
  // No target bitmap: returns false without a finish event and leaves the abort flag as it was.
  if (QVBitmap() == nullptr) return false;
  if (fileName.empty()) {
    fAborting.store(true);
    DoFinishWork();
    return false;
  }
  if (QVGetURLTypeW(fileName) != 0) {
    // No internet loader in this system.
    fAborting.store(true);
    fLastError = "loading from an internet address is not supported";
    DoFinishWork();
    return false;
  }
  if (fileType == ioUnknown) {
    fileType = FindFileFormat(fileName, ffContentOnly);
    if (fileType == ioUnknown) {
      fAborting.store(true);
      if (fLastError.empty()) fLastError = "unrecognised image format";
      DoFinishWork();
      return false;
    }
  }
  const TQVFileFormatInfo* row = QVFileFormatGetInfo(fileType);
  if (row == nullptr) {
    // Video formats (ioAVI, ioMPEG, ioWMV) have no loader in this system.
    fAborting.store(true);
    if (fLastError.empty()) fLastError = "no reader for this file type";
    DoFinishWork();
    return false;
  }
  if (row->InternalFormat) {
    if (row->Entry != nullptr) {
      const TEntryLoad load = LoadFileWith(*row->Entry, fileName);
      // Success when the entry loader started, or when it ended without aborting.
      return load.Started || !Aborting();
    }
    if (row->ViewOwnFile && fAttachedView != nullptr) return fAttachedView->IOLoadOwnFile(fileName, fileType);
    // An internal format without a reader in this system.
    fAborting.store(true);
    fParams->ResetInfo();
    fParams->FileName.clear();
    fParams->FileType = ioUnknown;
    fLastError = "reading " + row->FullName + " files is not supported";
    DoFinishWork();
    return false;
  }
  // A plug-in format: its ReadFunction.
  fAborting.store(true);
  fParams->ResetInfo();
  fParams->FileName.clear();
  fParams->FileType = ioUnknown;
  if (!row->ReadFunction) {
    DoFinishWork();
    return false;
  }
  if (MustRunAsync()) {
    // Returns true at once; the worker repeats this call on its own thread, where the result is
    // known only from the flags and events.
    StartWorker([this, fileName, fileType] { LoadFromFile(fileName, fileType); });
    return true;
  }
  if (!MakeConsistentBitmap()) return false;
  std::unique_ptr<TStream> stream = OpenFileForLoad(fileName);
  return LoadWithReadFunction(*stream, fileType, true, fileName);
}

bool TQuorvexIO::LoadFromFileAuto(const std::string& fileName) {
  return LoadFromFile(fileName, FindFileFormat(fileName, ffFallbackToExtension));
}

bool TQuorvexIO::LoadFromFileFormat(const std::string& fileName, TIOFileType fileType) {
  fAborting.store(true);
  if (fileType == ioUnknown) return false;
  return LoadFromFile(fileName, fileType);
}

bool TQuorvexIO::LoadFromStream(TStream& stream, TIOFileType fileType) {
  fLastError.clear();
  if (fileType == ioUnknown) {
    // Format detection reads from the stream, so its position is put back before loading.
    const int64_t pos = stream.Position();
    fileType = FindStreamFormat(stream);
    stream.SetPosition(pos);
  }
  const TQVFileFormatInfo* row = QVFileFormatGetInfo(fileType);
  if (row == nullptr) {
    fAborting.store(true);
    fLastError = "unrecognised image format";
    return false;
  }
  if (row->InternalFormat) {
    // An internal format without a stream loader changes nothing.
    if (row->Entry == nullptr) return false;
    const TEntryLoad load = LoadStreamWith(*row->Entry, stream);
    return load.Started || !Aborting();
  }
  fAborting.store(true);
  fParams->ResetInfo();
  fParams->FileName.clear();
  fParams->FileType = ioUnknown;
  if (!row->ReadFunction) return false;
  if (MustRunAsync()) {
    // The worker repeats this call from its own thread, where MustRunAsync is false.
    StartWorker([this, &stream, fileType] { LoadFromStream(stream, fileType); });
    return true;
  }
  if (!MakeConsistentBitmap()) return false;
  return LoadWithReadFunction(stream, fileType, false, "");
}

bool TQuorvexIO::LoadWithReadFunction(TStream& stream, TIOFileType fileType, bool isFile,
                                      const std::string& fileName) {
  const TQVFileFormatInfo* row = QVFileFormatGetInfo(fileType);
  if (row == nullptr || !row->ReadFunction) return false;
  TProgressRec progress = MakeProgressRec();
  // Cleared only here, after every check, so any earlier return leaves the load marked failed.
  fAborting.store(false);
  if (isFile) fParams->FileName = fileName;
  fParams->FileType = fileType;
  // The reader fills a staging bitmap, so a failed or partial read leaves the target as it was.
  TQVBitmap staging;
  try {
    row->ReadFunction(stream, staging, *fParams, progress, false);
  } catch (...) {
    DoFinishWork();
    // Listeners still get the finish event before the exception goes on to the caller.
    throw;
  }
  if (!Aborting()) {
    // A reader that succeeds without pixels keeps the old image but still gets its resolution
    // adjusted and the view updated.
    if (!staging.IsEmpty()) QVReplaceImage(staging, *QVBitmap());
    AdjustDPI();
    Update();
    QVBitmap()->SetModified(false);
  }
  DoFinishWork();
  return !Aborting();
}

// ---------------------------------------------------------------------------
std::string TQuorvexIO::ExecuteOpenDialog(const std::string& InitialDir,
                                          const std::string& InitialFileName, bool AlwaysAnimate,
                                          int32_t FilterIndex, const std::string& ExtendedFilters,
                                          const std::string& Title, const std::string& Filter,
                                          TIOFileType DefaultFilter, TIOFileType LimitToFileType) {
  // With no dialog function set, the result is an empty file name.
  if (!OpenDialogFunc()) return "";
  TQVOpenDialogArgs args;
  args.InitialDir = InitialDir;
  args.InitialFileName = InitialFileName;
  args.AlwaysAnimate = AlwaysAnimate;
  args.FilterIndex = FilterIndex;
  args.ExtendedFilters = ExtendedFilters;
  args.Title = Title;
  args.Filter = Filter;
  args.DefaultFilter = DefaultFilter;
  args.LimitToFileType = LimitToFileType;
  return OpenDialogFunc()(*this, args);
}

std::string TQuorvexIO::ExecuteOpenDialog(const std::string& Title, TIOFileType DefaultFilter,
                                          bool AlwaysAnimate, TIOFileType LimitToFileType) {
  // Empty directory, file name, filter and extended filters, with filter index 0.
  return ExecuteOpenDialog("", "", AlwaysAnimate, 0, "", Title, "", DefaultFilter, LimitToFileType);
}
