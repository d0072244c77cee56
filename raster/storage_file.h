// Row storage in a temporary file, for images larger than memory allows.
//
// The file is created exclusively in the temporary folder as "IMG-XXXXXXXX.tmp" and
// unlinked at once, so it vanishes when closed even if the process dies. Its whole size is
// reserved at creation: a file the disk cannot hold fails then, not halfway through.
// Rows are stored top-down; one working row at a time is held in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TQVFileBuffer {
 public:
  // Throws EQVException("Unable to create <name>") when the file cannot be created or sized.
  TQVFileBuffer(const std::string& folder, int64_t size, int64_t rowLen);
  ~TQVFileBuffer();
  TQVFileBuffer(const TQVFileBuffer&) = delete;
  TQVFileBuffer& operator=(const TQVFileBuffer&) = delete;

  const std::string& FileName() const { return fileName_; }
  int Handle() const { return fd_; }
  int64_t Size() const { return size_; }
  int64_t RowLen() const { return rowLen_; }

  // Makes `row` the working row and returns its buffer (valid until the next request).
  // The previous working row is written back first when it was requested for writing.
  // With `read` the buffer is filled from the file, otherwise it starts zeroed.
  uint8_t* MapRow(int64_t row, bool read, bool write);
  // Writes back the working row if it is pending; it stays the working row.
  void Flush();
  // Forgets the working row without writing it (the file was rewritten underneath).
  void Discard();

  bool ReadAt(int64_t offset, void* data, int64_t count) const;
  bool WriteAt(int64_t offset, const void* data, int64_t count);

 private:
  std::string fileName_;
  int fd_ = -1;
  int64_t size_ = 0;
  int64_t rowLen_ = 0;
  std::vector<uint8_t> row_;
  int64_t rowIndex_ = -1;
  bool rowDirty_ = false;
};

// Copies count bytes between two open files, offsets 0 of each.
bool QVCopyFileData(int sourceFd, int destFd, int64_t count);
