#include "io/tiff/tiff_row_sink.h"

#include <algorithm>
#include <cstring>

#include "io/tiff/tiff_samples.h"
#include "raster/rgb_rows.h"

TTIFFRowSink::TTIFFRowSink(const TTIFFSinkSpec& spec, TQVBitmap& bitmap, TQVMask* alpha,
                           int32_t width, int32_t height)
    : spec_(spec), bitmap_(bitmap), alpha_(alpha), width_(width), height_(height) {
  bytesPerPixel_ = bitmap.BitCount() / 8;
  if (spec.BitsPerSample < 8) {
    TIFFMakeLevels8(spec.BitsPerSample, spec.Convert.Colour == TTIFFColour::Grey, levels_);
    // Palette indices stay indices.
    if (spec.Convert.Colour == TTIFFColour::Palette)
      for (int i = 0; i < 128; ++i) levels_[i] = static_cast<uint8_t>(i);
  }
  planeScratch_.resize(static_cast<size_t>(std::max(spec.PlanesUsed, 1)));
  const TTIFFConvert& c = spec.Convert;
  const bool plainSamples = spec.BitsPerSample == 8 && !spec.Packed1 && !spec.YCbCr && !c.Wide &&
                            !c.Signed && !c.Invert && c.AlphaIndex < 0;
  direct_ = plainSamples &&
            ((c.Colour == TTIFFColour::RGB && c.Samples == 3 && c.Format == qv24RGB) ||
             (c.Colour == TTIFFColour::Grey && c.Samples == 1 && c.Format == qv8g));
}

uint8_t* TTIFFRowSink::DirectRow(int32_t pixels, int32_t x, int32_t y) {
  if (!direct_ || x < 0 || y < 0 || y >= height_ || pixels > width_ - x) return nullptr;
  return static_cast<uint8_t*>(bitmap_.Scanline(y)) + int64_t{x} * bytesPerPixel_;
}

void TTIFFRowSink::FinishDirectRow(uint8_t* row, int32_t pixels) {
  if (spec_.Predictor) TIFFUndoPredictor8(row, pixels, spec_.Samples);
  // Files store red first, bitmaps blue first.
  if (spec_.Convert.Colour == TTIFFColour::RGB) QVRGBToBGRRow(row, row, pixels);
}

const uint8_t* TTIFFRowSink::WholeSamples(uint8_t* row, int32_t pixels, int32_t samples,
                                          std::vector<uint8_t>& scratch) {
  const int32_t bits = spec_.BitsPerSample;
  const int64_t n = int64_t{pixels} * samples;
  if (bits == 8) {
    if (spec_.Predictor) TIFFUndoPredictor8(row, pixels, samples);
    return row;
  }
  if (bits == 16) {
    if (spec_.BigEndian) TIFFSwap16(row, n);
    if (spec_.Predictor) TIFFUndoPredictor16(reinterpret_cast<uint16_t*>(row), pixels, samples);
    return row;
  }
  if (bits < 8) {
    scratch.resize(static_cast<size_t>(n));
    TIFFUnpackBits(row, bits, n, scratch.data());
    for (int64_t i = 0; i < n; ++i)
      scratch[static_cast<size_t>(i)] = levels_[scratch[static_cast<size_t>(i)]];
    return scratch.data();
  }
  scratch.resize(static_cast<size_t>(2 * n));
  auto* words = reinterpret_cast<uint16_t*>(scratch.data());
  TIFFUnpackWords(row, bits, n, words);
  for (int64_t i = 0; i < n; ++i) words[i] = TIFFLevel16(bits, words[i]);
  return scratch.data();
}

void TTIFFRowSink::Emit(const uint8_t* samples, int32_t pixels, int32_t x, int32_t y) {
  auto* dst = static_cast<uint8_t*>(bitmap_.Scanline(y)) + int64_t{x} * bytesPerPixel_;
  uint8_t* alpha = alpha_ != nullptr ? alpha_->GetScanLine(y) + x : nullptr;
  TIFFConvertRow(spec_.Convert, samples, pixels, dst, alpha);
}

void TTIFFRowSink::PutRow(uint8_t* row, int32_t pixels, int32_t x, int32_t y) {
  if (y < 0 || y >= height_ || x >= width_) return;
  const int32_t count = std::min(pixels, width_ - x);
  if (spec_.Packed1) {
    TIFFCopyBits(row, count, static_cast<uint8_t*>(bitmap_.Scanline(y)), x, spec_.InvertBits);
    return;
  }
  Emit(WholeSamples(row, pixels, spec_.Samples, scratch_), count, x, y);
}

void TTIFFRowSink::PutPlanes(uint8_t* const* planes, int32_t pixels, int32_t x, int32_t y) {
  if (y < 0 || y >= height_ || x >= width_) return;
  const int32_t count = std::min(pixels, width_ - x);
  const int32_t samples = spec_.Samples;
  const size_t sampleBytes = spec_.BitsPerSample > 8 ? 2 : 1;
  assembled_.assign(static_cast<size_t>(pixels) * samples * sampleBytes, 0);
  for (int32_t p = 0; p < spec_.PlanesUsed && p < samples; ++p) {
    const uint8_t* plane =
        WholeSamples(planes[p], pixels, 1, planeScratch_[static_cast<size_t>(p)]);
    if (sampleBytes == 1) {
      for (int32_t i = 0; i < pixels; ++i)
        assembled_[static_cast<size_t>(i) * samples + p] = plane[i];
    } else {
      for (int32_t i = 0; i < pixels; ++i)
        std::memcpy(&assembled_[(static_cast<size_t>(i) * samples + p) * 2], plane + 2 * i, 2);
    }
  }
  Emit(assembled_.data(), count, x, y);
}

void TTIFFRowSink::PutYCbCrRow(const uint8_t* blocks, int32_t pixels, int32_t x, int32_t y) {
  if (y < 0 || y >= height_ || x >= width_) return;
  const int32_t count = std::min(pixels, width_ - x);
  const int32_t rows = std::min(spec_.SubV, height_ - y);
  const size_t rowBytes = static_cast<size_t>(pixels) * 3;
  ycbcrRows_.resize(rowBytes * static_cast<size_t>(spec_.SubV));
  uint8_t* rowStarts[4];
  for (int32_t i = 0; i < spec_.SubV && i < 4; ++i) rowStarts[i] = ycbcrRows_.data() + rowBytes * i;
  TIFFConvertYCbCr(blocks, pixels, spec_.SubH, spec_.SubV, rowStarts, rows);
  // One bitmap row at a time: rows of a file-backed bitmap are mapped one by one.
  for (int32_t i = 0; i < rows; ++i)
    std::memcpy(static_cast<uint8_t*>(bitmap_.Scanline(y + i)) + int64_t{x} * 3, rowStarts[i],
                static_cast<size_t>(count) * 3);
}
