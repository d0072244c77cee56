/*
 * Connects libpng to TStream and TProgressRec. QVPngCreateRead installs these callbacks with a
 * TQVPngIO that the library passes back to them, and QVPngGuard holds the setjmp that ErrorFn's
 * longjmp returns to.
 */
#include "io/png/png_callbacks.h"

#include <csetjmp>

#include "io/progress.h"
#include "raster/stream.h"

namespace {

void ErrorFn(png_structp png, png_const_charp message) {
  auto* io = static_cast<TQVPngIO*>(png_get_error_ptr(png));
  if (io != nullptr && io->progress != nullptr)
    io->progress->Fail(std::string("PNG: ") + (message != nullptr ? message : "error"));
  // Does not return; execution resumes at QVPngGuard's setjmp, which then yields false.
  png_longjmp(png, 1);
}

// Warnings are dropped and reading goes on.
void WarningFn(png_structp, png_const_charp) {}

void ReadFn(png_structp png, png_bytep data, png_size_t length) {
  auto* io = static_cast<TQVPngIO*>(png_get_io_ptr(png));
  int64_t got = 0;
  bool threw = false;
  // Nothing may be thrown through the library's C frames; a failing stream reads short.
  try {
    got = io->stream->Read(data, static_cast<int64_t>(length));
  } catch (...) {
    threw = true;
  }
  // png_error ends in ErrorFn, so a short read becomes a recorded failure.
  if (threw || got != static_cast<int64_t>(length)) png_error(png, "the file ends before its data does");
}

}  // namespace

png_structp QVPngCreateRead(TQVPngIO& io) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, ErrorFn, WarningFn);
  if (png != nullptr) png_set_read_fn(png, &io, ReadFn);
  return png;
}

bool QVPngGuard(png_structp png, void (*fn)(void*), void* arg) {
  // Nonzero only when reached again through png_longjmp.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  fn(arg);
  return true;
}
