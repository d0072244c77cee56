/*
 * Collects decoded TIFF rows and turns them into bitmap pixels. A decoder calls Open or OpenRows,
 * which record the rows in open_ and set places_ (one pointer per row and plane, into the bitmap
 * or into per-plane scratch), then Filled to blank what the data missed, then Commit, which hands
 * each row to FinishDirectRow, PutYCbCrRow, PutPlanes or PutRow. The last three make whole samples
 * through WholeSamples and convert them through Emit. Commit sets the open count to zero, so
 * Filled and Commit do nothing until the next Open.
 */
#include "io/tiff/tiff_row_sink.h"

#include <algorithm>
#include <cstring>

#include "io/tiff/tiff_samples.h"
#include "raster/rgb_rows.h"

TTIFFRowSink::TTIFFRowSink(const TTIFFSinkSpec& spec, TQVBitmap& bitmap, TQVMask* alpha,
                           int32_t width, int32_t height)
    : spec_(spec), bitmap_(bitmap), alpha_(alpha), width_(width), height_(height) {
  // A 1-bit bitmap gives 0 here; packed rows do not go through BitmapRow but write their scanline
  // at a bit offset.
  bytesPerPixel_ = bitmap.BitCount() / 8;
  if (spec.BitsPerSample < 8) {
    // levels_ stretches sample values below 8 bits to bytes. For a palette the first 128 entries
    // become the identity, so index 5 stays 5 (7 bits reach at most 127).
    TIFFMakeLevels8(spec.BitsPerSample, spec.Convert.Colour == TTIFFColour::Grey, levels_);
    // Palette indices stay indices.
    if (spec.Convert.Colour == TTIFFColour::Palette)
      for (int i = 0; i < 128; ++i) levels_[i] = static_cast<uint8_t>(i);
  }
  // At least one plane, so places_[0] and scratch_[0] exist for Open, OpenRows and Commit even
  // when PlanesUsed is 0.
  const size_t planes = static_cast<size_t>(std::max(spec.PlanesUsed, 1));
  places_.resize(planes);
  scratch_.resize(planes);
  planeSamples_.resize(planes);
  const TTIFFConvert& c = spec.Convert;
  // Direct rows must be ones FinishDirectRow can finish alone: it only undoes the predictor and
  // swaps red and blue.
  const bool plainSamples = spec.BitsPerSample == 8 && !spec.Packed1 && !spec.YCbCr && !c.Wide &&
                            !c.Signed && !c.Invert && c.AlphaIndex < 0;
  const bool colour = (c.Colour == TTIFFColour::RGB || c.Colour == TTIFFColour::BGR) &&
                      c.Samples == 3 && c.Format == qv24RGB;
  const bool grey = c.Colour == TTIFFColour::Grey && c.Samples == 1 && c.Format == qv8g;
  direct_ = plainSamples && (colour || grey);
}

bool TTIFFRowSink::Fits(int32_t pixels, int32_t x, int32_t y) const {
  // Written as pixels <= width_ - x so x + pixels cannot overflow; an x at or past the width lets
  // only pixels <= 0 fit.
  return direct_ && x >= 0 && y >= 0 && y < height_ && pixels <= width_ - x;
}

uint8_t* TTIFFRowSink::BitmapRow(int32_t x, int32_t y) {
  return static_cast<uint8_t*>(bitmap_.Scanline(y)) + int64_t{x} * bytesPerPixel_;
}

uint8_t* TTIFFRowSink::Scratch(int32_t plane, int64_t bytes) {
  std::vector<uint8_t>& s = scratch_[static_cast<size_t>(plane)];
  if (static_cast<int64_t>(s.size()) < bytes) s.resize(static_cast<size_t>(bytes));
  return s.data();
}

uint8_t* TTIFFRowSink::Open(int32_t pixels, int64_t rowBytes, int32_t x, int32_t y, int32_t count,
                            int32_t plane) {
  // Only a single row of plane 0 goes direct: places are spaced rowBytes apart from the first,
  // which bitmap rows need not be.
  open_ = {pixels, x, y, count, rowBytes, count == 1 && plane == 0 && Fits(pixels, x, y)};
  uint8_t* first = open_.direct ? BitmapRow(x, y) : Scratch(plane, rowBytes * count);
  std::vector<uint8_t*>& places = places_[static_cast<size_t>(plane)];
  places.resize(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) places[static_cast<size_t>(k)] = first + k * rowBytes;
  return first;
}

int32_t TTIFFRowSink::OpenRows(int32_t pixels, int64_t rowBytes, int32_t x, int32_t y,
                               int32_t count, uint8_t** rows) {
  // Example: y = height_ - 2 and count 8 give 2 direct rows; a file-backed bitmap gives 1.
  const bool direct = Fits(pixels, x, y);
  // The rows of a file-backed bitmap are mapped one at a time.
  if (direct) count = bitmap_.Location() == qvFile ? 1 : std::min(count, height_ - y);
  uint8_t* scratch = direct ? nullptr : Scratch(0, rowBytes * count);
  open_ = {pixels, x, y, count, rowBytes, direct};
  std::vector<uint8_t*>& places = places_[0];
  places.resize(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) {
    // Direct rows are looked up one by one since bitmap rows need not lie rowBytes apart.
    rows[k] = direct ? BitmapRow(x, y + k) : scratch + k * rowBytes;
    places[static_cast<size_t>(k)] = rows[k];
  }
  return count;
}

