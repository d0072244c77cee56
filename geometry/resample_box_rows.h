// Means of runs of consecutive samples: the box windows of the fast linear method when it
// shrinks. Along a row, destination i is, per channel, (sum of source pixels first[i] ..
// first[i] + count[i] - 1) div count[i]; down a column, the mean of a few whole rows.
//
// Divisions are exact multiply-shifts: floor(s / n) = (s * ceil(65536 / n)) >> 16 for
// s <= 255 n and n <= 16. Larger windows divide.
#pragma once

#include <cstdint>
#include <vector>

// Spare bytes an output row must have after its last pixel: the vector road writes whole
// groups of eight samples.
constexpr int32_t kQVBoxRowPadding = 32;

struct TQVBoxRowPlan {
  int32_t channels = 3, dstW = 0, srcW = 0;
  std::vector<int32_t> first, count;
  std::vector<uint32_t> mul;  // ceil(65536 / count), used when count <= 16

  // The AVX-512 road: the row in groups of outputs whose windows all lie in 128 bytes from
  // the group's first source byte. A byte permute gathers each (output, channel) window into
  // one 64-bit lane, zeros elsewhere, and a sum of absolute differences adds the lane up.
  struct TPattern {
    alignas(64) uint8_t index[3][64];  // byte of the 128-byte window for each lane byte
    alignas(64) uint64_t mul[3][8];    // divisor multiplier of each lane
    uint64_t mask[3];                  // lane bytes that belong to a window
  };
  struct TGroup {
    int32_t srcByte = 0, dstByte = 0, pattern = 0, vectors = 0;
    bool wholeLoad = true;      // 128 bytes from srcByte lie inside the row
    uint64_t loadMask[2] = {};  // otherwise the bytes that do
  };
  std::vector<TGroup> groups;
  std::vector<TPattern> patterns;  // groups with the same windows share one
  bool vector = false;             // the AVX-512 road is used
};

// `first` must not decrease and every window must lie inside srcW. `simd` allows the vector
// road when it is available and every window holds at most 8 pixels.
TQVBoxRowPlan QVBuildBoxRowPlan(const int32_t* first, const int32_t* count, int32_t dstW,
                                int32_t srcW, int32_t channels, bool simd);
// `out` holds dstW * channels bytes plus kQVBoxRowPadding spare ones.
void QVBoxRow(const TQVBoxRowPlan& plan, const uint8_t* src, uint8_t* out);

// out[x] = (rows[0][x] + .. + rows[count - 1][x]) div count for x < bytes.
void QVBoxMeanRows(const uint8_t* const* rows, int32_t count, uint8_t* out, int32_t bytes,
                   bool simd);

// Whether this processor has the byte permutes of the vector road and the SIMD tier in force
// allows them (raster/simd_tier.h).
bool QVBoxRowVectorAvailable();
