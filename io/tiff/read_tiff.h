// The TIFF reader: one image (page) of a classic TIFF or BigTIFF file in either byte order,
// strips or tiles, every compression of TIFF 6.0 (none, modified Huffman, Group 3 and 4 fax,
// LZW, PackBits, Deflate, JPEG and old-style JPEG), grey, palette, RGB, CMYK, YCbCr and
// CIE L*a*b* samples of 1 to 16 bits, with its metadata and the EXIF, GPS and
// interoperability groups.
#pragma once

#include <cstdint>
#include <memory>

#include "io/ifd/tiff_ifd_reader.h"
#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

struct TQVReaderEntry;

// Reads directory TIFF_ImageIndex (or sub-directory TIFF_SubIndex of it) into Bitmap and
// fills IOParams; numi receives the number of directories in the main chain. Preview: the
// parameters only. AlphaChannel receives the mask of an image with alpha (created when
// none is passed). TranslateBase: offsets count from the stream's position, else from 0.
// IgnoreAlpha: no mask. IsExifThumb: the image is an EXIF thumbnail (at most 400 pixels a
// side). IsEXIFData: the stream is an EXIF block; only the EXIF group and the thumbnail
// (EXIF_Bitmap) are read, by the EXIF decoder. Header: an already-read header or nullptr. Failure sets the
// progress record's abort flag.
void TIFFReadStream(TQVBitmap& Bitmap, TStream& Stream, int32_t& numi, TIOParams& IOParams,
                    TProgressRec& Progress, bool Preview, std::unique_ptr<TQVMask>& AlphaChannel,
                    bool TranslateBase, bool IgnoreAlpha, bool IsExifThumb, bool IsEXIFData,
                    const TTIFFHeader* Header);

// Whether the stream holds a TIFF header and a first directory with the image's width and
// length (from the stream's position, which is kept).
bool IsTIFFStream(TStream& stream);

// What the rest of the system knows of this reader (io/tiff/tiff_entry.cpp).
const TQVReaderEntry& QVTIFFReaderEntry();
