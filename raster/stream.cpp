/*
 * Implements the streams: a generic size and chunked copy built on Read, Write and Seek, a memory
 * stream that grows as it is written, a read-only view over borrowed memory, and a file stream on
 * a POSIX descriptor whose reads and writes loop over partial transfers. The file stream's
 * constructor throws on failure with messages built here, and QVWriteOrRaise turns a short write
 * into an exception carrying the system's reason.
 */
#include "raster/stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "base/qvtypes.h"

int64_t TStream::Size() {
  // Works for any stream whose Seek returns positions: it remembers the position, seeks to the end
  // and goes back.
  const int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

bool TStream::SetSize(int64_t) { return false; }

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // A count of 0 copies the whole source from its start, whatever its position was.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // The buffer holds at most 1 MiB, and less for small copies: a count of 300 gives a 300-byte
  // buffer.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(count, 1 << 20)));
  int64_t copied = 0;
  while (copied < count) {
    const int64_t chunk = std::min<int64_t>(count - copied, static_cast<int64_t>(buffer.size()));
    const int64_t got = source.Read(buffer.data(), chunk);
    // A short read or a short write stops the copy; the caller compares the result with count.
    if (got <= 0) break;
    if (Write(buffer.data(), got) != got) break;
    copied += got;
  }
  return copied;
}

// ---------------------------------------------------------------------------
int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || pos_ >= Size()) return 0;
  const int64_t n = std::min(count, Size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Writing past the end, also after seeking beyond it, grows the data; any gap is zero-filled by
  // resize.
  if (pos_ + count > Size()) data_.resize(static_cast<size_t>(pos_ + count));
  std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : Size();
  // Positions before the start become 0; positions past the end stay, and Read there returns 0.
  pos_ = std::max<int64_t>(0, base + offset);
  return pos_;
}

bool TMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0) return false;
  try {
    data_.resize(static_cast<size_t>(newSize));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Shrinking below the position pulls the position back to the new end.
  if (pos_ > newSize) pos_ = newSize;
  return true;
}

// ---------------------------------------------------------------------------
int64_t TReadOnlyMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || pos_ >= size_) return 0;
  const int64_t n = std::min(count, size_ - pos_);
  std::memcpy(buffer, data_ + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TReadOnlyMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : size_;
  pos_ = std::max<int64_t>(0, base + offset);
  return pos_;
}

// ---------------------------------------------------------------------------
std::string QVExpandFileName(const std::string& fileName) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(fileName, ec);
  // When the path cannot be made absolute the name is returned unchanged.
  if (ec) return fileName;
  return p.lexically_normal().string();
}

namespace {

// The system's text for an error, without trailing blanks, line breaks and full stops.
std::string SystemErrorText(int errorNumber) {
  std::string text = std::strerror(errorNumber);
  while (!text.empty()) {
    const char c = text.back();
    // Strips from the end only; for example "Text.\n" becomes "Text".
    if (c == ' ' || c == '.' || c == '\r' || c == '\n' || c == '\t' || static_cast<unsigned char>(c) < 32)
      text.pop_back();
    else
      break;
  }
  return text;
}

}  // namespace

std::string QVFileOpenErrorMessage(const std::string& fileName, int errorNumber) {
  return "Cannot open file \"" + QVExpandFileName(fileName) + "\". " + SystemErrorText(errorNumber);
}

std::string QVFileCreateErrorMessage(const std::string& fileName, int errorNumber) {
  return "Cannot create file \"" + QVExpandFileName(fileName) + "\". " + SystemErrorText(errorNumber);
}

TFileStream::TFileStream(const std::string& fileName, Mode mode, bool shareDenyWrite)
    : fileName_(fileName) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case fmOpenRead: flags |= O_RDONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    case fmCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  // fail always throws, so each later step runs only when the checks before it passed.
  const auto fail = [&](int error) {
    if (mode == fmCreate) throw EFCreateError(QVFileCreateErrorMessage(fileName, error));
    throw EFOpenError(QVFileOpenErrorMessage(fileName, error));
  };
  // An empty name or a directory cannot be opened as a file.
  struct stat st{};
  if (fileName.empty()) fail(ENOENT);
  // open with O_RDONLY would succeed on a directory, so it is checked first to report EISDIR.
  if (::stat(fileName.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) fail(EISDIR);
  fd_ = ::open(fileName.c_str(), flags, 0644);
  if (fd_ < 0) fail(errno);
  // The lock is non-blocking and its result is not checked, so the constructor succeeds even when
  // the lock is refused.
  if (shareDenyWrite && mode == fmOpenRead) ::flock(fd_, LOCK_SH | LOCK_NB);
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t total = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (total < count) {
    // Each call asks for at most INT_MAX bytes; the loop resumes after EINTR and short transfers
    // and stops at the end of the file or an error, returning what it got.
    const size_t chunk = static_cast<size_t>(std::min<int64_t>(count - total, INT_MAX));
    const ssize_t n = ::read(fd_, p + total, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
  }
  return total;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int64_t total = 0;
  auto* p = static_cast<const uint8_t*>(buffer);
  while (total < count) {
    const size_t chunk = static_cast<size_t>(std::min<int64_t>(count - total, INT_MAX));
    const ssize_t n = ::write(fd_, p + total, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
  }
  return total;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(fd_, offset, whence);
  // When lseek refuses the move, the position stays and the current position is returned.
  return r < 0 ? ::lseek(fd_, 0, SEEK_CUR) : r;
}

int64_t TFileStream::Size() {
  struct stat st{};
  // A descriptor that fstat rejects reports size 0.
  if (::fstat(fd_, &st) != 0) return 0;
  return st.st_size;
}

bool TFileStream::SetSize(int64_t newSize) { return newSize >= 0 && ::ftruncate(fd_, newSize) == 0; }

void QVWriteOrRaise(TStream& stream, const void* data, int64_t count, const std::string& what) {
  if (count <= 0) return;
  // Cleared so that a short write that set no error (a memory stream) gets no reason appended,
  // while a refused file write keeps errno from write, such as ENOSPC.
  errno = 0;
  if (stream.WriteExact(data, count)) return;
  const int error = errno;
  throw EQVException("Cannot write " + what + (error != 0 ? " (" + std::string(std::strerror(error)) + ")" : ""));
}
