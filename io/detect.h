// Format detection by content: a fixed order of tests over the first bytes of a stream,
// strong signatures first, weak plausibility tests (TGA, PCX, icons) later. Every test
// restores the stream position and never raises to its caller.
#pragma once

#include <cstdint>
#include <string>

#include "io/file_types.h"

class TStream;

enum TQVFindFormatMethod { ffContentOnly, ffVerifyByExtension, ffFallbackToExtension };

// The file type found in the stream's bytes from its current position, 0 when none.
TIOFileType FindStreamFormat(TStream& stream);
// Opens the file, runs FindStreamFormat and reconciles the result with the extension.
TIOFileType FindFileFormat(const std::string& fileName, TQVFindFormatMethod method);

// The content tests, each from the stream's current position, restoring it.
bool IsHDPStream(TStream& stream);
bool IsTIFFStream(TStream& stream);
bool IsDNGStream(TStream& stream);
bool IsRAWStream(TStream& stream);
bool IsPNGStream(TStream& stream);
bool QVDicomTryStream(TStream& stream);
bool ICOTryStream(TStream& stream);
bool CURTryStream(TStream& stream);
bool TryTGA(TStream& stream);
bool TryPXM(TStream& stream);
bool J2KTryStreamJP2(TStream& stream);
bool J2KTryStreamJ2K(TStream& stream);
bool AVITryStream(TStream& stream);
bool QVDCXTryStream(TStream& stream);
bool QVWMFTryStream(TStream& stream);
bool QVEMFTryStream(TStream& stream);
bool QVTryPSD(TStream& stream);
bool QVTryQVV(TStream& stream);
bool QVTryLYR(TStream& stream);
bool QVTryALL(TStream& stream);
// The stream position of the first FF D8 FF within 150 bytes (only at the start when
// search is false), -1 when none.
int64_t JpegTryStream(TStream& stream, bool allowSearch);
// Asks a camera-raw decoder; this system has none, so it answers false.
bool QVRAWTryStream(TStream& stream);
