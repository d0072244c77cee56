// The JPEG reader: baseline and progressive JPEG/JFIF/EXIF files through libjpeg, in
// greyscale, YCbCr, RGB, CMYK and YCCK, with scaled decoding (1/2, 1/4, 1/8), the markers,
// EXIF, IPTC, XMP and the embedded ICC profile.
#pragma once

#include <cstdint>

#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

struct TQVReaderEntry;

// Reads the JPEG at InputStream's position (up to 149 bytes of other data may come first)
// into Bitmap and fills IOParams; returns the number of rows read. TableStream: a stream
// holding only tables (JPEG data inside TIFF), or nullptr. Preview: parameters only. Raw:
// YCbCr rows as stored and RGB rows unswapped. ReadMetaTags: decode IPTC, EXIF and XMP.
// invertCMYK: the file's CMYK samples are not inverted the Adobe way. freeICC: release the
// colour transform at the end. loadicc: read the embedded profile. MaxRows: rows to read,
// negative for all. NativeFormat: grey stays qv8g and CMYK qvCMYK. Failure sets
// xProgress's abort flag.
int32_t ReadJpegStream(TStream& InputStream, TStream* TableStream, TQVBitmap& Bitmap,
                       TIOParams& IOParams, TProgressRec& xProgress, bool Preview, bool Raw,
                       bool ReadMetaTags, bool invertCMYK, bool freeICC, bool loadicc,
                       int32_t MaxRows, bool NativeFormat);

// Where the rows of a JPEG decoded for another reader go (JPEG strips inside TIFF): the reader
// asks for the places of its next rows, decodes into them, and commits them.
class TQVJpegRowTarget {
 public:
  virtual ~TQVJpegRowTarget() = default;
  // The decoded size and the rows' pixel format (qv8g grey, qv24RGB colour, qvCMYK four
  // samples); false when the target cannot take them (the read then fails).
  virtual bool Start(int32_t width, int32_t height, TQVPixelFormat format) = 0;
  // Places for up to count rows from row y: rows[k] receives row y + k's. Returns how many
  // rows got places (at least 1).
  virtual int32_t Open(int32_t y, int32_t count, uint8_t** rows) = 0;
  // The opened rows are done; the first decoded of them hold pixels (the rest were not
  // reached).
  virtual void Commit(int32_t decoded) = 0;
};

// Reads the JPEG at InputStream's position into target instead of a bitmap: grey, blue,
// green, red (with Raw, colours as stored) or CMYK samples as stored, without metadata or
// colour profile. Returns the rows decoded; failure sets xProgress's abort flag.
int32_t ReadJpegRows(TStream& InputStream, TStream* TableStream, TQVJpegRowTarget& target,
                     TIOParams& IOParams, TProgressRec& xProgress, bool Raw);

// The stream position of the first FF D8 FF within 150 bytes (only at the start when search
// is false), -1 when none.
int64_t JpegTryStream(TStream& stream, bool allowSearch);

// What the rest of the system knows of this reader (io/jpeg/jpeg_entry.cpp).
const TQVReaderEntry& QVJPEGReaderEntry();

// The scale denominator (1, 2, 4 or 8) that ioJPEG_AUTOCALC picks for an image of
// width x height wanted at wantedWidth x wantedHeight: the largest whose scaled image still
// covers the wanted size.
int32_t QVJpegAutoScale(int32_t width, int32_t height, int32_t wantedWidth, int32_t wantedHeight);
