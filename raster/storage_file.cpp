/*
 * Keeps bitmap rows in an unlinked temporary file and serves them through a single in-memory
 * working row. The constructor creates the file under a random name with O_EXCL, unlinks it at
 * once, checks free space and reserves the whole size, throwing EQVException on any failure.
 * MapRow, Flush and Discard manage the working row: a row requested for writing is marked dirty
 * and goes back to the file only when another row replaces it or Flush is called, so a caller that
 * reads the file directly must Flush first. ReadAt, WriteAt and QVCopyFileData loop until every
 * byte has moved.
 */
#include "raster/storage_file.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "raster/bitmap.h"
#include "base/qvtypes.h"

namespace {

// Each call draws from the caller's generator, so the constructor's retries get fresh names. A
// slash is added only when the folder lacks one; an empty folder gives a bare relative name.
std::string RandomName(const std::string& folder, std::mt19937& random) {
  // A number below 2^31 - 1 as eight upper-case hexadecimal digits.
  std::uniform_int_distribution<uint32_t> draw(0, 0x7FFFFFFE);
  char name[32];
  std::snprintf(name, sizeof(name), "IMG-%08X.tmp", draw(random));
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name;
}

// The temporary file may take at most half of the free space of its disk, so a huge image
// never starves the system or the other programs that share the disk.
bool DiskCanHold(int fd, int64_t size) {
  struct statvfs info{};
  // When the file system cannot be queried the check passes and Reserve alone decides. Example:
  // 1,000,000 available blocks of 4096 bytes give 4,096,000,000 free bytes, so sizes up to
  // 2,048,000,000 pass.
  if (fstatvfs(fd, &info) != 0) return true;
  const long double freeBytes = static_cast<long double>(info.f_bavail) * info.f_frsize;
  return static_cast<long double>(size) <= freeBytes / 2;
}

bool Reserve(int fd, int64_t size) {
  // An empty file needs no reservation.
  if (size <= 0) return true;
  // posix_fallocate returns its error number instead of setting errno.
  const int error = posix_fallocate(fd, 0, size);
  if (error == 0) return true;
  // File systems that cannot reserve space still get their size (free space was checked).
  if (error == EOPNOTSUPP || error == EINVAL) return ftruncate(fd, size) == 0;
  return false;
}

}  // namespace

TQVFileBuffer::TQVFileBuffer(const std::string& folder, int64_t size, int64_t rowLen)
    : size_(size), rowLen_(rowLen) {
  std::random_device seed;
  std::mt19937 random(seed());
  // At most 64 names are tried; only a clash with an existing file leads to another try, and any
  // other open error stops at once.
  for (int attempt = 0; attempt < 64 && fd_ < 0; ++attempt) {
    fileName_ = RandomName(folder, random);
    fd_ = open(fileName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) throw EQVException("Unable to create " + fileName_);
  // After the unlink the descriptor is the only reference, so the file also disappears when the
  // constructor closes it and throws below.
  unlink(fileName_.c_str());
  if (size < 0 || rowLen <= 0 || !DiskCanHold(fd_, size) || !Reserve(fd_, size)) {
    close(fd_);
    fd_ = -1;
    throw EQVException("Unable to create " + fileName_);
  }
  // The working-row buffer is one row long; no row is working yet.
  row_.assign(static_cast<size_t>(rowLen), 0);
}

TQVFileBuffer::~TQVFileBuffer() {
  if (fd_ >= 0) close(fd_);
}

bool TQVFileBuffer::ReadAt(int64_t offset, void* data, int64_t count) const {
  auto* out = static_cast<uint8_t*>(data);
  while (count > 0) {
    // A short transfer continues from where it stopped, EINTR is retried, and end of file or any
    // other error fails the whole read.
    const ssize_t got = pread(fd_, out, static_cast<size_t>(count), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got, offset += got, count -= got;
  }
  return true;
}

bool TQVFileBuffer::WriteAt(int64_t offset, const void* data, int64_t count) {
  const auto* in = static_cast<const uint8_t*>(data);
  while (count > 0) {
    const ssize_t put = pwrite(fd_, in, static_cast<size_t>(count), offset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    in += put, offset += put, count -= put;
  }
  return true;
}

void TQVFileBuffer::Flush() {
  // Rows lie one after another from offset 0: with rowLen 3000, row 2 goes back to offset 6000.
  if (rowIndex_ >= 0 && rowDirty_) WriteAt(rowIndex_ * rowLen_, row_.data(), rowLen_);
  rowDirty_ = false;
}

void TQVFileBuffer::Discard() {
  // Afterwards any request, even for the former row, reads it anew from the file.
  rowIndex_ = -1;
  rowDirty_ = false;
}

uint8_t* TQVFileBuffer::MapRow(int64_t row, bool read, bool write) {
  // Asking again for the working row touches no file; a write request marks it dirty, and a
  // read-only request never clears an earlier mark.
  if (row == rowIndex_) {
    rowDirty_ = rowDirty_ || write;
    return row_.data();
  }
  Flush();
  rowIndex_ = row;
  rowDirty_ = write;
  // Without `read`, or when the read fails, the row is handed out zeroed rather than holding the
  // previous row's bytes.
  if (!read || !ReadAt(row * rowLen_, row_.data(), rowLen_)) std::memset(row_.data(), 0, row_.size());
  return row_.data();
}

bool QVCopyFileData(int sourceFd, int destFd, int64_t count) {
  // copy_file_range advances both offsets itself, so the fallback below resumes exactly where the
  // fast path stopped.
  loff_t in = 0, out = 0;
  while (count > 0) {
    const ssize_t n = copy_file_range(sourceFd, &in, destFd, &out, static_cast<size_t>(count), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    count -= n;
  }
  if (count == 0) return true;
  // Fall back to plain reads and writes from where the fast path stopped.
  std::vector<uint8_t> chunk(1 << 20);
  while (count > 0) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(count, chunk.size()));
    const ssize_t got = pread(sourceFd, chunk.data(), n, in);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = pwrite(destFd, chunk.data() + done, static_cast<size_t>(got - done), out + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
    in += got, out += got, count -= got;
  }
  return true;
}

// Deleting here, where TQVFileBuffer is a complete type, runs its destructor and closes the
// descriptor.
void TQVBitmap::TQVFileBufferDeleter::operator()(TQVFileBuffer* buffer) const { delete buffer; }
