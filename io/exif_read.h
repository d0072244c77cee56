// Decoding of an EXIF block (a TIFF structure: byte-order mark, IFD0 with the image's
// tags, the EXIF sub-directory and its interoperability directory) into the EXIF group of
// the parameters. Every offset is checked against the block; a damaged block fills what it
// can and never reads outside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

class TIOParams;

// data: the block without the "Exif\0\0" prefix. Returns false when it is not a TIFF
// structure (the parameters are then unchanged).
bool QVReadExifBlock(const uint8_t* data, size_t size, TIOParams& params);
