/*
 * Builds a palette of at most colors_ entries from rows fed through AddRow, then maps rows to
 * palette indices. AddRow bins every pixel into a 32 by 32 by 32 grid of cells, keeping counts and
 * channel sums. While exact_ holds, it also marks each distinct 24-bit colour in a bitset. Build
 * takes either the exact colours or a median cut of the cells, then frees the bitset. MapRow needs
 * Build's results: in exact mode it binary-searches the colour list, otherwise it caches
 * nearest-entry lookups per cell.
 */
#include "raster/quantize.h"

#include <algorithm>
#include <limits>

namespace {
// 5 bits per channel gives 32 levels each and 32768 cells.
constexpr int kCellBits = 5;
constexpr int kCells = 1 << (3 * kCellBits);
constexpr int kMapBits = 6;

inline uint32_t Packed(const TRGB& p) { return (uint32_t{p.r} << 16) | (uint32_t{p.g} << 8) | p.b; }
inline int CellOf(int r, int g, int b) {
  // Example: (200, 100, 50) maps to levels 25, 12, 6, so cell 25 * 1024 + 12 * 32 + 6 = 25990.
  return ((r >> (8 - kCellBits)) << (2 * kCellBits)) | ((g >> (8 - kCellBits)) << kCellBits) | (b >> (8 - kCellBits));
}
}  // namespace

struct TQVColorQuantizer::Box {
  int lo[3], hi[3];  // inclusive cell ranges of r, g, b
  uint64_t pixels = 0;
};

// The colour count is clamped to 1..256, so every index fits a byte. seen_ holds 2^18 words of 64
// bits, one bit per packed 24-bit colour.
TQVColorQuantizer::TQVColorQuantizer(int32_t colors)
    : colors_(std::clamp(colors, 1, 256)),
      seen_(size_t{1} << 18, 0),
      count_(kCells, 0),
      sumR_(kCells, 0),
      sumG_(kCells, 0),
      sumB_(kCells, 0) {}

void TQVColorQuantizer::AddRow(const TRGB* row, int32_t width) {
  for (int32_t x = 0; x < width; ++x) {
    const TRGB p = row[x];
    const int cell = CellOf(p.r, p.g, p.b);
    ++count_[static_cast<size_t>(cell)];
    sumR_[static_cast<size_t>(cell)] += p.r;
    sumG_[static_cast<size_t>(cell)] += p.g;
    sumB_[static_cast<size_t>(cell)] += p.b;
    if (exact_) {
      const uint32_t key = Packed(p);
      uint64_t& word = seen_[key >> 6];
      const uint64_t bit = uint64_t{1} << (key & 63);
      if (!(word & bit)) {
        word |= bit;
        // Once distinct colours exceed colors_, exact_ is cleared and no later pixel is marked.
        if (++distinct_ > colors_) exact_ = false;
      }
    }
  }
}

void TQVColorQuantizer::Build() {
  if (exact_)
    BuildExact();
  else
    BuildMedianCut();
  seen_.clear();
  seen_.shrink_to_fit();
}

