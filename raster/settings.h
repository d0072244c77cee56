// Process-wide settings, one object created on first use. Operations read what they need
// once at their entry and pass values down.
#pragma once

#include <cstdint>
#include <string>

#include "base/qvtypes.h"

class TStream;

// A GIF LZW decoder: reads the minimum code size and the data sub-blocks at the stream's
// position and writes width x height palette indices, rows top first. On bad data it puts
// the stream back where it found it.
using TGIFLZWDecompFunc = void (*)(TStream& stream, int32_t height, int32_t width,
                                   uint8_t* buffer, bool interlaced);

// What the readers do with an EXIF interoperability index "R03" (Adobe RGB) when the file
// has no profile of its own: ignore it, take Adobe RGB (1998) as the input profile, or take
// it and clear the index once the profile has been applied.
enum TQVEXIFInteropUsage { qviiIgnore, qviiApplyOnly, qviiApplyAndReset };

struct TQVGlobalSettings {
  TResampleFilter DefaultResampleFilter = rfFastLinear;
  TQVAntialiasMode DefaultRotateAntiAlias = qvrFast;
  int32_t ImageProcMaxThreads = 4;        // never below 1
  int32_t ImageProcThreadsMinSize = 65536;  // pixels
  int32_t DefaultCoresCount = -1;         // filled on first use
  int64_t DefMinFileSize = -1;            // -1: automatic
  bool AutoLocateOnDisk = true;
  bool AutoFragmentBitmap = true;
  std::string DefTempPath;                // empty: the system's temporary folder
  int32_t RedToGrayCoef = 21;
  int32_t GreenToGrayCoef = 71;
  int32_t BlueToGrayCoef = 8;
  bool ApplyColorProfileOnRendering = true;
  int32_t DefaultDPIX = 300;
  int32_t DefaultDPIY = 300;
  bool UseRelativeStreams = false;
  bool EnableCMS = false;
  bool UseCMYKProfile = true;
  TQVEXIFInteropUsage EXIFInteroperabilityIndexUsage = qviiApplyAndReset;
  bool UseDefaultFileExists = false;
  bool UnicodeOS = true;
  // The GIF reader's LZW decoder; the I/O library installs its own at start-up, and none
  // means GIF files cannot be read.
  TGIFLZWDecompFunc DefGIF_LZWDECOMPFUNC = nullptr;

  // The number of processor cores, asked once and cached in DefaultCoresCount.
  int32_t CoresCount();
};

TQVGlobalSettings& QVGlobalSettings();
