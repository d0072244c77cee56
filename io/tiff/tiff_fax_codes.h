// The code words of ITU-T T.4 (run lengths, end of line, two-dimensional modes) as lookup
// tables for the CCITT decoders: a table is indexed by the next bits of the data, most
// significant first, and says what code starts there and how many bits it takes.
#pragma once

#include <cstdint>

namespace tiff_fax {

enum TCodeKind : uint8_t {
  kInvalid,      // no code word begins with these bits
  kTerminating,  // a run of 0 to 63 pixels that ends the run
  kMakeUp,       // a run of a multiple of 64 pixels; more codes follow
  kEOL,          // end of line, 000000000001
  kPass,         // two-dimensional modes
  kHorizontal,
  kVertical,   // value: a1 - b1, -3 to 3
  kExtension,  // 0000001xxx; value: xxx (7: uncompressed mode)
};

struct TCode {
  int16_t value;   // run length, or the vertical offset, or the extension number
  uint8_t length;  // bits of the code word
  TCodeKind kind;
};

// Run-length codes of white runs (indexed by the next 12 bits) and black runs (13 bits).
constexpr int kWhiteBits = 12;
constexpr int kBlackBits = 13;
const TCode* WhiteRunTable();
const TCode* BlackRunTable();

// Two-dimensional mode codes, indexed by the next 12 bits (the longest, end of line, has 12).
constexpr int kModeBits = 12;
const TCode* ModeTable();

}  // namespace tiff_fax
