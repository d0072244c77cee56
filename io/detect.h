// Format detection by content: a fixed order of tests over the first bytes of a stream,
// strong signatures first, weak plausibility tests later. The readers' tests come from their
// entries (io/reader_entry.h), each at its step; the tests of formats known here without a
// reader are declared below. Every test restores the stream position and never raises to
// its caller.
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

// The content tests of formats without a reader here, each from the stream's current
// position, restoring it.
bool IsHDPStream(TStream& stream);
bool IsDNGStream(TStream& stream);
bool IsRAWStream(TStream& stream);
bool QVDicomTryStream(TStream& stream);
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
// Asks a camera-raw decoder; this system has none, so it answers false.
bool QVRAWTryStream(TStream& stream);
