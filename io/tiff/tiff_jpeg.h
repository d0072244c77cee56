// New-style JPEG strips and tiles (compression 7): each is a complete JPEG stream, with the
// tables of tag 347 as a separate table stream, decoded by the JPEG reader's row target
// straight into the row sink.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/io_params.h"

class TTIFFRowSink;

// What the JPEG strips of one image share.
struct TTIFFJpegStrips {
  const std::vector<uint8_t>* Tables = nullptr;  // tag 347, or empty
  bool Raw = false;  // stored samples as they are (RGB data), else the decoder's colours
  TIOParams Params;  // what the decoder fills, made once per image
};

// Decodes one strip or tile (data) into rowsNeeded stored rows of pixels pixels, rowBytes
// each, whose first pixel is image pixel (x, y); rows the data does not reach are blank.
// False, with the reason in error, when the JPEG stream cannot be read.
bool TIFFDecodeJpegChunk(TTIFFJpegStrips& strips, const std::vector<uint8_t>& data,
                         TTIFFRowSink& rows, int32_t pixels, int64_t rowBytes, int32_t x, int32_t y,
                         int32_t rowsNeeded, std::string& error);
