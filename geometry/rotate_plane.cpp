/*
 * Allocates an owned plane as one block of rows, each padded to a multiple of 16 bytes, followed
 * by a zeroed tail. On Linux, large blocks are aligned to huge pages, and a table of row pointers
 * is built over the block.
 */
#include "geometry/rotate_plane.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

bool TQVPlaneBuffer::Allocate(int32_t width, int32_t height, int32_t bitsPerPixel) {
  Free();
  if (width <= 0 || height <= 0 || bitsPerPixel <= 0) return false;
  // Rounds each row up to a multiple of 16 bytes: 5 RGB pixels need 15 bytes and are stored 16
  // bytes apart.
  const int64_t stride = (QVPlaneRowBytes(width, bitsPerPixel) + 15) & ~int64_t{15};
  // Rejects sizes for which the block, its tail and the huge-page rounding would overflow int64.
  if (stride > (INT64_MAX - kTailBytes - kHugePage) / height) return false;
  const int64_t bytes = stride * height + kTailBytes;
  // Left uninitialised: every kernel writes each byte of its rows.
#ifdef __linux__
  if (bytes >= 8 * kHugePage) {
    // aligned_alloc takes a size that is a multiple of the alignment, so 17 MiB becomes 18 MiB.
    const int64_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    fData.reset(static_cast<uint8_t*>(std::aligned_alloc(kHugePage, static_cast<size_t>(rounded))));
    if (fData) madvise(fData.get(), static_cast<size_t>(rounded), MADV_HUGEPAGE);
  }
#endif
  if (!fData) fData.reset(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes))));
  if (!fData) return false;
  // Only the tail is zeroed, so reads past the last row see defined bytes.
  std::memset(fData.get() + bytes - kTailBytes, 0, kTailBytes);
  try {
    fRows.resize(static_cast<size_t>(height));
  } catch (const std::bad_alloc&) {
    Free();
    return false;
  }
  for (int32_t y = 0; y < height; ++y) fRows[y] = fData.get() + stride * y;
  fWidth = width;
  fHeight = height;
  fBitsPerPixel = bitsPerPixel;
  fStride = stride;
  return true;
}
