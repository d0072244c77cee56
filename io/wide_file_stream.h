// The file stream of every file load: opens for reading by (UTF-8) name, denying other
// writers. A file that cannot be opened raises EFOpenError with the message
// 'Cannot open file "<expanded name>". <system text>'.
#pragma once

#include <string>

#include "raster/stream.h"

class TQVWideFileStream : public TFileStream {
 public:
  explicit TQVWideFileStream(const std::string& fileName)
      : TFileStream(fileName, fmOpenRead, /*shareDenyWrite=*/true) {}
};
