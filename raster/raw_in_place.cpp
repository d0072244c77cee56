// Loading a raw record that one call writes whole (a whole-buffer inflater), with its rows
// written straight into the bitmap's storage.
//
// The room handed to the writer is one fresh mapping laid out so that the record lands
// where it is kept:
//
//   [lead pages: the head at their end][rows, top first, from a page boundary][flag][alpha]
//
// The rows are then the bitmap's own storage (one top-down block, or a platform bitmap's
// bits), the lead and tail pages are unmapped, and only an alpha channel is copied out. Pages
// are physical memory only once written, so the room kept for an alpha channel costs nothing
// when there is none; an alpha channel is copied in chunks whose pages are unmapped as soon as
// they are copied, so the peak grows by a chunk rather than by the channel.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/core/platform_bitmap.h"
#include "raster/bitmap.h"
#include "raster/raw_head.h"
#include "raster/storage.h"
#include "raster/storage_prefault.h"

namespace {

// Alpha rows are copied out this much at a time before their pages go.
constexpr int64_t kAlphaChunk = int64_t{64} << 20;

size_t PageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

uint64_t RoundUp(uint64_t n, uint64_t to) { return (n + to - 1) / to * to; }

// Unmaps the whole pages of [begin, end).
void UnmapPages(uint8_t* begin, uint8_t* end) {
  const uintptr_t page = PageSize();
  const uintptr_t first = RoundUp(reinterpret_cast<uintptr_t>(begin), page);
  const uintptr_t last = reinterpret_cast<uintptr_t>(end) / page * page;
  if (last > first) munmap(reinterpret_cast<void*>(first), last - first);
}

// The fresh mapping and where the record lies in it.
struct TRoom {
  uint8_t* region = nullptr;
  size_t regionSize = 0;
  uint8_t* rows = nullptr;  // page aligned
  int64_t rowsBytes = 0;

  ~TRoom() {
    if (region != nullptr) munmap(region, regionSize);
  }
  // Gives up the rows block (its pages up to the next boundary); unmaps everything else.
  uint8_t* TakeRows() {
    UnmapPages(region, rows);
    UnmapPages(rows + RoundUp(static_cast<uint64_t>(rowsBytes), PageSize()), region + regionSize);
    region = nullptr;
    return rows;
  }
};

}  // namespace

