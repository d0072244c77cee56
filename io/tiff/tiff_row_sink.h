// Where stored rows of a TIFF image end up: each row (or each plane's row) has its 16-bit
// samples put in host order, the horizontal predictor undone, packed samples widened and
// stretched, and is converted into its place in the bitmap and the alpha mask.
#pragma once

#include <cstdint>
#include <vector>

#include "io/tiff/tiff_convert.h"
#include "raster/bitmap.h"

struct TTIFFSinkSpec {
  int32_t BitsPerSample = 8;
  int32_t Samples = 3;     // samples per pixel of the image
  int32_t PlanesUsed = 3;  // planes read with separate planes (the rest are zero)
  bool BigEndian = false;
  bool Predictor = false;   // horizontal differencing to undo
  bool Packed1 = false;     // rows stay packed bits (1-bit bitmap)
  bool InvertBits = false;  // packed rows: inverted on the way in
  bool YCbCr = false;       // rows of YCbCr blocks
  int32_t SubH = 1, SubV = 1;
  TTIFFConvert Convert;  // the conversion of whole samples
};

class TTIFFRowSink {
 public:
  // bitmap: the image, allocated; alpha: the mask or nullptr; width, height: of the image.
  TTIFFRowSink(const TTIFFSinkSpec& spec, TQVBitmap& bitmap, TQVMask* alpha, int32_t width,
               int32_t height);

  // One stored row of pixels pixels (contiguous samples) whose first pixel is image pixel
  // (x, y). The row is changed in place (byte order, predictor).
  void PutRow(uint8_t* row, int32_t pixels, int32_t x, int32_t y);
  // One row of each of spec.PlanesUsed planes.
  void PutPlanes(uint8_t* const* planes, int32_t pixels, int32_t x, int32_t y);
  // One row of YCbCr blocks covering image rows y .. y + SubV - 1.
  void PutYCbCrRow(const uint8_t* blocks, int32_t pixels, int32_t x, int32_t y);

  // Where a stored row of pixels pixels whose first pixel is (x, y) can be decoded straight
  // into the bitmap, to be finished there by FinishDirectRow; nullptr when the row must go
  // through PutRow (its samples change shape on the way, or it does not fit the row).
  uint8_t* DirectRow(int32_t pixels, int32_t x, int32_t y);
  bool TakesDirectRows() const { return direct_; }
  void FinishDirectRow(uint8_t* row, int32_t pixels);

 private:
  // The row's samples as whole bytes or host-order words (in place or in scratch).
  const uint8_t* WholeSamples(uint8_t* row, int32_t pixels, int32_t samples,
                              std::vector<uint8_t>& scratch);
  void Emit(const uint8_t* samples, int32_t pixels, int32_t x, int32_t y);

  TTIFFSinkSpec spec_;
  TQVBitmap& bitmap_;
  TQVMask* alpha_;
  int32_t width_, height_;
  int32_t bytesPerPixel_;
  bool direct_ = false;  // 8-bit RGB or grey rows become bitmap rows in place
  uint8_t levels_[128] = {};
  std::vector<uint8_t> scratch_, assembled_;
  std::vector<std::vector<uint8_t>> planeScratch_;
  std::vector<uint8_t> ycbcrRows_;
};
