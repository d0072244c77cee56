/*
 * Accepts the buffer only if it begins with a TIFF header, then runs the TIFF stream reader over
 * it with a throwaway bitmap, mask and progress record, so only the parameters keep what it reads.
 */
#include "io/exif_read.h"

#include <memory>

#include "io/io_params.h"
#include "io/progress.h"
#include "io/tiff/read_tiff.h"
#include "raster/stream.h"

bool QVReadExifBlock(const uint8_t* data, size_t size, TIOParams& params) {
  if (data == nullptr) return false;
  TReadOnlyMemoryStream block(data, static_cast<int64_t>(size));
  TTIFFHeader header;
  if (!TIFFReadHeader(block, 0, header)) return false;
  TQVBitmap unused;
  TQVStandaloneProgress progress;
  std::unique_ptr<TQVMask> alpha;
  int32_t directories = 0;
  // Rewinds to offset zero so that the stream reader sees the whole block, header included.
  block.SetPosition(0);
  TIFFReadStream(unused, block, directories, params, progress.rec, false, alpha, true, true, false,
                 true, &header);
  return true;
}
