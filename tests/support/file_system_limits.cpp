/*
 * Scoped guards that make file writes fail on Linux: one removes the permission-override
 * capabilities from the calling thread's effective set, one mounts a size-limited tmpfs on a fresh
 * temporary folder, one lowers the soft file-size limit with SIGXFSZ ignored. Each constructor
 * saves or creates what its destructor later restores or removes.
 */
#include "tests/support/file_system_limits.h"

#include <linux/capability.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>

namespace qvtest {

namespace {

// The capabilities that let root past permission bits.
constexpr uint32_t kOverrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

// Version 3 splits the capability bits over two 32-bit words, hence two structs; pid 0 in the
// header means the calling thread.
bool ThreadCapabilities(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capget, &header, data) == 0;
}

bool SetThreadCapabilities(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

TPermissionsEnforced::TPermissionsEnforced() {
  __user_cap_data_struct data[2]{};
  // When capget fails or no override is effective, nothing changes and dropped_ stays false, so
  // the destructor does nothing.
  if (!ThreadCapabilities(data) || (data[0].effective & kOverrides) == 0) return;
  saved_[0] = data[0].effective;
  saved_[1] = data[1].effective;
  // Only the first word is touched because all three capability numbers are below 32; the
  // permitted set is left as it was, which is what lets the destructor raise them again.
  data[0].effective &= ~kOverrides;
  if (!SetThreadCapabilities(data)) throw std::runtime_error("cannot give up the override capabilities");
  dropped_ = true;
}

TPermissionsEnforced::~TPermissionsEnforced() {
  if (!dropped_) return;
  __user_cap_data_struct data[2]{};
  if (!ThreadCapabilities(data)) return;
  data[0].effective = saved_[0];
  data[1].effective = saved_[1];
  SetThreadCapabilities(data);
}

TSmallDisk::TSmallDisk(int64_t bytes) {
  std::string pattern = (std::filesystem::temp_directory_path() / "qvdisk-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the real folder name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + pattern);
  path_ = pattern;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  // A failed mount is not an error: mounted_ stays false, the folder stays an ordinary one, and
  // callers check Mounted().
  mounted_ = ::mount("qvtest", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

TSmallDisk::~TSmallDisk() {
  // MNT_DETACH unmounts even while files inside are still open; remove_all with an error code
  // never throws from the destructor.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

TFileSizeLimit::TFileSizeLimit(int64_t bytes) {
  struct rlimit limit {};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  savedCurrent_ = limit.rlim_cur;
  // Past the limit a write fails instead of ending the process.
  savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered; the hard limit read above is written back unchanged.
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

TFileSizeLimit::~TFileSizeLimit() {
  struct rlimit limit {};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(savedCurrent_);
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, savedHandler_);
}

}  // namespace qvtest
