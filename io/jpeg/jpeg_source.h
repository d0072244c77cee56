// The JPEG library's data source on one of our streams, with its own 65536-byte buffer.
// At the end of the data it supplies an end-of-image marker, so a truncated file ends in a
// library warning and a padded image rather than an error.
#pragma once

#include <cstdio>  // jpeglib.h needs FILE
#include <cstdint>
#include <memory>

#include <jpeglib.h>
#include <jerror.h>

class TStream;
struct TProgressRec;

struct TQVJpegSource {
  jpeg_source_mgr pub;       // first, so the library's pointer converts back to ours
  TStream* stream;
  TProgressRec* progress;    // its abort flag is set when the stream holds nothing at all
  bool startOfFile;          // nothing read yet
  bool atEnd;                // the stream is exhausted; only fake markers follow
  int64_t bytesRead;
  static constexpr size_t kBufferSize = 65536;
  JOCTET buffer[kBufferSize];
};

// A source reading stream from its current position.
std::unique_ptr<TQVJpegSource> QVJpegMakeSource(TStream& stream, TProgressRec& progress);
