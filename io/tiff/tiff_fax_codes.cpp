/*
 * Builds the decoders' lookup tables from the code words, written as strings of '0' and '1'. Enter
 * turns each string into a number and fills every table slot whose leading bits are that code
 * word, so one lookup of the next bits gives the code's value, length and kind. MakeRunTable fills
 * one run table per colour, and ModeTable fills the mode table. Each public function builds its
 * table on its first call and hands out a pointer into it. The decoder indexes a table with
 * Peek(kWhiteBits), Peek(kBlackBits) or Peek(kModeBits) and then consumes only `length` bits.
 */
#include "io/tiff/tiff_fax_codes.h"

#include <cstddef>
#include <vector>

namespace tiff_fax {
namespace {

// A code word as written in the recommendation's tables, and what it stands for.
struct TWord {
  // Read most significant bit first; any character other than '1' counts as a zero bit, and the
  // string's length is the code's bit length.
  const char* bits;
  // A run length (at most 2560, which fits int16_t), a vertical offset from -3 to 3, or an
  // extension number.
  int16_t value;
  // What the decoder does with the code; make-up codes tell ReadRun to keep reading codes of the
  // same run.
  TCodeKind kind;
};

// Table 2/T.4: terminating codes (runs 0 to 63).
constexpr TWord kWhiteTerminating[] = {
    {"00110101", 0, kTerminating},  {"000111", 1, kTerminating},    {"0111", 2, kTerminating},
    {"1000", 3, kTerminating},      {"1011", 4, kTerminating},      {"1100", 5, kTerminating},
    {"1110", 6, kTerminating},      {"1111", 7, kTerminating},      {"10011", 8, kTerminating},
    {"10100", 9, kTerminating},     {"00111", 10, kTerminating},    {"01000", 11, kTerminating},
    {"001000", 12, kTerminating},   {"000011", 13, kTerminating},   {"110100", 14, kTerminating},
    {"110101", 15, kTerminating},   {"101010", 16, kTerminating},   {"101011", 17, kTerminating},
    {"0100111", 18, kTerminating},  {"0001100", 19, kTerminating},  {"0001000", 20, kTerminating},
    {"0010111", 21, kTerminating},  {"0000011", 22, kTerminating},  {"0000100", 23, kTerminating},
    {"0101000", 24, kTerminating},  {"0101011", 25, kTerminating},  {"0010011", 26, kTerminating},
    {"0100100", 27, kTerminating},  {"0011000", 28, kTerminating},  {"00000010", 29, kTerminating},
    {"00000011", 30, kTerminating}, {"00011010", 31, kTerminating}, {"00011011", 32, kTerminating},
    {"00010010", 33, kTerminating}, {"00010011", 34, kTerminating}, {"00010100", 35, kTerminating},
    {"00010101", 36, kTerminating}, {"00010110", 37, kTerminating}, {"00010111", 38, kTerminating},
    {"00101000", 39, kTerminating}, {"00101001", 40, kTerminating}, {"00101010", 41, kTerminating},
    {"00101011", 42, kTerminating}, {"00101100", 43, kTerminating}, {"00101101", 44, kTerminating},
    {"00000100", 45, kTerminating}, {"00000101", 46, kTerminating}, {"00001010", 47, kTerminating},
    {"00001011", 48, kTerminating}, {"01010010", 49, kTerminating}, {"01010011", 50, kTerminating},
    {"01010100", 51, kTerminating}, {"01010101", 52, kTerminating}, {"00100100", 53, kTerminating},
    {"00100101", 54, kTerminating}, {"01011000", 55, kTerminating}, {"01011001", 56, kTerminating},
    {"01011010", 57, kTerminating}, {"01011011", 58, kTerminating}, {"01001010", 59, kTerminating},
    {"01001011", 60, kTerminating}, {"00110010", 61, kTerminating}, {"00110011", 62, kTerminating},
    {"00110100", 63, kTerminating},
};

// Black terminating codes run up to 12 bits and black make-up codes up to 13, which is why black
// tables are indexed by 13 bits and white ones by 12.
constexpr TWord kBlackTerminating[] = {
    {"0000110111", 0, kTerminating},
    {"010", 1, kTerminating},
    {"11", 2, kTerminating},
    {"10", 3, kTerminating},
    {"011", 4, kTerminating},
    {"0011", 5, kTerminating},
    {"0010", 6, kTerminating},
    {"00011", 7, kTerminating},
    {"000101", 8, kTerminating},
    {"000100", 9, kTerminating},
    {"0000100", 10, kTerminating},
    {"0000101", 11, kTerminating},
    {"0000111", 12, kTerminating},
    {"00000100", 13, kTerminating},
    {"00000111", 14, kTerminating},
    {"000011000", 15, kTerminating},
    {"0000010111", 16, kTerminating},
    {"0000011000", 17, kTerminating},
    {"0000001000", 18, kTerminating},
    {"00001100111", 19, kTerminating},
    {"00001101000", 20, kTerminating},
    {"00001101100", 21, kTerminating},
    {"00000110111", 22, kTerminating},
    {"00000101000", 23, kTerminating},
    {"00000010111", 24, kTerminating},
    {"00000011000", 25, kTerminating},
    {"000011001010", 26, kTerminating},
    {"000011001011", 27, kTerminating},
    {"000011001100", 28, kTerminating},
    {"000011001101", 29, kTerminating},
    {"000001101000", 30, kTerminating},
    {"000001101001", 31, kTerminating},
    {"000001101010", 32, kTerminating},
    {"000001101011", 33, kTerminating},
    {"000011010010", 34, kTerminating},
    {"000011010011", 35, kTerminating},
    {"000011010100", 36, kTerminating},
    {"000011010101", 37, kTerminating},
    {"000011010110", 38, kTerminating},
    {"000011010111", 39, kTerminating},
    {"000001101100", 40, kTerminating},
    {"000001101101", 41, kTerminating},
    {"000011011010", 42, kTerminating},
    {"000011011011", 43, kTerminating},
    {"000001010100", 44, kTerminating},
    {"000001010101", 45, kTerminating},
    {"000001010110", 46, kTerminating},
    {"000001010111", 47, kTerminating},
    {"000001100100", 48, kTerminating},
    {"000001100101", 49, kTerminating},
    {"000001010010", 50, kTerminating},
    {"000001010011", 51, kTerminating},
    {"000000100100", 52, kTerminating},
    {"000000110111", 53, kTerminating},
    {"000000111000", 54, kTerminating},
    {"000000100111", 55, kTerminating},
    {"000000101000", 56, kTerminating},
    {"000001011000", 57, kTerminating},
    {"000001011001", 58, kTerminating},
    {"000000101011", 59, kTerminating},
    {"000000101100", 60, kTerminating},
    {"000001011010", 61, kTerminating},
    {"000001100110", 62, kTerminating},
    {"000001100111", 63, kTerminating},
};

// Table 3a/T.4: make-up codes (runs 64 to 1728).
constexpr TWord kWhiteMakeUp[] = {
    {"11011", 64, kMakeUp},       {"10010", 128, kMakeUp},      {"010111", 192, kMakeUp},
    {"0110111", 256, kMakeUp},    {"00110110", 320, kMakeUp},   {"00110111", 384, kMakeUp},
    {"01100100", 448, kMakeUp},   {"01100101", 512, kMakeUp},   {"01101000", 576, kMakeUp},
    {"01100111", 640, kMakeUp},   {"011001100", 704, kMakeUp},  {"011001101", 768, kMakeUp},
    {"011010010", 832, kMakeUp},  {"011010011", 896, kMakeUp},  {"011010100", 960, kMakeUp},
    {"011010101", 1024, kMakeUp}, {"011010110", 1088, kMakeUp}, {"011010111", 1152, kMakeUp},
    {"011011000", 1216, kMakeUp}, {"011011001", 1280, kMakeUp}, {"011011010", 1344, kMakeUp},
    {"011011011", 1408, kMakeUp}, {"010011000", 1472, kMakeUp}, {"010011001", 1536, kMakeUp},
    {"010011010", 1600, kMakeUp}, {"011000", 1664, kMakeUp},    {"010011011", 1728, kMakeUp},
};

// Some of these codes are 13 bits long, so they fit only in the 13-bit black table.
constexpr TWord kBlackMakeUp[] = {
    {"0000001111", 64, kMakeUp},      {"000011001000", 128, kMakeUp},
    {"000011001001", 192, kMakeUp},   {"000001011011", 256, kMakeUp},
    {"000000110011", 320, kMakeUp},   {"000000110100", 384, kMakeUp},
    {"000000110101", 448, kMakeUp},   {"0000001101100", 512, kMakeUp},
    {"0000001101101", 576, kMakeUp},  {"0000001001010", 640, kMakeUp},
    {"0000001001011", 704, kMakeUp},  {"0000001001100", 768, kMakeUp},
    {"0000001001101", 832, kMakeUp},  {"0000001110010", 896, kMakeUp},
    {"0000001110011", 960, kMakeUp},  {"0000001110100", 1024, kMakeUp},
    {"0000001110101", 1088, kMakeUp}, {"0000001110110", 1152, kMakeUp},
    {"0000001110111", 1216, kMakeUp}, {"0000001010010", 1280, kMakeUp},
    {"0000001010011", 1344, kMakeUp}, {"0000001010100", 1408, kMakeUp},
    {"0000001010101", 1472, kMakeUp}, {"0000001011010", 1536, kMakeUp},
    {"0000001011011", 1600, kMakeUp}, {"0000001100100", 1664, kMakeUp},
    {"0000001100101", 1728, kMakeUp},
};

// Table 3b/T.4: make-up codes shared by both colours (runs 1792 to 2560), and end of line.
constexpr TWord kSharedMakeUp[] = {
    {"00000001000", 1792, kMakeUp},  {"00000001100", 1856, kMakeUp},
    {"00000001101", 1920, kMakeUp},  {"000000010010", 1984, kMakeUp},
    {"000000010011", 2048, kMakeUp}, {"000000010100", 2112, kMakeUp},
    {"000000010101", 2176, kMakeUp}, {"000000010110", 2240, kMakeUp},
    {"000000010111", 2304, kMakeUp}, {"000000011100", 2368, kMakeUp},
    {"000000011101", 2432, kMakeUp}, {"000000011110", 2496, kMakeUp},
    {"000000011111", 2560, kMakeUp}, {"000000000001", 0, kEOL},
};

// Table 4/T.4: two-dimensional mode codes.
constexpr TWord kModes[] = {
    {"0001", 0, kPass},
    {"001", 0, kHorizontal},
    {"1", 0, kVertical},
    {"011", 1, kVertical},
    {"000011", 2, kVertical},
    {"0000011", 3, kVertical},
    {"010", -1, kVertical},
    {"000010", -2, kVertical},
    {"0000010", -3, kVertical},
    {"0000001000", 0, kExtension},
    {"0000001001", 1, kExtension},
    {"0000001010", 2, kExtension},
    {"0000001011", 3, kExtension},
    {"0000001100", 4, kExtension},
    {"0000001101", 5, kExtension},
    {"0000001110", 6, kExtension},
    {"0000001111", 7, kExtension},
    {"000000000001", 0, kEOL},
};

// Precondition: no word may be longer than indexBits, since free would then be negative and the
// shift below undefined. If two words shared slots, the one entered later would overwrite the
// earlier one.
template <size_t N>
void Enter(std::vector<TCode>& table, int indexBits, const TWord (&words)[N]) {
  for (const TWord& w : words) {
    // Counted while parsing, so the stored length is exactly the number of characters in the
    // string.
    int length = 0;
    uint32_t code = 0;
    for (const char* p = w.bits; *p != '\0'; ++p, ++length)
      code = (code << 1) | (*p == '1' ? 1u : 0u);
    // Every index whose leading bits are the code word.
    const int free = indexBits - length;
    // The code sits in the top bits of the index and every value of the free low bits maps to it.
    // For example, a 4-bit code 1011 in a 12-bit table has free = 8 and fills the 256 slots 0xB00
    // to 0xBFF.
    const uint32_t first = code << free;
    // With free = 0 (a code as long as the index) the loop fills exactly one slot.
    for (uint32_t i = 0; i < (1u << free); ++i)
      table[first | i] = TCode{w.value, static_cast<uint8_t>(length), w.kind};
  }
}

// Yields 1 << indexBits entries: 4096 for white and 8192 for black.
std::vector<TCode> MakeRunTable(int indexBits, bool white) {
  // Slots that begin no code word stay kInvalid with length 0. ReadRun stops on them without
  // consuming anything, and the caller can then look for uncompressed mode or an end of line.
  std::vector<TCode> table(size_t{1} << indexBits, TCode{0, 0, kInvalid});
  if (white) {
    Enter(table, indexBits, kWhiteTerminating);
    Enter(table, indexBits, kWhiteMakeUp);
  } else {
    Enter(table, indexBits, kBlackTerminating);
    Enter(table, indexBits, kBlackMakeUp);
  }
  // The shared make-up codes and the end-of-line code go into both colours' tables. That lets
  // ReadRun report kEOL whichever colour it is reading, and lets long runs of either colour add
  // 1792 to 2560 pixels.
  Enter(table, indexBits, kSharedMakeUp);
  return table;
}

}  // namespace

const TCode* WhiteRunTable() {
  // Built once on the first call (C++ makes this initialisation thread-safe). The returned pointer
  // stays valid until program exit because the vector is never changed afterwards.
  static const std::vector<TCode> table = MakeRunTable(kWhiteBits, true);
  return table.data();
}

const TCode* BlackRunTable() {
  static const std::vector<TCode> table = MakeRunTable(kBlackBits, false);
  return table.data();
}

const TCode* ModeTable() {
  // A lambda called at once, so the one-time static initialisation can hold the building steps.
  // The mode table has no colour, so it needs no MakeRunTable call.
  static const std::vector<TCode> table = [] {
    std::vector<TCode> t(size_t{1} << kModeBits, TCode{0, 0, kInvalid});
    // The longest mode code, the 12-bit end of line, needs no free bits, so kModeBits of 12 is the
    // smallest index width that holds every mode.
    Enter(t, kModeBits, kModes);
    return t;
  }();
  return table.data();
}

}  // namespace tiff_fax
