// Allocation of row storage: where the rows of a bitmap go at each allocation.
//
// qvFile and qvMemory are re-decided by size against MinFileSize; memory comes as one block
// (rows bottom-up, 64-byte aligned, 128 spare bytes), else as fragments (rows top-down),
// else, with AutoLocateOnDisk, as a temporary file. qvTBitmap is only ever chosen
// explicitly. Sizes are 64-bit and every request is checked before anything is touched.
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

#include "platform/core/platform_bitmap.h"
#include "raster/bitmap.h"
#include "raster/settings.h"
#include "raster/storage.h"
#include "raster/storage_file.h"

namespace {

constexpr int64_t kHeapLimit = 1 << 20;            // qvmaAuto: smaller blocks from the heap
constexpr int64_t kSpareBytes = 128;
constexpr int64_t kMinFragmentSize = 10485760;     // 10 MiB

// Memory that the machine cannot have at all is refused up front rather than trusting
// an overcommitting allocator that would kill the process on first touch.
bool MachineCanHold(int64_t size) {
  const int64_t memory = QVTotalPhysicalMemory();
  return memory < 0 || size <= memory;
}

}  // namespace

bool TQVBitmap::Allocate(int32_t width, int32_t height, TQVPixelFormat format) {
  SyncPlatformBitmap();
  bool ok = true;
  const bool valid = width > 0 && height > 0 && format != qvnull &&
                     static_cast<int>(format) < QV_PIXEL_FORMAT_COUNT;
  if (!valid || fFullReallocate || width != fWidth || height != fHeight || format != fPixelFormat) {
    fAlphaChannel.reset();
    if (fEncapsulatedFromTBitmap) {
      // The adopted platform bitmap is reshaped in place, never freed.
      fFragments.clear();
      fFileBuffer.reset();
    } else {
      ReleaseStorage();
    }
    fPalette.clear();
    fWidth = width;
    fHeight = height;
    fPixelFormat = format;
    ok = valid && AllocateStorage();
    if (!ok) {
      fWidth = fHeight = 0;
      fRowLen = 0;
    }
  }
  fFullReallocate = false;
  Changed();
  return ok;
}

bool TQVBitmap::AllocateStorage() {
  if (fWidth <= 0 || fHeight <= 0 || fPixelFormat == qvnull) return false;
  if (fVclBitmap) fVclBitmap->DropCanvas();
  // The platform bitmap has no 16-bit grey; it keeps 8 bits instead.
  if (fLocation == qvTBitmap && fPixelFormat == qv16g) fPixelFormat = qv8g;
  if (fLocation == qvTBitmap) fBitAlignment = 32;
  fBitCount = QVPixelFormat2BitCount(fPixelFormat);
  fChannelCount = QVPixelFormat2ChannelCount(fPixelFormat);
  fRowLen = QVBitmapRowLen(fWidth, fBitCount, fBitAlignment);
  try {
    if (fPixelFormat == qv8p)
      fPalette.assign(256, TRGB{0, 0, 0});
    else
      fPalette.clear();
  } catch (const std::bad_alloc&) {
    return false;
  }
  fFull = false;
  if (GetIsVirtual()) return true;
  if (fRowLen <= 0 || fRowLen > std::numeric_limits<int64_t>::max() / fHeight - kSpareBytes)
    return false;
  const int64_t size = fRowLen * fHeight;

  if (fLocation == qvTBitmap) return AllocatePlatformBitmap(size);

  fLocation = size > fMinFileSize ? qvFile : qvMemory;
  bool fileTried = false;
  if (fLocation == qvFile) {
    fileTried = true;
    if (AllocateFile(size)) return true;
    fLocation = qvMemory;
  }
  if (AllocateOneBlock(size) || AllocateFragments(size)) return true;
  if (!fileTried && QVGlobalSettings().AutoLocateOnDisk && AllocateFile(size)) {
    fLocation = qvFile;
    return true;
  }
  return false;
}

