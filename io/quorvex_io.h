// TQuorvexIO: the component that reads image files into a bitmap. It is attached to a view
// (through TQVIOAttachment: loads go into the view's current bitmap) or to a bare
// TQVBitmap, owns the parameters record, and dispatches a load by extension through the
// format registry and, when that fails, by content. Loads may run on worker threads
// (AsyncMode), which then reach the view only through posted messages.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "io/detect.h"
#include "io/file_types.h"
#include "io/io_attachment.h"
#include "io/io_params.h"
#include "io/progress.h"
#include "base/qvtypes.h"

class TStream;
class TQVBitmap;
class TQVMask;
class TPlatformBitmap;
class TQuorvexIO;
class TQVReaderState;
struct TQVReaderEntry;

// Arguments of the open dialog (see TQuorvexIO::ExecuteOpenDialog).
struct TQVOpenDialogArgs {
  std::string InitialDir, InitialFileName;
  bool AlwaysAnimate = false;
  int32_t FilterIndex = 0;
  std::string ExtendedFilters, Title, Filter;
  TIOFileType DefaultFilter = -1, LimitToFileType = -1;
};
// The open dialog lives in the dialog library (dialog/), which installs itself here;
// it returns the chosen full name or "" and sets the parameters' ImageIndex.
using TQVOpenDialogFunc = std::function<std::string(TQuorvexIO& io, const TQVOpenDialogArgs& args)>;
void QVSetOpenDialogFunc(TQVOpenDialogFunc func);

// Moves a successfully read image from the loader's staging bitmap into the target.
void QVReplaceImage(TQVBitmap& staging, TQVBitmap& target);

class TQuorvexIO : public TObject {
  friend class TQVDetachedLoad;

 public:
  explicit TQuorvexIO(TObject* owner = nullptr);
  ~TQuorvexIO() override;
  TQuorvexIO(const TQuorvexIO&) = delete;
  TQuorvexIO& operator=(const TQuorvexIO&) = delete;

  TObject* Owner() const { return fOwner; }

  // --- attachments
  TQVIOAttachment* AttachedQuorvex() const { return fAttachedView; }
  void SetAttachedQuorvex(TQVIOAttachment* view);
  TQVBitmap* AttachedQVBitmap() const { return fAttachedQVBitmap; }
  void SetAttachedQVBitmap(TQVBitmap* bitmap);
  TPlatformBitmap* AttachedBitmap() const { return fAttachedPlatformBitmap; }
  void SetAttachedBitmap(TPlatformBitmap* bitmap);
  // The bitmap loads write into (the view's current bitmap when attached to a view).
  TQVBitmap* QVBitmap();

  // --- parameters, state and options
  TIOParams& Params() { return *fParams; }
  bool Aborting() const { return fAborting.load(); }
  void SetAborting(bool value) { fAborting.store(value); }
  // Stops every read of this component from now on; callable from any thread. What a read
  // stopped this way leaves behind means nothing.
  void Cancel() { fCancelled.store(true); }
  bool AsyncMode() const { return fAsyncMode; }
  void SetAsyncMode(bool value) { fAsyncMode = value; }
  bool StreamHeaders = false;
  bool NativePixelFormat() const;
  void SetNativePixelFormat(bool value);
  bool AutoAdjustDPI = false;
  bool FilteredAdjustDPI = false;
  TColor Background = 0;
  // Why the last load failed, when a reader said so (empty otherwise).
  const std::string& LastError() const { return fLastError; }

  // --- events
  TProgressEvent OnProgress;
  TNotifyEvent OnFinishWork;

  // --- loading (every loader returns whether it loaded). The per-format loaders are
  // forwards to the format's reader entry (io/format_table.h).
  // Extension first, then (bCheckUnknown) content. The window's "Open Image" road.
  virtual bool LoadFromFile(const std::string& fileName, bool bCheckUnknown);
  // As the given format; 0 detects by content.
  virtual bool LoadFromFile(const std::string& fileName, TIOFileType fileType);
  bool LoadFromFileAuto(const std::string& fileName);
  bool LoadFromFileFormat(const std::string& fileName, TIOFileType fileType);
  // From the stream's current position; 0 detects by content.
  virtual bool LoadFromStream(TStream& stream, TIOFileType fileType);
  bool LoadFromStreamFormat(TStream& stream, TIOFileType fileType) { return LoadFromStream(stream, fileType); }

  bool LoadFromFileBMP(const std::string& fileName);
  bool LoadFromStreamBMP(TStream& stream);
  bool LoadFromFileJpeg(const std::string& fileName);
  bool LoadFromStreamJpeg(TStream& stream);
  bool LoadFromFilePNG(const std::string& fileName);
  bool LoadFromStreamPNG(TStream& stream);
  // GIF and TIFF return the number of images in the file (-1 when started asynchronously
  // or, for TIFF, when the read aborted).
  int32_t LoadFromFileGIF(const std::string& fileName);
  int32_t LoadFromStreamGIF(TStream& stream);
  int32_t LoadFromFileTIFF(const std::string& fileName);
  int32_t LoadFromStreamTIFF(TStream& stream);
  bool LoadFromFilePCX(const std::string& fileName);
  bool LoadFromStreamPCX(TStream& stream);
  bool LoadFromFileTGA(const std::string& fileName);
  bool LoadFromStreamTGA(TStream& stream);
  bool LoadFromFilePXM(const std::string& fileName);
  bool LoadFromStreamPXM(TStream& stream);
  bool LoadFromFileWBMP(const std::string& fileName);
  bool LoadFromStreamWBMP(TStream& stream);
  bool LoadFromFileICO(const std::string& fileName);
  bool LoadFromStreamICO(TStream& stream);
  bool LoadFromFileCUR(const std::string& fileName);
  bool LoadFromStreamCUR(TStream& stream);

