// File systems that say no, for tests of what a save does then: permissions that hold for
// root too, and a disk that is full after a few bytes.
#pragma once

#include <cstdint>
#include <string>

namespace qvtest {

// While it lives, this thread is refused what file permissions refuse, also when it runs as
// root: the capabilities that override permissions leave its effective set, and come back
// when the object goes. Threads started meanwhile inherit the refusal.
class TPermissionsEnforced {
 public:
  TPermissionsEnforced();
  ~TPermissionsEnforced();
  TPermissionsEnforced(const TPermissionsEnforced&) = delete;
  TPermissionsEnforced& operator=(const TPermissionsEnforced&) = delete;

 private:
  bool dropped_ = false;
  uint32_t saved_[2] = {0, 0};
};

// A file system of `bytes` (a size-limited tmpfs), mounted on a fresh folder when this process
// may mount one (root with the capability, as in CI); unmounted and removed with the object.
class TSmallDisk {
 public:
  explicit TSmallDisk(int64_t bytes);
  ~TSmallDisk();
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// While it lives, files this process writes cannot grow past `bytes` (writes beyond fail
// with "File too large"): a full disk where no small file system can be mounted.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(int64_t bytes);
  ~TFileSizeLimit();
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  uint64_t savedCurrent_ = 0;
  void (*savedHandler_)(int) = nullptr;
};

}  // namespace qvtest
