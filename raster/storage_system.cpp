/*
 * Maps image blocks straight from the kernel as private anonymous memory, adds each mapped size to
 * a running counter, hints huge pages for large blocks and queues each block with the prefault
 * helper. Freeing takes the block off the helper before unmapping it. Defaults for the file
 * threshold and temporary folder come from the settings.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "raster/settings.h"
#include "raster/storage.h"
#include "raster/storage_prefault.h"

namespace {
std::atomic<int64_t> gOneBlockLimit{-1};
std::atomic<int64_t> gSystemAllocated{0};
constexpr size_t kHugePageHintSize = size_t{4} << 20;
}

int64_t QVTotalPhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  // sysconf gives -1 when it cannot tell; -1 here means the memory size is unknown.
  if (pages <= 0 || pageSize <= 0) return -1;
  return int64_t{pages} * pageSize;
}

int64_t QVDefaultMinFileSize() {
  const int64_t configured = QVGlobalSettings().DefMinFileSize;
  if (configured != -1) return configured;
  const int64_t memory = QVTotalPhysicalMemory();
  // Only when the setting is -1: total memory divided by 1.1, so 16 GiB gives about 14.5 GiB;
  // unknown memory gives 32 MiB.
  if (memory > 0) return static_cast<int64_t>(memory / 1.1);
  return 33554432;
}

std::string QVTempFolder() {
  const std::string& configured = QVGlobalSettings().DefTempPath;
  if (!configured.empty()) return configured;
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  return error ? std::string("/tmp") : folder.string();
}

void* QVSystemAlloc(size_t size) {
  if (size == 0) return nullptr;
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  gSystemAllocated += static_cast<int64_t>(size);
#ifdef MADV_HUGEPAGE
  // Rotated and scaled views read one pixel from each of many rows; with 4 KiB pages every
  // such pixel is a TLB miss. Large blocks ask for huge pages (a hint; failure is harmless).
  if (size >= kHugePageHintSize) madvise(block, size, MADV_HUGEPAGE);
#endif
  QVPrefaultStart(block, size);
  return block;
}

void QVSystemFree(void* block, size_t size) {
  if (!block) return;
  // The helper must have let go of the block before it is unmapped.
  QVPrefaultStop(block, size);
  munmap(block, size);
}

void QVSetOneBlockLimit(int64_t bytes) { gOneBlockLimit = bytes; }

int64_t QVOneBlockLimit() { return gOneBlockLimit; }

int64_t QVSystemAllocatedTotal() { return gSystemAllocated; }
