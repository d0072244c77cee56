// Colour quantizer for qv24RGB to qv8p: an image with no more distinct colours than the
// palette holds keeps them exactly; otherwise median cut over a 5-bit-per-channel histogram
// picks the palette (each entry the mean of the pixels in its box) and every pixel maps to
// the nearest entry (looked up per 6-bit cell, computed on first use).
#pragma once

#include <cstdint>
#include <vector>

#include "base/qvtypes.h"

class TQVColorQuantizer {
 public:
  // colors: 1..256 palette entries.
  explicit TQVColorQuantizer(int32_t colors);

  // First pass: every row of the image.
  void AddRow(const TRGB* row, int32_t width);
  // Chooses the palette; call once after the first pass.
  void Build();
  // The palette (at most `colors` entries).
  const std::vector<TRGB>& Palette() const { return palette_; }
  // Second pass: indices of the entries nearest to each pixel.
  void MapRow(const TRGB* row, uint8_t* out, int32_t width);

 private:
  struct Box;
  uint8_t Nearest(int r, int g, int b) const;
  void BuildExact();
  void BuildMedianCut();

  int32_t colors_;
  std::vector<uint64_t> seen_;        // one bit per 24-bit colour while the count is small
  int32_t distinct_ = 0;
  bool exact_ = true;
  std::vector<uint32_t> exactColors_;  // sorted 0xRRGGBB when exact
  std::vector<uint32_t> count_;        // 5-bit cells
  std::vector<uint64_t> sumR_, sumG_, sumB_;
  std::vector<TRGB> palette_;
  std::vector<int16_t> cellEntry_;     // 6-bit cells: nearest entry, -1 unknown
};