void TTIFFRowSink::Filled(int64_t bytes, uint8_t blank, int32_t plane) {
  const int64_t rowBytes = open_.rowBytes;
  const std::vector<uint8_t*>& places = places_[static_cast<size_t>(plane)];
  for (int32_t k = 0; k < open_.count; ++k) {
    // bytes counts across all opened rows from the first: rowBytes 100, three rows and bytes 150
    // leave row 0 alone, blank bytes 50 to 99 of row 1 and all of row 2.
    const int64_t from = std::max<int64_t>(bytes - k * rowBytes, 0);
    if (from < rowBytes)
      std::memset(places[static_cast<size_t>(k)] + from, blank, static_cast<size_t>(rowBytes - from));
  }
}

void TTIFFRowSink::Commit() {
  const TOpened o = open_;
  // A YCbCr stored row covers SubV image rows, so with SubV 2 and y 10 the rows land at 10, 12 and
  // 14.
  const int32_t unitRows = spec_.YCbCr ? spec_.SubV : 1;
  for (int32_t k = 0; k < o.count; ++k) {
    const int32_t y = o.y + k * unitRows;
    // Plane 0's place picks the row; PutPlanes reads the other planes' places for the same k
    // itself.
    uint8_t* row = places_[0][static_cast<size_t>(k)];
    if (o.direct)
      FinishDirectRow(row, o.pixels);
    else if (spec_.YCbCr)
      PutYCbCrRow(row, o.pixels, o.x, y);
    else if (spec_.Planar)
      PutPlanes(k, o.pixels, o.x, y);
    else
      PutRow(row, o.pixels, o.x, y);
  }
  open_.count = 0;
}

void TTIFFRowSink::Commit(int32_t rows) {
  // Clamped to what is open: 5 with 3 open commits 3, and a negative count commits none.
  open_.count = std::clamp(rows, 0, open_.count);
  Commit();
}

void TTIFFRowSink::FinishDirectRow(uint8_t* row, int32_t pixels) {
  if (spec_.Predictor) TIFFUndoPredictor8(row, pixels, spec_.Samples);
  // Files store red first, bitmaps blue first.
  if (spec_.Convert.Colour == TTIFFColour::RGB) QVRGBToBGRRow(row, row, pixels);
}

// 8-bit rows are made whole in place; 16-bit rows are swapped, then undifferenced in place. Rows
// below 8 bits are unpacked into scratch and stretched through levels_. Other widths, such as 12
// bits, are unpacked into host-order words in scratch and scaled by TIFFLevel16.
const uint8_t* TTIFFRowSink::WholeSamples(uint8_t* row, int32_t pixels, int32_t samples,
                                          std::vector<uint8_t>& scratch) {
  const int32_t bits = spec_.BitsPerSample;
  const int64_t n = int64_t{pixels} * samples;
  if (bits == 8) {
    if (spec_.Predictor) TIFFUndoPredictor8(row, pixels, samples);
    return row;
  }
  if (bits == 16) {
    // Swapped before the predictor because the differences are added as numbers in host order.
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
  uint8_t* alpha = alpha_ != nullptr ? alpha_->GetScanLine(y) + x : nullptr;
  TIFFConvertRow(spec_.Convert, samples, pixels, BitmapRow(x, y), alpha);
}

void TTIFFRowSink::PutRow(uint8_t* row, int32_t pixels, int32_t x, int32_t y) {
  // Rows outside the image are dropped. At the right edge, width_ 100, x 96 and pixels 16 convert
  // only 4, yet WholeSamples still runs over all 16, so the predictor's sums start from the row's
  // first pixel.
  if (y < 0 || y >= height_ || x >= width_) return;
  const int32_t count = std::min(pixels, width_ - x);
  if (spec_.Packed1) {
    TIFFCopyBits(row, count, static_cast<uint8_t*>(bitmap_.Scanline(y)), x, spec_.InvertBits);
    return;
  }
  Emit(WholeSamples(row, pixels, spec_.Samples, samples_), count, x, y);
}

void TTIFFRowSink::PutPlanes(int32_t k, int32_t pixels, int32_t x, int32_t y) {
  if (y < 0 || y >= height_ || x >= width_) return;
  const int32_t count = std::min(pixels, width_ - x);
  const int32_t samples = spec_.Samples;
  const size_t sampleBytes = spec_.BitsPerSample > 8 ? 2 : 1;
  // Zero-filled so the samples of planes not read (PlanesUsed below Samples) come out as 0.
  assembled_.assign(static_cast<size_t>(pixels) * samples * sampleBytes, 0);
  for (int32_t p = 0; p < spec_.PlanesUsed && p < samples; ++p) {
    const uint8_t* plane = WholeSamples(places_[static_cast<size_t>(p)][static_cast<size_t>(k)],
                                        pixels, 1, planeSamples_[static_cast<size_t>(p)]);
    if (sampleBytes == 1) {
      // Interleaves the planes: sample p of pixel i goes to i * samples + p, so with 3 samples,
      // pixel 2 of plane 1 lands at 7.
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
  // Blocks at the bottom are cut: height_ 101, y 100 and SubV 2 write only 1 row.
  const int32_t rows = std::min(spec_.SubV, height_ - y);
  const size_t rowBytes = static_cast<size_t>(pixels) * 3;
  ycbcrRows_.resize(rowBytes * static_cast<size_t>(spec_.SubV));
  uint8_t* rowStarts[4];
  for (int32_t i = 0; i < spec_.SubV && i < 4; ++i) rowStarts[i] = ycbcrRows_.data() + rowBytes * i;
  TIFFConvertYCbCr(blocks, pixels, spec_.SubH, spec_.SubV, rowStarts, rows);
  // One bitmap row at a time: rows of a file-backed bitmap are mapped one by one.
  for (int32_t i = 0; i < rows; ++i)
    std::memcpy(BitmapRow(x, y + i), rowStarts[i], static_cast<size_t>(count) * 3);
}