void TQVColorQuantizer::BuildExact() {
  for (size_t word = 0; word < seen_.size(); ++word) {
    // Clearing the lowest set bit visits colours in ascending packed order. MapRow's lower_bound
    // relies on exactColors_ being sorted, and on palette_ being filled in the same order.
    for (uint64_t bits = seen_[word]; bits; bits &= bits - 1) {
      const uint32_t key = static_cast<uint32_t>(word * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
      exactColors_.push_back(key);
      palette_.push_back(CreateRGB(key >> 16, (key >> 8) & 0xFF, key & 0xFF));
    }
  }
}

void TQVColorQuantizer::BuildMedianCut() {
  const int top = (1 << kCellBits) - 1;
  std::vector<Box> boxes;
  Box all{{0, 0, 0}, {top, top, top}, 0};
  for (uint32_t n : count_) all.pixels += n;
  boxes.push_back(all);

  auto cellCount = [&](int r, int g, int b) {
    return count_[static_cast<size_t>((r << (2 * kCellBits)) | (g << kCellBits) | b)];
  };
  // Shrinks a box to the cells that hold pixels.
  auto shrink = [&](Box& box) {
    // Bounds start inverted. If the box has no pixels, lo stays above hi and the box is left as it
    // was.
    int lo[3] = {top, top, top}, hi[3] = {0, 0, 0};
    for (int r = box.lo[0]; r <= box.hi[0]; ++r)
      for (int g = box.lo[1]; g <= box.hi[1]; ++g)
        for (int b = box.lo[2]; b <= box.hi[2]; ++b)
          if (cellCount(r, g, b)) {
            lo[0] = std::min(lo[0], r), hi[0] = std::max(hi[0], r);
            lo[1] = std::min(lo[1], g), hi[1] = std::max(hi[1], g);
            lo[2] = std::min(lo[2], b), hi[2] = std::max(hi[2], b);
          }
    if (lo[0] <= hi[0]) std::copy(lo, lo + 3, box.lo), std::copy(hi, hi + 3, box.hi);
  };
  shrink(boxes[0]);

  while (static_cast<int32_t>(boxes.size()) < colors_) {
    // The most populous box that still spans more than one cell is split.
    int chosen = -1;
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
      const Box& b = boxes[static_cast<size_t>(i)];
      const bool splittable = b.hi[0] > b.lo[0] || b.hi[1] > b.lo[1] || b.hi[2] > b.lo[2];
      if (splittable && (chosen < 0 || b.pixels > boxes[static_cast<size_t>(chosen)].pixels)) chosen = i;
    }
    // Every box is a single cell, so the palette can end up with fewer than colors_ entries.
    if (chosen < 0) break;
    Box box = boxes[static_cast<size_t>(chosen)];
    // Longest side, green weighted as the eye sees it.
    static constexpr int kWeight[3] = {3, 4, 2};
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if ((box.hi[a] - box.lo[a]) * kWeight[a] > (box.hi[axis] - box.lo[axis]) * kWeight[axis]) axis = a;
    // Pixels per slice along the axis, then the median slice.
    std::vector<uint64_t> slice(static_cast<size_t>(box.hi[axis] - box.lo[axis] + 1), 0);
    for (int r = box.lo[0]; r <= box.hi[0]; ++r)
      for (int g = box.lo[1]; g <= box.hi[1]; ++g)
        for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
          const int at[3] = {r, g, b};
          slice[static_cast<size_t>(at[axis] - box.lo[axis])] += cellCount(r, g, b);
        }
    uint64_t running = 0;
    int cut = box.lo[axis];
    // Stops before the last slice, so cut stays below hi[axis] and high keeps at least one slice.
    // Example: slices 5, 1, 10 of 16 pixels never reach half, so cut ends at lo + 1: low holds 6
    // pixels, high 10.
    for (int s = 0; s < static_cast<int>(slice.size()) - 1; ++s) {
      running += slice[static_cast<size_t>(s)];
      cut = box.lo[axis] + s;
      if (running * 2 >= box.pixels) break;
    }
    Box low = box, high = box;
    low.hi[axis] = cut;
    high.lo[axis] = cut + 1;
    low.pixels = 0;
    for (int s = 0; s <= cut - box.lo[axis]; ++s) low.pixels += slice[static_cast<size_t>(s)];
    high.pixels = box.pixels - low.pixels;
    shrink(low);
    shrink(high);
    boxes[static_cast<size_t>(chosen)] = low;
    // An empty high half is dropped; the chosen box is still replaced by its shrunken low half.
    if (high.pixels > 0) boxes.push_back(high);
  }

  for (const Box& box : boxes) {
    uint64_t n = 0, r = 0, g = 0, b = 0;
    for (int cr = box.lo[0]; cr <= box.hi[0]; ++cr)
      for (int cg = box.lo[1]; cg <= box.hi[1]; ++cg)
        for (int cb = box.lo[2]; cb <= box.hi[2]; ++cb) {
          const size_t cell = static_cast<size_t>((cr << (2 * kCellBits)) | (cg << kCellBits) | cb);
          n += count_[cell], r += sumR_[cell], g += sumG_[cell], b += sumB_[cell];
        }
    // Each entry is the rounded mean of the box's pixels, (sum + n/2) / n per channel.
    if (n == 0) continue;
    palette_.push_back(CreateRGB(static_cast<uint8_t>((r + n / 2) / n), static_cast<uint8_t>((g + n / 2) / n),
                                 static_cast<uint8_t>((b + n / 2) / n)));
  }
  // 6 bits per channel gives 2^18 cache entries; -1 marks a cell whose nearest entry is not yet
  // known.
  cellEntry_.assign(size_t{1} << (3 * kMapBits), -1);
}

uint8_t TQVColorQuantizer::Nearest(int r, int g, int b) const {
  int best = 0;
  int64_t bestDistance = std::numeric_limits<int64_t>::max();
  for (size_t i = 0; i < palette_.size(); ++i) {
    const TRGB& p = palette_[i];
    const int dr = p.r - r, dg = p.g - g, db = p.b - b;
    // The same 3, 4, 2 channel weights as the split axis. On a tie the earlier entry is kept.
    const int64_t d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (d < bestDistance) bestDistance = d, best = static_cast<int>(i);
  }
  return static_cast<uint8_t>(best);
}

void TQVColorQuantizer::MapRow(const TRGB* row, uint8_t* out, int32_t width) {
  if (exact_) {
    for (int32_t x = 0; x < width; ++x) {
      const auto it = std::lower_bound(exactColors_.begin(), exactColors_.end(), Packed(row[x]));
      // A colour above every listed colour maps to index 0.
      out[x] = static_cast<uint8_t>(it == exactColors_.end() ? 0 : it - exactColors_.begin());
    }
    return;
  }
  constexpr int shift = 8 - kMapBits;
  // Each cache cell spans 4 values per channel, and half is its centre offset: r = 201 becomes 200
  // + 2 = 202.
  constexpr int half = 1 << (shift - 1);
  for (int32_t x = 0; x < width; ++x) {
    const TRGB p = row[x];
    const size_t cell = (static_cast<size_t>(p.r >> shift) << (2 * kMapBits)) |
                        (static_cast<size_t>(p.g >> shift) << kMapBits) | static_cast<size_t>(p.b >> shift);
    int16_t& entry = cellEntry_[cell];
    if (entry < 0) {
      // The cell's centre stands for every colour in it.
      entry = Nearest(((p.r >> shift) << shift) + half, ((p.g >> shift) << shift) + half,
                      ((p.b >> shift) << shift) + half);
    }
    out[x] = static_cast<uint8_t>(entry);
  }
}