TQVBitmap::TRawInPlace TQVBitmap::LoadRAWInPlace(const TQVRawHead& h, const TQVRecordWriter& write) {
  const TQVPixelFormat format = static_cast<TQVPixelFormat>(h.format);
  if (!h.HasPixels() || h.rowsBytes <= 0 || GetIsVirtual()) return TRawInPlace::Unsuitable;
  // The storage this bitmap would take: a platform bitmap holding the format as stored, or
  // memory (not a file) of the stored row length.
  const bool platform = fLocation == qvTBitmap;
  if (platform && (!QVPlatformHoldsAsStored(format) || h.bitAlignment != 32))
    return TRawInPlace::Unsuitable;
  if (!platform && h.rowsBytes > fMinFileSize) return TRawInPlace::Unsuitable;
  const int64_t alphaBytes = QVRawAlphaRowLen(h.width) * h.height;
  const int64_t limit = QVOneBlockLimit();
  const int64_t memory = QVTotalPhysicalMemory();
  if ((limit >= 0 && h.rowsBytes > limit) || (memory >= 0 && h.rowsBytes + alphaBytes > memory))
    return TRawInPlace::Unsuitable;

  // The record: head, rows, alpha flag, alpha rows, alpha's full flag.
  const uint64_t lead = RoundUp(static_cast<uint64_t>(h.headBytes), PageSize());
  const uint64_t recordMax = static_cast<uint64_t>(h.headBytes + h.rowsBytes + 1 + alphaBytes + 1);
  const uint64_t regionSize = RoundUp(lead + h.rowsBytes + 1 + alphaBytes + 1, PageSize());
  if (regionSize > std::numeric_limits<size_t>::max()) return TRawInPlace::Unsuitable;
  void* region = mmap(nullptr, static_cast<size_t>(regionSize), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) return TRawInPlace::Unsuitable;
#ifdef MADV_HUGEPAGE
  // Turned and scaled views read one pixel from each of many rows: huge pages spare them a
  // TLB miss a pixel (a hint; failure is harmless).
  madvise(region, static_cast<size_t>(regionSize), MADV_HUGEPAGE);
#endif
  TRoom room;
  room.region = static_cast<uint8_t*>(region);
  room.regionSize = static_cast<size_t>(regionSize);
  room.rows = room.region + lead;
  room.rowsBytes = h.rowsBytes;

  // Fresh pages of the rows are faulted in from the far end while the writer fills them.
  QVPrefaultStart(room.rows, static_cast<size_t>(h.rowsBytes));
  const int64_t written = write(room.rows - h.headBytes, static_cast<size_t>(recordMax));
  QVPrefaultStop(room.rows, static_cast<size_t>(h.rowsBytes));
  const int64_t withoutAlpha = h.headBytes + h.rowsBytes + 1;
  if (written < withoutAlpha) return TRawInPlace::Failed;
  const bool hasAlpha = room.rows[h.rowsBytes] != 0;
  if (written != (hasAlpha ? static_cast<int64_t>(recordMax) : withoutAlpha)) return TRawInPlace::Failed;

  TQVBitmap loaded;
  loaded.fMinFileSize = fMinFileSize;
  loaded.fMemoryAllocator = fMemoryAllocator;
  std::unique_ptr<TQVBitmap> alpha;
  if (hasAlpha) {
    // Kept in ordinary storage, as the streaming road keeps it.
    alpha = std::make_unique<TQVBitmap>();
    alpha->fIsAlpha = true;
    alpha->fLocation = platform ? qvFile : fLocation;
    alpha->fMinFileSize = fMinFileSize;
    if (!alpha->Allocate(h.width, h.height, qv8g)) return TRawInPlace::Failed;
    const int64_t storedRowLen = QVRawAlphaRowLen(h.width);
    const size_t copied = static_cast<size_t>(std::min(storedRowLen, alpha->RowLen()));
    uint8_t* const stored = room.rows + h.rowsBytes + 1;
    uint8_t* freedTo = stored;
    alpha->Access = {qvdWrite};
    for (int32_t y = 0; y < h.height; ++y) {
      const uint8_t* source = stored + int64_t{y} * storedRowLen;
      std::memcpy(alpha->Scanline(y), source, copied);
      if (source + storedRowLen - freedTo >= kAlphaChunk) {
        UnmapPages(freedTo, const_cast<uint8_t*>(source) + storedRowLen);
        freedTo = const_cast<uint8_t*>(source) + storedRowLen;
      }
    }
    alpha->FlushFileRow();
    alpha->Access = {qvdRead, qvdWrite};
    alpha->fFull = stored[alphaBytes] != 0;
    alpha->fModified = false;
  }

  // The rows become the loaded bitmap's storage.
  loaded.fWidth = h.width;
  loaded.fHeight = h.height;
  loaded.fPixelFormat = format;
  loaded.fBitCount = QVPixelFormat2BitCount(format);
  loaded.fChannelCount = QVPixelFormat2ChannelCount(format);
  loaded.fBitAlignment = h.bitAlignment;
  loaded.fRowLen = h.rowLen;
  if (format == qv8p) loaded.fPalette.assign(256, TRGB{0, 0, 0});
  const size_t mapped = static_cast<size_t>(RoundUp(static_cast<uint64_t>(h.rowsBytes), PageSize()));
  if (platform) {
    auto bitmap = std::make_unique<TPlatformBitmap>();
    bitmap->AdoptMappedBits(h.width, h.height, QVPlatformFormatOf(format), room.TakeRows(), mapped);
    loaded.fLocation = qvTBitmap;
    loaded.fVclBitmap = bitmap.release();
    loaded.fOwnsVclBitmap = true;
    loaded.BuildPlatformRowTable();
  } else {
    // One top-down fragment of system memory, freed as fragments are.
    loaded.fLocation = qvMemory;
    loaded.fFragments = {room.TakeRows()};
    loaded.fRowsPerFragment = h.height;
  }
  const int32_t entries = std::min(static_cast<int32_t>(h.palette.size()), loaded.GetPaletteLen());
  for (int32_t i = 0; i < entries; ++i) loaded.SetPalette(i, h.palette[static_cast<size_t>(i)]);
  loaded.fAlphaChannel = std::move(alpha);
  return TakeLoadedRaw(loaded, h, platform) ? TRawInPlace::Loaded : TRawInPlace::Failed;
}
