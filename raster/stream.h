// Byte streams: one small interface over files and memory, so readers, the raw bitmap
// form and the layers file can be fed from either (tests and fuzzers use memory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;

  // Reads up to count bytes; returns how many were read (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes count bytes; returns how many were written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position; returns the new position from the beginning.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();
  // Grows or shrinks the stream; returns false when it cannot.
  virtual bool SetSize(int64_t newSize);

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }

  // Reads exactly count bytes or returns false (the position is then unspecified).
  bool ReadExact(void* buffer, int64_t count) { return Read(buffer, count) == count; }
  bool WriteExact(const void* buffer, int64_t count) { return Write(buffer, count) == count; }

  // Little-endian helpers; each returns false at the end of the data.
  template <class T>
  bool ReadValue(T& value) { return ReadExact(&value, sizeof(T)); }
  template <class T>
  bool WriteValue(const T& value) { return WriteExact(&value, sizeof(T)); }

  // Copies count bytes (all remaining when count is 0) from source; returns bytes copied.
  int64_t CopyFrom(TStream& source, int64_t count);

  // The whole stream's bytes (position 0 at the address) when it holds them in memory, so
  // that readers can take them where they are instead of copying; nullptr otherwise.
  virtual const uint8_t* BytesInMemory() { return nullptr; }
};

// A stream over a growable block of memory it owns.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  bool SetSize(int64_t newSize) override;

  const uint8_t* Memory() const { return data_.data(); }
  uint8_t* Memory() { return data_.data(); }
  const uint8_t* BytesInMemory() override { return data_.data(); }
  std::vector<uint8_t>& Data() { return data_; }
  void Clear() { data_.clear(); pos_ = 0; }

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

// A read-only stream over memory it does not own (a buffer, a mapped file, fuzzer input).
class TReadOnlyMemoryStream : public TStream {
 public:
  TReadOnlyMemoryStream(const void* data, int64_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size < 0 ? 0 : size) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return size_; }
  const uint8_t* BytesInMemory() override { return data_; }

 private:
  const uint8_t* data_;
  int64_t size_;
  int64_t pos_ = 0;
};

// A plain file stream on a POSIX descriptor. Open failures throw EFOpenError with the
// message 'Cannot open file "<expanded name>". <system text>'; fmCreate failures throw
// EFCreateError, 'Cannot create file ...'.
class TFileStream : public TStream {
 public:
  enum Mode { fmOpenRead, fmOpenReadWrite, fmCreate };
  // shareDenyWrite: hold a shared lock so that no writer holds the file meanwhile.
  TFileStream(const std::string& fileName, Mode mode, bool shareDenyWrite = false);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  bool SetSize(int64_t newSize) override;

  const std::string& FileName() const { return fileName_; }
  int Handle() const { return fd_; }

 private:
  std::string fileName_;
  int fd_ = -1;
};

// The message of a file-open failure: 'Cannot open file "<full path>". <system text>',
// the system text with trailing blanks, line breaks and full stops removed.
std::string QVFileOpenErrorMessage(const std::string& fileName, int errorNumber);

// The same for a file that cannot be created: 'Cannot create file "<full path>". <system text>'.
std::string QVFileCreateErrorMessage(const std::string& fileName, int errorNumber);

// The file name expanded against the current directory.
std::string QVExpandFileName(const std::string& fileName);

// Writes exactly count bytes or raises EQVException "Cannot write <what>", with the system's
// reason when the stream is a file that refused them ("No space left on device").
void QVWriteOrRaise(TStream& stream, const void* data, int64_t count, const std::string& what);