bool TQVBitmap::AllocateOneBlock(int64_t size) {
  const int64_t total = size + kSpareBytes;
  const int64_t limit = QVOneBlockLimit();
  if ((limit >= 0 && total > limit) || !MachineCanHold(total)) return false;
  if (static_cast<uint64_t>(total) > std::numeric_limits<size_t>::max()) return false;
  void* block = nullptr;
  bool fromSystem = false;
  const bool heapFirst = fMemoryAllocator == qvmaVCL || (fMemoryAllocator == qvmaAuto && total < kHeapLimit);
  if (heapFirst) block = std::calloc(static_cast<size_t>(total), 1);
  if (!block && fMemoryAllocator != qvmaVCL) {
    block = QVSystemAlloc(static_cast<size_t>(total));
    fromSystem = block != nullptr;
  }
  if (!block) return false;
  fMemoryAllocated = block;
  fMemoryAllocatedSize = static_cast<size_t>(total);
  fMemoryFromSystem = fromSystem;
  // Rows start at the first 64-byte boundary inside the block.
  const uintptr_t address = reinterpret_cast<uintptr_t>(block);
  fMemory = reinterpret_cast<uint8_t*>((address + 63) & ~uintptr_t{63});
  return true;
}

bool TQVBitmap::AllocateFragments(int64_t size) {
  if (!QVGlobalSettings().AutoFragmentBitmap || !MachineCanHold(size)) return false;
  for (int64_t count = 4; count < fHeight; count *= 2) {
    const int64_t rowsPer = (fHeight + count - 1) / count;
    const int64_t fragmentSize = rowsPer * fRowLen;
    if (count > 4 && fragmentSize < kMinFragmentSize) break;
    if (static_cast<uint64_t>(fragmentSize) > std::numeric_limits<size_t>::max()) continue;
    std::vector<uint8_t*> blocks;
    bool failed = false;
    for (int64_t first = 0; first < fHeight; first += rowsPer) {
      const int64_t rows = std::min<int64_t>(rowsPer, fHeight - first);
      auto* block = static_cast<uint8_t*>(QVSystemAlloc(static_cast<size_t>(rows * fRowLen)));
      if (!block) {
        failed = true;
        break;
      }
      blocks.push_back(block);
    }
    if (!failed) {
      fFragments = std::move(blocks);
      fRowsPerFragment = static_cast<int32_t>(rowsPer);
      return true;
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
      const int64_t rows = std::min<int64_t>(rowsPer, fHeight - static_cast<int64_t>(i) * rowsPer);
      QVSystemFree(blocks[i], static_cast<size_t>(rows * fRowLen));
    }
  }
  return false;
}

bool TQVBitmap::AllocateFile(int64_t size) {
  try {
    fFileBuffer.reset(new TQVFileBuffer(QVTempFolder(), size, fRowLen));
    return true;
  } catch (const EQVException&) {
    // "Unable to create ..." ends here: the caller falls back or reports failure.
  } catch (const std::bad_alloc&) {
  }
  fFileBuffer.reset();
  return false;
}

void TQVBitmap::ReleaseStorage() {
  if (fMemoryAllocated && !fEncapsulatedFromMemory) {
    if (fMemoryFromSystem)
      QVSystemFree(fMemoryAllocated, fMemoryAllocatedSize);
    else
      std::free(fMemoryAllocated);
  }
  fMemoryAllocated = nullptr;
  fMemoryAllocatedSize = 0;
  fMemory = nullptr;
  fMemoryFromSystem = false;
  for (size_t i = 0; i < fFragments.size(); ++i) {
    const int64_t rows = std::min<int64_t>(fRowsPerFragment, fHeight - static_cast<int64_t>(i) * fRowsPerFragment);
    QVSystemFree(fFragments[i], static_cast<size_t>(rows * fRowLen));
  }
  fFragments.clear();
  fRowsPerFragment = 0;
  fFileBuffer.reset();
  if (fVclBitmap && fOwnsVclBitmap) delete fVclBitmap;
  fVclBitmap = nullptr;
  fOwnsVclBitmap = false;
  fVclRows.clear();
  fVclGeneration = 0;
}
