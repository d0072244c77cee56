// The Targa version 2 footer (its last 26 bytes: extension area offset, developer directory
// offset, the signature "TRUEVISION-XFILE.") and the extension area it points to.
#pragma once

#include <cstdint>

#include "io/io_params.h"
#include "raster/stream.h"

// Sets TGA_Author, TGA_Date, TGA_ImageName, TGA_Background, TGA_AspectRatio and TGA_Gamma
// from the extension area of the file that starts at start, or to their defaults (empty,
// today, empty, black, 1, 2.2) where it has none. The stream's position is left anywhere.
void TgaReadExtension(TStream& stream, int64_t start, TIOParams& params);

// A date and time as days since 1899-12-30 with the time as the fraction of a day; false
// for a date the calendar does not have (30 February).
bool TgaEncodeDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                       int32_t second, double& value);
