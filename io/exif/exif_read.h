// The EXIF decoder: the EXIF, GPS and interoperability groups of the parameters from the
// directories of a TIFF structure, on the shared directory reader alone (no image reader).
// TIFF files hand it their own directories; JPEG files hand it their APP1 "Exif" block,
// whose second directory may hold a thumbnail. A damaged block fills what it can and never
// reads outside its data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "io/ifd/tiff_ifd_reader.h"

class TIOParams;
class TQVBitmap;
class TStream;

// The directories the EXIF group comes from: the image's, and the EXIF, GPS and
// interoperability directories it points at.
struct TQVExifDirectories {
  TQVTIFFIFDReader Image, Exif, GPS, Interop;
};

// Reads the sub-directories that dirs.Image points at. isBlock: an EXIF block, whose EXIF
// tags stand in the image directory when it has no EXIF directory. Returns whether it has one.
bool QVReadExifDirectories(TQVExifDirectories& dirs, bool isBlock);
// Fills the EXIF group of params from the directories (numeric fields without a tag -1
// unless the group says otherwise).
void QVReadExifFields(TQVExifDirectories& dirs, TIOParams& params);

// The thumbnail in an EXIF block's second directory.
struct TQVExifThumbnail {
  // A JPEG-compressed thumbnail: its JPEG stream (the JPEG reader decodes it).
  std::vector<uint8_t> Jpeg;
  // An uncompressed one of 8-bit RGB or grey samples, decoded into blue, green, red.
  std::shared_ptr<TQVBitmap> Bitmap;
};

// The largest side of an image an EXIF block may hold as its thumbnail.
inline constexpr int32_t kExifThumbnailMaxSide = 400;

// Reads the EXIF block at the stream's position (a TIFF structure whose offsets count from
// there) into the EXIF group of params, with EXIF_HasEXIFData set; thumbnail, when given,
// receives the block's thumbnail. Returns the number of directories in the block's main
// chain, -1 when it is not a TIFF structure (params are then unchanged).
int32_t QVReadExif(TStream& block, TIOParams& params, TQVExifThumbnail* thumbnail);
// The same for a block in memory without its "Exif\0\0" prefix; false when it is not a TIFF
// structure.
bool QVReadExifBlock(const uint8_t* data, size_t size, TIOParams& params, TQVExifThumbnail* thumbnail);
