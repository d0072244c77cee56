// GIF's variable-width LZW: codes of m + 1 bits (m, the minimum code size, 2..9) read least
// significant bit first, growing by one bit each time the table reaches the width's limit,
// up to 12 bits. Code 2^m clears the table, 2^m + 1 ends the data. A full table (4096
// entries) must be followed by a clear code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/settings.h"

class TStream;

// How a run of codes ended.
enum class TGIFLZWEnd {
  Stopped,     // the end code, or a stop the format allows (no data left after it)
  DataUsedUp,  // the codes ran out
  Failed,      // a code past the table, or a stop with data left: the data is rejected
};

// Decodes the joined data sub-blocks `data` with minimum code size `minCodeSize` into `out`,
// the indices in coding order; output past `outSize` bytes is dropped (the codes are still
// checked). `produced` receives the bytes written. Every code at or above the next free
// code right after a clear (or at the start) reads as 0.
TGIFLZWEnd GIFLZWDecode(const uint8_t* data, size_t size, int minCodeSize, uint8_t* out,
                        size_t outSize, size_t* produced);
// The same decoding written plainly (prefix and suffix tables, an output stack); the fast
// path above is tested against it.
TGIFLZWEnd GIFLZWDecodeReference(const uint8_t* data, size_t size, int minCodeSize, uint8_t* out,
                                 size_t outSize, size_t* produced);

// The reader's decoder (installed as the global DefGIF_LZWDECOMPFUNC): reads the minimum
// code size and the data sub-blocks at the stream's position and writes width x height
// indices into buffer, rows top first; interlaced data fills rows 0, 8, 16, ... then 4, 12,
// ... then 2, 6, ... then 1, 3, 5, .... Pixels the data does not reach get index 0.
// A code size outside 2..9 or rejected data puts the stream back where it was.
void GIFLZWDecompress(TStream& stream, int32_t height, int32_t width, uint8_t* buffer,
                      bool interlaced);

// The decoder a parameters record asks for: its own, else the global default (none when
// neither is installed).
TGIFLZWDecompFunc QVGIFDecoderFor(TGIFLZWDecompFunc own);

// The row where the i-th row of interlaced data goes, for a frame of `height` rows.
int32_t GIFInterlacedRow(int32_t i, int32_t height);
