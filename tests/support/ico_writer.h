// Icon and cursor files written by the tests: images as stored (info header, colour table,
// XOR rows and AND rows, bottom row first) or PNG streams, behind a directory whose every
// field can be given, so that broken files are as easy to make as good ones.
#pragma once

#include <cstdint>
#include <vector>

namespace qvtest {

// One image of an icon or cursor file, as stored: an info header, the colour table, the XOR
// rows and the AND rows (bottom row first), or the raw bytes of a PNG stream.
struct TIconImageSpec {
  int32_t width = 4, height = 2;
  int32_t bits = 24;
  std::vector<uint32_t> palette;          // 0x00RRGGBB
  std::vector<std::vector<uint32_t>> px;  // [row from the top][x]: colour or palette index
  std::vector<std::vector<int>> alpha;    // 32 bits: [row from the top][x]
  std::vector<std::vector<int>>
      andMask;               // [row from the top][x]: 1 transparent; empty: none stored
  std::vector<uint8_t> png;  // when set, the image is this PNG stream
  int32_t infoWidth = -1, infoHeight = -1;  // -1: width and 2 x height
  int32_t infoBits = -1;                    // -1: bits

  std::vector<uint8_t> Build() const;
};

struct TIconEntrySpec {
  TIconImageSpec image;
  int widthByte = -1, heightByte = -1;  // -1: from the image (256 stored as 0)
  int colorCount = 0;
  int field1 = 1, field2 = -1;  // icon: planes, bit count (-1: the image's); cursor: hot spot
  int64_t offset = -1;          // -1: where the data is laid out
};

// The file: type 1 for an icon, 2 for a cursor (field1 and field2 are then the hot spot);
// declaredCount -1 declares as many images as there are entries.
std::vector<uint8_t> BuildIconFile(int type, const std::vector<TIconEntrySpec>& entries,
                                   int declaredCount = -1);

}  // namespace qvtest
