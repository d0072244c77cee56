// Decoding of an EXIF block (a TIFF structure: byte-order mark, IFD0 with the image's tags,
// the EXIF, GPS and interoperability directories, IFD1 with the thumbnail) into the EXIF
// group of the parameters, through the TIFF reader's EXIF mode: one directory reader for
// TIFF files and EXIF blocks. A damaged block fills what it can and never reads outside
// the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

class TIOParams;

// data: the block without the "Exif\0\0" prefix. Returns false when it is not a TIFF
// structure (the parameters are then unchanged).
bool QVReadExifBlock(const uint8_t* data, size_t size, TIOParams& params);