  // Reads only the parameters (the readers' preview mode); never raises.
  bool ParamsFromFile(const std::string& fileName, TIOFileType fileType);
  bool ParamsFromFile(const std::string& fileName, bool bUseExtension);
  bool ParamsFromStream(TStream& stream, TIOFileType fileType);

  // Pushes the new image to the attachment.
  void Update();

  // --- worker threads
  void WaitThreads(bool aborts);
  int32_t AsyncRunning();
  int32_t ThreadsCount() { return AsyncRunning(); }
  bool IsInsideAsyncThreads();

  // --- the open dialog: the chosen full name or "" (sets Params().ImageIndex to the frame
  // picked in the preview). The window passes "", "", false, 0, "", "", "", -1, -1.
  std::string ExecuteOpenDialog(const std::string& InitialDir, const std::string& InitialFileName,
                                bool AlwaysAnimate, int32_t FilterIndex,
                                const std::string& ExtendedFilters, const std::string& Title,
                                const std::string& Filter, TIOFileType DefaultFilter,
                                TIOFileType LimitToFileType);
  std::string ExecuteOpenDialog(const std::string& Title, TIOFileType DefaultFilter,
                                bool AlwaysAnimate, TIOFileType LimitToFileType);

  // Called by the attached view when it is destroyed.
  void AttachmentDestroyed(TQVIOAttachment* view);

 protected:
  // The internal progress handler readers call; forwards to OnProgress (posted from workers).
  virtual void DoIntProgress(TObject* sender, int32_t percentage);
  // Progress 100, then OnFinishWork (posted from workers).
  void DoFinishWork();
  TProgressRec MakeProgressRec();
  bool MakeConsistentBitmap();
  void CheckDPI();
  void AdjustDPI();

  // True when this load must go to a worker thread.
  bool MustRunAsync();
  // Starts a worker that runs job; the job runs the ordinary synchronous path.
  void StartWorker(std::function<void()> job);

  // Opens a file for a load (Aborting stays set when the open raises).
  std::unique_ptr<TStream> OpenFileForLoad(const std::string& fileName);

  // What a load through a reader entry came to: started on a worker thread (the caller
  // returns at once), or the number of images the reader found.
  struct TEntryLoad {
    bool Started = false;
    int32_t Images = 0;
  };
  // A load of a file or a stream through a reader entry, on a worker when it must be.
  TEntryLoad LoadFileWith(const TQVReaderEntry& entry, const std::string& fileName);
  TEntryLoad LoadStreamWith(const TQVReaderEntry& entry, TStream& stream);
  // The synchronous body: the reader into a staging bitmap, which replaces the target's
  // image when the read succeeded. wholeFile: the stream is a file opened for this load.
  int32_t SyncLoadWith(const TQVReaderEntry& entry, TStream& stream, bool wholeFile);
  // A registry row's ReadFunction (plug-in formats).
  bool LoadWithReadFunction(TStream& stream, TIOFileType fileType, bool isFile,
                            const std::string& fileName);
  // Starts a synchronous body: abort flag cleared, progress context built, bitmap checked,
  // metadata reset. False when there is no bitmap to read into.
  bool BeginSyncLoad(TProgressRec& progress);
  // Ends it: resolution rules; when the reader succeeded, the reader's alpha mask becomes
  // the alpha channel and the staged image replaces the target's (a failed read leaves
  // the target untouched); FileType, Update, DoFinishWork.
  void EndSyncLoad(TIOFileType fileType, TQVBitmap& staging, std::unique_ptr<TQVMask>& alpha,
                   bool adjustDpi);
  // Runs a format's reader in preview mode on stream.
  bool PreviewStream(TStream& stream, TIOFileType fileType);

 private:
  TObject* fOwner = nullptr;
  TQVIOAttachment* fAttachedView = nullptr;
  TQVBitmap* fAttachedQVBitmap = nullptr;
  TPlatformBitmap* fAttachedPlatformBitmap = nullptr;
  std::unique_ptr<TQVBitmap> fOwnBitmap;  // own empty bitmap, or the platform bitmap's wrapper
  std::unique_ptr<TIOParams> fParams;
  std::atomic<bool> fAborting{false};
  std::atomic<bool> fCancelled{false};
  bool fAsyncMode = false;
  std::string fLastError;
  // What reader entries keep from one load to the next (a GIF's last canvas), by file type.
  std::map<TIOFileType, std::unique_ptr<TQVReaderState>> fReaderStates;

  // Worker threads: ids under the lock; the condition signals an empty list.
  std::mutex fThreadsLock;
  std::condition_variable fThreadsFinished;
  std::vector<std::thread::id> fThreads;
};
