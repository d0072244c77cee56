// Where stored rows of a TIFF image end up. A decoder asks the sink where to decode its next
// stored rows, decodes into that place, says how much data it put there, and commits. The
// sink alone blanks what the data did not reach, puts 16-bit samples in host order, undoes
// the horizontal predictor, widens and stretches packed samples, assembles separate planes,
// converts into the bitmap and the alpha mask, and maps the rows of a file-backed bitmap one
// at a time. Stored rows that already are the bitmap's rows (8-bit RGB, blue-green-red or
// grey without alpha) are decoded straight into the bitmap and finished there while they are
// in the cache.
#pragma once

#include <cstdint>
#include <vector>

#include "io/tiff/tiff_convert.h"
#include "raster/bitmap.h"

struct TTIFFSinkSpec {
  int32_t BitsPerSample = 8;
  int32_t Samples = 3;     // samples per pixel of the image
  bool Planar = false;     // separate planes, each decoded on its own
  int32_t PlanesUsed = 3;  // planes read with separate planes (the rest are zero)
  bool BigEndian = false;
  bool Predictor = false;   // horizontal differencing to undo
  bool Packed1 = false;     // rows stay packed bits (1-bit bitmap)
  bool InvertBits = false;  // packed rows: inverted on the way in
  bool YCbCr = false;       // rows of YCbCr blocks, each covering SubV image rows
  int32_t SubH = 1, SubV = 1;
  TTIFFConvert Convert;  // the conversion of whole samples
};

class TTIFFRowSink {
 public:
  // bitmap: the image, allocated; alpha: the mask or nullptr; width, height: of the image.
  TTIFFRowSink(const TTIFFSinkSpec& spec, TQVBitmap& bitmap, TQVMask* alpha, int32_t width,
               int32_t height);

  // Where to decode count stored rows of rowBytes bytes (pixels pixels each), the first
  // beginning at image pixel (x, y), for plane (separate planes: one call per plane, then one
  // commit). The rows lie rowBytes apart, in scratch; a single row whose samples are the
  // bitmap's goes straight into the bitmap's row when it lies inside it.
  uint8_t* Open(int32_t pixels, int64_t rowBytes, int32_t x, int32_t y, int32_t count,
                int32_t plane = 0);
  // Places for up to count rows, for a decoder that writes through row pointers: the
  // bitmap's own rows where they can be (one at a time when the bitmap is file-backed),
  // scratch rows otherwise. Returns how many rows got places (at least 1).
  int32_t OpenRows(int32_t pixels, int64_t rowBytes, int32_t x, int32_t y, int32_t count,
                   uint8_t** rows);
  // The opened rows of plane hold bytes bytes of data; everything after lies past the data
  // and becomes blank.
  void Filled(int64_t bytes, uint8_t blank, int32_t plane = 0);
  // Finishes the opened rows into the bitmap.
  void Commit();
  // Finishes the first rows of the opened rows only; the others are dropped unfinished (a
  // later Open hands their places out again).
  void Commit(int32_t rows);

  // Whether stored rows are the bitmap's own rows (then single rows go straight into it).
  bool TakesDirectRows() const { return direct_; }

 private:
  // Whether rows of pixels pixels from (x, y) can be the bitmap's own.
  bool Fits(int32_t pixels, int32_t x, int32_t y) const;
  uint8_t* BitmapRow(int32_t x, int32_t y);
  // Scratch for count rows of plane, rowBytes apart.
  uint8_t* Scratch(int32_t plane, int64_t bytes);
  void FinishDirectRow(uint8_t* row, int32_t pixels);
  // The row's samples as whole bytes or host-order words (in place or in scratch).
  const uint8_t* WholeSamples(uint8_t* row, int32_t pixels, int32_t samples,
                              std::vector<uint8_t>& scratch);
  void Emit(const uint8_t* samples, int32_t pixels, int32_t x, int32_t y);
  void PutRow(uint8_t* row, int32_t pixels, int32_t x, int32_t y);
  void PutPlanes(int32_t k, int32_t pixels, int32_t x, int32_t y);
  void PutYCbCrRow(const uint8_t* blocks, int32_t pixels, int32_t x, int32_t y);

  TTIFFSinkSpec spec_;
  TQVBitmap& bitmap_;
  TQVMask* alpha_;
  int32_t width_, height_;
  int32_t bytesPerPixel_;
  bool direct_ = false;  // stored rows are bitmap rows (finished in place)
  uint8_t levels_[128] = {};

  // The rows opened and not yet committed.
  struct TOpened {
    int32_t pixels = 0, x = 0, y = 0, count = 0;
    int64_t rowBytes = 0;
    bool direct = false;
  } open_;
  std::vector<std::vector<uint8_t*>> places_;  // per plane, one place per row
  std::vector<std::vector<uint8_t>> scratch_;  // per plane
  std::vector<uint8_t> samples_, assembled_;
  std::vector<std::vector<uint8_t>> planeSamples_;
  std::vector<uint8_t> ycbcrRows_;
};
