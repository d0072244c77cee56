// libpng's callbacks on our streams. Its fatal errors must not return to the library: the
// error callback records the message and jumps back to the setjmp of QVPngGuard, the one
// small function around each library call, with nothing that has a destructor in between.
#pragma once

#include <png.h>

#include <string>

class TStream;
struct TProgressRec;

struct TQVPngIO {
  TStream* stream = nullptr;
  TProgressRec* progress = nullptr;
};

// Creates the read structure with our error, warning and read callbacks on io (which must
// outlive it). nullptr when the library cannot create it.
png_structp QVPngCreateRead(TQVPngIO& io);

// Runs fn(arg), which must only call into the library. False when the library ended it
// with an error (already recorded in the progress context).
bool QVPngGuard(png_structp png, void (*fn)(void*), void* arg);
