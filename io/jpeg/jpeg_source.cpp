/*
 * Feeds the JPEG library from a TStream through its source callbacks. FillInputBuffer refills the
 * struct's own buffer from the stream; once the stream is exhausted, it keeps serving a two-byte
 * end-of-image marker. SkipInputData advances within the buffer or across refills.
 * QVJpegMakeSource wires the callbacks and state together, and the callbacks reach that state
 * through cinfo->src.
 */
#include "io/jpeg/jpeg_source.h"

#include <algorithm>

#include "io/progress.h"
#include "raster/stream.h"

namespace {

TQVJpegSource& Src(j_decompress_ptr cinfo) { return *reinterpret_cast<TQVJpegSource*>(cinfo->src); }

void InitSource(j_decompress_ptr cinfo) { Src(cinfo).startOfFile = true; }

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  TQVJpegSource& s = Src(cinfo);
  int64_t got = 0;
  if (!s.atEnd) {
    // The library calls back from C: nothing may be thrown through it.
    try {
      got = s.stream->Read(s.buffer, static_cast<int64_t>(TQVJpegSource::kBufferSize));
    } catch (...) {
      got = 0;
    }
    // A negative count from the stream is treated as the end of the data.
    if (got < 0) got = 0;
  }
  if (got == 0) {
    s.atEnd = true;
    // Only a stream that gives nothing on the very first refill fails the read. Data that ends
    // later only causes a warning.
    if (s.startOfFile && s.progress != nullptr) s.progress->Fail("JPEG: the file holds no data");
    if (s.bytesRead > 0) WARNMS(cinfo, JWRN_JPEG_EOF);
    // Each refill past the end hands out the same two bytes again, so the library always finds a
    // marker.
    s.buffer[0] = 0xFF;
    s.buffer[1] = JPEG_EOI;
    got = 2;
  } else {
    s.bytesRead += got;
  }
  s.pub.next_input_byte = s.buffer;
  s.pub.bytes_in_buffer = static_cast<size_t>(got);
  s.startOfFile = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  TQVJpegSource& s = Src(cinfo);
  if (count <= 0) return;
  size_t left = static_cast<size_t>(count);
  // Whole buffers are discarded until the remaining count falls inside the current one.
  while (left > s.pub.bytes_in_buffer) {
    left -= s.pub.bytes_in_buffer;
    // Past the end only the fake marker remains; skipping it would loop for ever.
    if (s.atEnd) {
      s.pub.bytes_in_buffer = 0;
      FillInputBuffer(cinfo);
      return;
    }
    // After a normal refill the loop continues. If that refill hit the end, the next pass takes
    // the atEnd branch.
    FillInputBuffer(cinfo);
  }
  s.pub.next_input_byte += left;
  s.pub.bytes_in_buffer -= left;
}

void TermSource(j_decompress_ptr) {}

}  // namespace

std::unique_ptr<TQVJpegSource> QVJpegMakeSource(TStream& stream, TProgressRec& progress) {
  auto s = std::make_unique<TQVJpegSource>();
  s->pub.init_source = InitSource;
  s->pub.fill_input_buffer = FillInputBuffer;
  s->pub.skip_input_data = SkipInputData;
  s->pub.resync_to_restart = jpeg_resync_to_restart;
  s->pub.term_source = TermSource;
  s->pub.next_input_byte = nullptr;
  s->pub.bytes_in_buffer = 0;
  s->stream = &stream;
  s->progress = &progress;
  s->startOfFile = true;
  s->atEnd = false;
  s->bytesRead = 0;
  return s;
}
