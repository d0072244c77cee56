// How the content tests of TIFF structures read: through a 1024-byte buffer whose offsets
// count from the stream's position, with the position put back afterwards.
#pragma once

#include <cstdint>

#include "io/buffered_read_stream.h"
#include "raster/settings.h"
#include "raster/stream.h"

// Runs test(buffered stream, base, size): base is where the structure starts, size the bytes
// from there as a signed 32-bit number (as the size limits compare it).
template <class Test>
bool QVWithDirectoryStream(TStream& stream, Test test) {
  const int64_t start = stream.Position();
  bool result = false;
  {
    TQVBufferedReadStream buffered(stream, 1024, QVGlobalSettings().UseRelativeStreams);
    const int64_t base = buffered.Position();
    const int64_t size = static_cast<int32_t>(static_cast<uint32_t>(buffered.Size() - base));
    result = test(buffered, base, size);
  }
  stream.SetPosition(start);
  return result;
}
