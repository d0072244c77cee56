// Facts and knobs of the row storage shared by the storage code: how much memory the
// machine has, where temporary files go, and raw memory blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/platform_bitmap.h"
#include "raster/bitmap.h"

// Total physical memory in bytes, or -1 when it cannot be read.
int64_t QVTotalPhysicalMemory();

// MinFileSize of a new bitmap: DefMinFileSize when set, else physical memory / 1.1, else 32 MiB.
int64_t QVDefaultMinFileSize();

// The folder of temporary files: DefTempPath when set, else the system's.
std::string QVTempFolder();

// Blocks of the system allocator (whole pages, zeroed). nullptr when refused.
void* QVSystemAlloc(size_t size);
void QVSystemFree(void* block, size_t size);
// Bytes the system allocator has handed out since the program started (the storage of
// bitmaps of 1 MiB and more, and fragments), so that tests can tell how often an operation
// allocates its result.
int64_t QVSystemAllocatedTotal();

// One-block allocations larger than this many bytes fail as if memory were short, so the
// fragment and file fallbacks can be exercised on any machine. -1 (default) means no limit.
void QVSetOneBlockLimit(int64_t bytes);
int64_t QVOneBlockLimit();

// Whether the platform-bitmap location holds the format exactly as it is (it refuses qv32f,
// qvCMYK, qv48RGB and qvCIELab and keeps qv16g as qv8g).
bool QVPlatformHoldsAsStored(TQVPixelFormat format);
// The platform bitmap's format that holds `format` (or takes it converted).
TPlatformPixelFormat QVPlatformFormatOf(TQVPixelFormat format);
