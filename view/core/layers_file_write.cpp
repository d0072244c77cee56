// Writing the layers as a layers file. A file on disk is written beside its name and renamed
// over it once complete, so that a failed save (a full disk) leaves the old file whole; a
// name that cannot take the file is refused before anything is written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "raster/stream.h"
#include "view/core/layer_stack.h"
#include "view/core/layers_file_format.h"

namespace {

// Links are followed, so that the file they name is replaced and the links are kept; also a
// link whose file is not there yet, which the save then creates. Empty for a loop of links.
std::string FileALinkNames(const std::string& fileName) {
  namespace fs = std::filesystem;
  fs::path path = fileName;
  std::error_code error;
  // As many links as the system follows itself.
  for (int hop = 0; hop < 40 && fs::is_symlink(path, error); ++hop) {
    const fs::path next = fs::read_symlink(path, error);
    if (error) break;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return fs::is_symlink(path, error) ? std::string() : path.lexically_normal().string();
}

// The temporary file a save writes, removed unless the save completes.
class TReplacingFile {
 public:
  explicit TReplacingFile(const std::string& fileName) : target_(FileALinkNames(fileName)) {
    if (target_.empty()) throw EFCreateError(QVFileCreateErrorMessage(fileName, ELOOP));
    struct stat existing {};
    const bool exists = ::stat(target_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
      throw EFCreateError(QVFileCreateErrorMessage(fileName, EISDIR));
    // A device is written as it is; only files are replaced. The block offsets are filled in
    // afterwards, so a pipe, which cannot go back, is refused before anything is written.
    if (exists && !S_ISREG(existing.st_mode)) {
      stream_ = std::make_unique<TFileStream>(target_, TFileStream::fmCreate);
      if (::lseek(stream_->Handle(), 0, SEEK_CUR) < 0)
        throw EFCreateError(QVFileCreateErrorMessage(fileName, errno));
      committed_ = true;
      return;
    }
    // Renaming would replace a file we may not write; it is refused as writing it would be.
    if (exists && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
      throw EFCreateError(QVFileCreateErrorMessage(fileName, errno));
    std::random_device seed;
    int fd = -1;
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
      char suffix[16];
      std::snprintf(suffix, sizeof(suffix), ".%08x~", static_cast<unsigned>(seed()));
      temp_ = target_ + suffix;
      fd = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0 && errno != EEXIST) break;
    }
    // A folder that cannot take the file gives the create error of the file itself.
    if (fd < 0) throw EFCreateError(QVFileCreateErrorMessage(fileName, errno));
    // A replaced file keeps its permissions.
    if (exists) (void)::fchmod(fd, existing.st_mode & 07777);
    ::close(fd);
    stream_ = std::make_unique<TFileStream>(temp_, TFileStream::fmOpenReadWrite);
  }
  ~TReplacingFile() {
    stream_.reset();
    if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
  }
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  TFileStream& Stream() { return *stream_; }

  // The data reaches the disk before the name moves to it.
  void Commit() {
    if (temp_.empty()) return;
    if (::fsync(stream_->Handle()) != 0) RaiseSystemError();
    stream_.reset();
    if (::rename(temp_.c_str(), target_.c_str()) != 0) RaiseSystemError();
    committed_ = true;
  }

 private:
  [[noreturn]] static void RaiseSystemError() {
    throw EQVException("Cannot write the layers file (" + std::string(std::strerror(errno)) + ")");
  }

  std::string target_, temp_;
  std::unique_ptr<TFileStream> stream_;
  bool committed_ = false;
};

// Turns the raw bytes written so far into whole percent of the total, raising each once.
class TLayersSaveProgress {
 public:
  TLayersSaveProgress(TProgressEvent onProgress, TObject* sender, int64_t total)
      : onProgress_(std::move(onProgress)), sender_(sender), total_(total) {}
  void Written(int64_t bytes) {
    if (!onProgress_) return;
    const int64_t done = done_ + bytes;
    Report(total_ > 0 ? static_cast<int32_t>(std::min<int64_t>(done, total_) * 100 / total_) : 100);
  }
  void LayerDone(int64_t bytes) { done_ += bytes; }
  void Report(int32_t percent) {
    if (!onProgress_ || percent <= last_) return;
    last_ = percent;
    onProgress_(sender_, percent);
  }

 private:
  // A copy: a handler may replace the stack's own while it runs.
  TProgressEvent onProgress_;
  TObject* sender_;
  int64_t total_, done_ = 0;
  int32_t last_ = -1;
};

}  // namespace

void TQVLayerStack::LayersSaveToFile(const std::string& FileName, int32_t CompressionFormat) {
  // Refused before the file is created, so that an existing file is not emptied for nothing.
  CheckLayersStorageCode(CompressionFormat);
  TReplacingFile file(FileName);
  try {
    LayersSaveToStream(&file.Stream(), CompressionFormat);
    file.Commit();
  } catch (const EQVException& e) {
    throw EQVException(std::string(e.what()) + "; \"" + QVExpandFileName(FileName) +
                       "\" is left as it was");
  }
}

void TQVLayerStack::CheckLayersStorageCode(int32_t code) {
  if (code == kLayersStoreZlib || code == kLayersStoreRaw) return;
  // Any other code stores each bitmap as an image file of that type, which needs an image
  // writer; this program reads images but writes none.
  throw EQVException("Layers files with bitmaps stored as image files (type " +
                     std::to_string(code == 1 ? 8 : code) + ") cannot be written: no image writer");
}

void TQVLayerStack::LayersSaveToStream(TStream* Stream, int32_t CompressionFormat) {
  if (Stream == nullptr) return;
  CheckLayersStorageCode(CompressionFormat);
  StoreWorkingBitmap();
  const int32_t count = LayersCount();
  TLayersSaveProgress progress(OnSaveProgress, dynamic_cast<TObject*>(this),
                               OnSaveProgress ? LayersRawSize() : 0);

  LayersWriteBytes(*Stream, kLayersFileMagic, sizeof(kLayersFileMagic));
  LayersWriteValue<int32_t>(*Stream, kLayersFileVersion);
  LayersWriteValue<int32_t>(*Stream, CompressionFormat);
  LayersWriteValue<int32_t>(*Stream, count);
  std::vector<int64_t> offsetFields(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    LayersWriteRecord(*Stream, *fLayers[i]);
    offsetFields[i] = Stream->Position();
    LayersWriteValue<uint64_t>(*Stream, 0);
  }
  // Each block is written from the layer's own bitmap; no layer is made current on the way,
  // so saving changes neither the current layer nor the selection.
  for (int32_t i = 0; i < count; ++i) {
    TQVBitmap* bitmap = fLayers[i]->Bitmap;
    TQVBitmap empty;
    const int64_t p = Stream->Position();
    Stream->SetPosition(offsetFields[i]);
    LayersWriteValue<uint64_t>(*Stream, static_cast<uint64_t>(p));
    Stream->Seek(0, TSeekOrigin::soEnd);
    TQVBitmap& block = bitmap ? *bitmap : empty;
    LayersWriteBlock(*Stream, block, CompressionFormat, i,
                     [&progress](int64_t written) { progress.Written(written); });
    progress.LayerDone(block.CalcRAWSize());
  }
  progress.Report(100);
}
