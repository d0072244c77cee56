// The icon and cursor readers: one image of a multi-image icon (`ioICO`) or cursor (`ioCUR`)
// file, in 1, 4, 8, 24 or 32 bits with its AND mask as transparency, or (icons) a PNG
// stream, with the directory's sizes and depths in the parameters.
#pragma once

#include <cstdint>
#include <memory>

#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

struct TQVReaderEntry;

// Reads image ICO_ImageIndex into Bitmap; AlphaChannel receives the transparency (none when
// fully opaque or IgnoreAlpha). An index outside the directory returns at once without
// failing. A native read of a depth without native format, and ValidateLargeIcons on a
// 256 x 256 image that is not valid, raise EQVException.
void ICOReadStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, bool Preview,
                   TProgressRec& Progress, std::unique_ptr<TQVMask>& AlphaChannel, bool IgnoreAlpha,
                   bool ValidateLargeIcons);
// Reads image CUR_ImageIndex, with the hot spot; a cursor always gets a mask unless
// IgnoreAlpha.
void CURReadStream(TStream& Stream, TQVBitmap& Bitmap, TIOParams& IOParams, bool Preview,
                   TProgressRec& Progress, std::unique_ptr<TQVMask>& AlphaChannel,
                   bool IgnoreAlpha);

// The number of images in the icon or cursor directory at the stream's position (0 when
// it is not one); the stream is left where it was.
int32_t IconFileImageCount(TStream& Stream);

// Whether the stream holds an icon (ICOTryStream) or cursor (CURTryStream) directory whose
// entries are plausible (position kept).
bool ICOTryStream(TStream& stream);
bool CURTryStream(TStream& stream);

// What the rest of the system knows of these readers (io/ico/ico_entry.cpp).
const TQVReaderEntry& QVIconReaderEntry();
const TQVReaderEntry& QVCursorReaderEntry();
