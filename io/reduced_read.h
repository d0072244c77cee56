// A first, reduced read of a large picture, to show something at a fraction of the work of
// the whole read: JPEG files decode scaled by the DCT (1/2, 1/4 or 1/8 of their size); the
// other formats have no cheaper read than the whole one.
//
// A reduced read runs with the reading options of the whole one and one change; once it has
// loaded, StandInParams gives the parameters the whole read would have left, so that where
// the pixels are not kept (a layers file replaces them) the reduced read can stand in for it.
#pragma once

#include <cstdint>
#include <string>

#include "io/io_params.h"

class TQVReducedRead {
 public:
  // Changes `params` (the options of the whole read) to ask for the largest reduction of
  // fileName that still covers wantedWidth x wantedHeight (its header is read for that).
  // False, with `params` unchanged, when the file has no reduced read, is too small to
  // reduce, or the options already ask for another size.
  bool Request(TIOParams& params, const std::string& fileName, int32_t wantedWidth,
               int32_t wantedHeight);

  // After the read loaded: whether its picture is reduced (false when the file turned out to
  // be read whole, another format or a picture too small to reduce).
  static bool WasReduced(const TIOParams& params);

  // Turns the parameters of a read that loaded into those of the whole read: the scale asked
  // for and, for a reduced picture, the scale used and the size. False when they cannot be
  // known without the whole read: the whole picture would not pass the readers' size limits,
  // the read may have turned the picture upright (which may swap its sides), or the loader
  // adjusts the resolution from the picture's shape (`dpiAdjusted`).
  bool WholeReadParams(TIOParams& params, int32_t bitsPerPixel, bool dpiAdjusted) const;

 private:
  TIOJPEGScale scale_ = ioJPEG_FULLSIZE;
};
