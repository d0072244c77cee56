// Helpers of the TIFF stream decoder tests: small encoders written from the format
// descriptions (so that every case states what it holds), and a minimal reader of the
// first directory of a TIFF file that finds its strips.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

// --- LZW (TIFF): codes MSB first, 9 to 12 bits, the width growing one code early.
struct TLzwEncodeOptions {
  int clearEvery = 0;  // codes between clear codes besides the ones a full table forces; 0: none
  bool neverClear = false;  // keep coding past a full table (bad data: the table overflows)
  bool oldStyle = false;    // LSB-first codes, widths growing one code later (old encoders)
  bool endCode = true;
};
std::vector<uint8_t> EncodeLzw(const std::vector<uint8_t>& data,
                               const TLzwEncodeOptions& options = {});
// Packs a list of codes of the given widths MSB first (hand-made streams).
std::vector<uint8_t> PackCodesMsb(const std::vector<std::pair<uint32_t, int>>& codes);

// --- PackBits: literal runs of up to 128 bytes, repeats of 3 to 128.
std::vector<uint8_t> EncodePackBits(const std::vector<uint8_t>& row);

// --- CCITT: rows of pixels (one byte each, 1 for black) into T.4 / T.6 data.
struct TFaxEncodeOptions {
  int compression = 4;     // 2 modified Huffman, 3 Group 3, 4 Group 4
  bool twoD = false;       // Group 3: two-dimensional coding
  int kFactor = 4;         // Group 3 2D: every k-th row one-dimensional
  bool fillBits = false;   // Group 3: each end of line ends on a byte boundary
  bool leadingEOL = true;  // Group 3: an end of line before the first row
  bool rtc = true;         // Group 3: return to control; Group 4: end of facsimile block
};
std::vector<uint8_t> EncodeFax(const std::vector<std::vector<uint8_t>>& rows, int width,
                               const TFaxEncodeOptions& options);

// Packs pixel rows (1 for black) into rows of the decoder's form: MSB first, white set, pad bits
// set.
std::vector<uint8_t> PackWhiteSet(const std::vector<std::vector<uint8_t>>& rows, int width);

// --- The first directory of a TIFF file, as far as the decoder tests need it.
struct TMiniTiff {
  int width = 0, height = 0, bits = 1, samples = 1, compression = 1, photometric = 0;
  int fillOrder = 1, rowsPerStrip = 0, predictor = 1, planar = 1;
  bool bigEndian = false;
  uint32_t t4Options = 0, t6Options = 0;
  std::vector<uint32_t> stripOffsets, stripByteCounts;
  std::vector<uint32_t> colorMap;  // red entries, then green, then blue
  // The bytes of strip i.
  std::vector<uint8_t> Strip(const std::vector<uint8_t>& file, size_t i) const;
};
bool ParseMiniTiff(const std::vector<uint8_t>& file, TMiniTiff& out);

// 8-bit RGBA of packed 1-bit rows, a set bit white when whiteSet (else black).
std::vector<uint8_t> BitsToRGBA(const std::vector<uint8_t>& packed, int width, int height,
                                bool whiteSet);

}  // namespace qvtest
