/*
 * Encodes data for the TIFF codec tests and reads back the few header fields those tests check.
 * EncodeLzw, PackCodesMsb and EncodeFax all emit codes through TBitWriter, which packs bits into
 * bytes either most or least significant first. EncodePackBits and PackWhiteSet produce bytes
 * directly. ParseMiniTiff walks the first image file directory into a TMiniTiff, whose Strip cuts
 * one strip's bytes out of the same file, and BitsToRGBA expands one-bit pixels into RGBA for
 * comparison with decoder output.
 */
#include "tests/io/tiff_codec_test_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <unordered_map>

namespace qvtest {
namespace {

// Writes codes MSB first (or LSB first) into bytes.
class TBitWriter {
 public:
  // lsbFirst fills each byte from bit 0 upward and takes code bits least significant first;
  // otherwise both run from the top.
  explicit TBitWriter(bool lsbFirst = false) : fLsbFirst(lsbFirst) {}
  void Put(uint32_t code, int length) {
    for (int i = 0; i < length; ++i) {
      const int bit = fLsbFirst ? (code >> i) & 1 : (code >> (length - 1 - i)) & 1;
      // fUsed counts the bits already used in the last byte, 0 to 7; at 0 a fresh zero byte is
      // appended before the bit goes in.
      if (fUsed == 0) fBytes.push_back(0);
      // Only ones need writing, since each byte starts at zero; e.g. MSB-first Put(5, 3) on an
      // empty writer gives 0xA0.
      if (bit != 0) fBytes.back() |= static_cast<uint8_t>(fLsbFirst ? 1 << fUsed : 0x80 >> fUsed);
      fUsed = (fUsed + 1) & 7;
    }
  }
  // Zero bits up to the next byte boundary.
  void Align() { fUsed = 0; }
  // Returns 0 when the last byte is full or nothing has been written yet.
  int BitsToBoundary() const { return fUsed == 0 ? 0 : 8 - fUsed; }
  // Moves the bytes out; call it once, after the last Put.
  std::vector<uint8_t> Take() { return std::move(fBytes); }

 private:
  bool fLsbFirst;
  int fUsed = 0;
  std::vector<uint8_t> fBytes;
};

}  // namespace

std::vector<uint8_t> EncodeLzw(const std::vector<uint8_t>& data, const TLzwEncodeOptions& options) {
  // oldStyle also selects least-significant-first packing. Codes 256 and 257 are clear and end,
  // and new strings start at 258.
  TBitWriter out(options.oldStyle);
  std::unordered_map<uint32_t, uint32_t> table;  // (prefix code << 8 | byte) -> code
  uint32_t next = 258;
  int width = 9;
  int codesSinceClear = 0;
  // The width of the code written while the table holds `count` entries; a decoder, one entry
  // behind, switches at 511 (old encoders: at 512).
  auto widthFor = [&](uint32_t count) {
    const uint32_t shift = options.oldStyle ? 1 : 0;
    // Example: after entry 511 is added, next is 512 and codes take 10 bits; with oldStyle the
    // switch waits until next reaches 513.
    return count >= 2048 + shift ? 12 : count >= 1024 + shift ? 11 : count >= 512 + shift ? 10 : 9;
  };
  auto reset = [&] {
    table.clear();
    next = 258;
    width = 9;
    codesSinceClear = 0;
  };
  auto emit = [&](uint32_t code) {
    out.Put(code, width);
    ++codesSinceClear;
  };
  // The stream opens with a clear code at 9 bits; reset then starts an empty table.
  emit(256);
  reset();
  if (!data.empty()) {
    // w is the code of the longest string matched so far; a single byte is its own code.
    uint32_t w = data[0];
    for (size_t i = 1; i < data.size(); ++i) {
      const uint32_t key = (w << 8) | data[i];
      const auto found = table.find(key);
      // The extended string is already known, so matching continues from its code.
      if (found != table.end()) {
        w = found->second;
        continue;
      }
      emit(w);
      // The table stops growing at code 4095; with neverClear the encoder then keeps emitting
      // 12-bit codes without adding entries.
      if (next < 4096) table[key] = next++;
      width = widthFor(next);
      w = data[i];
      // Clearing at 4094 keeps codes within 12 bits; clearEvery forces earlier clears after that
      // many codes.
      const bool full = !options.neverClear && next >= 4094;
      if (full || (options.clearEvery > 0 && codesSinceClear >= options.clearEvery)) {
        emit(256);
        reset();
      }
    }
    // The last matched string still has to be written.
    emit(w);
    // The end code is read after the decoder has added its last entry.
    width = widthFor(std::min<uint32_t>(next + 1, 4096));
  }
  // Without data, the output is the clear code plus, when asked, the end code, both at 9 bits.
  if (options.endCode) emit(257);
  return out.Take();
}

std::vector<uint8_t> PackCodesMsb(const std::vector<std::pair<uint32_t, int>>& codes) {
  TBitWriter out;
  // Each code uses its own width, and the last byte is zero-padded.
  for (const auto& [code, width] : codes) out.Put(code, width);
  return out.Take();
}

std::vector<uint8_t> EncodePackBits(const std::vector<uint8_t>& row) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < row.size()) {
    size_t run = 1;
    while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 3) {
      // The header is 1 - run as a signed byte: a run of 3 gives 0xFE and 128 gives 0x81, so 0x80
      // is never written.
      out.push_back(static_cast<uint8_t>(1 - static_cast<int>(run)));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    // A literal run up to the next repeat of three.
    size_t end = i;
    while (end < row.size() && end - i < 128) {
      // A literal stops before three equal bytes so they can become a run, but a pair stays inside
      // the literal; e.g. {1, 1, 2} becomes header 2 followed by 1, 1, 2.
      if (end + 2 < row.size() && row[end] == row[end + 1] && row[end] == row[end + 2]) break;
      ++end;
    }
    // end - i is 1 to 128, so the header is 0 to 127.
    out.push_back(static_cast<uint8_t>(end - i - 1));
    out.insert(out.end(), row.begin() + static_cast<ptrdiff_t>(i),
               row.begin() + static_cast<ptrdiff_t>(end));
    i = end;
  }
  return out;
}

namespace {

// T.4 code words as (bits, length).
struct TWord {
  uint16_t bits;
  uint8_t length;
};
constexpr TWord kWhiteTerm[64] = {
    {0x35, 8}, {0x07, 6}, {0x7, 4},  {0x8, 4},  {0xB, 4},  {0xC, 4},  {0xE, 4},  {0xF, 4},
    {0x13, 5}, {0x14, 5}, {0x7, 5},  {0x8, 5},  {0x8, 6},  {0x3, 6},  {0x34, 6}, {0x35, 6},
    {0x2A, 6}, {0x2B, 6}, {0x27, 7}, {0xC, 7},  {0x8, 7},  {0x17, 7}, {0x3, 7},  {0x4, 7},
    {0x28, 7}, {0x2B, 7}, {0x13, 7}, {0x24, 7}, {0x18, 7}, {0x2, 8},  {0x3, 8},  {0x1A, 8},
    {0x1B, 8}, {0x12, 8}, {0x13, 8}, {0x14, 8}, {0x15, 8}, {0x16, 8}, {0x17, 8}, {0x28, 8},
    {0x29, 8}, {0x2A, 8}, {0x2B, 8}, {0x2C, 8}, {0x2D, 8}, {0x4, 8},  {0x5, 8},  {0xA, 8},
    {0xB, 8},  {0x52, 8}, {0x53, 8}, {0x54, 8}, {0x55, 8}, {0x24, 8}, {0x25, 8}, {0x58, 8},
    {0x59, 8}, {0x5A, 8}, {0x5B, 8}, {0x4A, 8}, {0x4B, 8}, {0x32, 8}, {0x33, 8}, {0x34, 8},
};
constexpr TWord kBlackTerm[64] = {
    {0x37, 10}, {0x2, 3},   {0x3, 2},   {0x2, 2},   {0x3, 3},   {0x3, 4},   {0x2, 4},   {0x3, 5},
    {0x5, 6},   {0x4, 6},   {0x4, 7},   {0x5, 7},   {0x7, 7},   {0x4, 8},   {0x7, 8},   {0x18, 9},
    {0x17, 10}, {0x18, 10}, {0x8, 10},  {0x67, 11}, {0x68, 11}, {0x6C, 11}, {0x37, 11}, {0x28, 11},
    {0x17, 11}, {0x18, 11}, {0xCA, 12}, {0xCB, 12}, {0xCC, 12}, {0xCD, 12}, {0x68, 12}, {0x69, 12},
    {0x6A, 12}, {0x6B, 12}, {0xD2, 12}, {0xD3, 12}, {0xD4, 12}, {0xD5, 12}, {0xD6, 12}, {0xD7, 12},
    {0x6C, 12}, {0x6D, 12}, {0xDA, 12}, {0xDB, 12}, {0x54, 12}, {0x55, 12}, {0x56, 12}, {0x57, 12},
    {0x64, 12}, {0x65, 12}, {0x52, 12}, {0x53, 12}, {0x24, 12}, {0x37, 12}, {0x38, 12}, {0x27, 12},
    {0x28, 12}, {0x58, 12}, {0x59, 12}, {0x2B, 12}, {0x2C, 12}, {0x5A, 12}, {0x66, 12}, {0x67, 12},
};
// Make-up codes for 64 x (index + 1), up to 1728.
constexpr TWord kWhiteMakeUp[27] = {
    {0x1B, 5}, {0x12, 5}, {0x17, 6}, {0x37, 7}, {0x36, 8}, {0x37, 8}, {0x64, 8},
    {0x65, 8}, {0x68, 8}, {0x67, 8}, {0xCC, 9}, {0xCD, 9}, {0xD2, 9}, {0xD3, 9},
    {0xD4, 9}, {0xD5, 9}, {0xD6, 9}, {0xD7, 9}, {0xD8, 9}, {0xD9, 9}, {0xDA, 9},
    {0xDB, 9}, {0x98, 9}, {0x99, 9}, {0x9A, 9}, {0x18, 6}, {0x9B, 9},
};
constexpr TWord kBlackMakeUp[27] = {
    {0xF, 10},  {0xC8, 12}, {0xC9, 12}, {0x5B, 12}, {0x33, 12}, {0x34, 12}, {0x35, 12},
    {0x6C, 13}, {0x6D, 13}, {0x4A, 13}, {0x4B, 13}, {0x4C, 13}, {0x4D, 13}, {0x72, 13},
    {0x73, 13}, {0x74, 13}, {0x75, 13}, {0x76, 13}, {0x77, 13}, {0x52, 13}, {0x53, 13},
    {0x54, 13}, {0x55, 13}, {0x5A, 13}, {0x5B, 13}, {0x64, 13}, {0x65, 13},
};
// Make-up codes of both colours for 1792 + 64 x index, up to 2560.
constexpr TWord kSharedMakeUp[13] = {
    {0x8, 11},  {0xC, 11},  {0xD, 11},  {0x12, 12}, {0x13, 12}, {0x14, 12}, {0x15, 12},
    {0x16, 12}, {0x17, 12}, {0x1C, 12}, {0x1D, 12}, {0x1E, 12}, {0x1F, 12},
};
constexpr TWord kEOL{1, 12};
constexpr TWord kPass{1, 4}, kHorizontal{1, 3};
// Vertical modes for a1 - b1 from -3 to 3.
constexpr TWord kVertical[7] = {{0x2, 7}, {0x2, 6}, {0x2, 3}, {0x1, 1},
                                {0x3, 3}, {0x3, 6}, {0x3, 7}};

void PutWord(TBitWriter& out, const TWord& w) {
  out.Put(w.bits, w.length);
}

void PutRun(TBitWriter& out, int run, bool black) {
  // Runs of 2560 or more first take as many whole 2560 make-up codes as needed.
  while (run >= 2560) {
    PutWord(out, kSharedMakeUp[12]);
    run -= 2560;
  }
  if (run >= 1792) {
    // Example: 1800 picks index (1800 - 1792) / 64 = 0 and leaves 1800 % 64 = 8; taking % 64 works
    // because every make-up length is a multiple of 64.
    PutWord(out, kSharedMakeUp[(run - 1792) / 64]);
    run %= 64;
  } else if (run >= 64) {
    // The table is picked before it is indexed: GCC's bounds check misreads an index into
    // (black ? a : b) as an index of -1.
    const TWord* makeUp = black ? kBlackMakeUp : kWhiteMakeUp;
    // Example: 130 picks index 130 / 64 - 1 = 1, the code for 128, and leaves 2; runs of 1728 to
    // 1791 take index 26.
    PutWord(out, makeUp[run / 64 - 1]);
    run %= 64;
  }
  const TWord* term = black ? kBlackTerm : kWhiteTerm;
  // Every run ends with a terminating code, even a remainder of 0, e.g. after exactly 64 or 2560.
  PutWord(out, term[run]);
}

// The colour of pixel x of a line (the imaginary pixel before the first is white).
int ColorAt(const std::vector<uint8_t>& line, int x) {
  // Pixels are 0 for white and 1 for black.
  return x < 0 ? 0 : line[static_cast<size_t>(x)];
}

// The first changing element after x (a pixel whose colour differs from the one before),
// or width when there is none.
int NextChange(const std::vector<uint8_t>& line, int width, int x) {
  // Starting at max(x + 1, 0) lets x = -1 stand for the imaginary white pixel, so a black pixel 0
  // counts as a change.
  for (int p = std::max(x + 1, 0); p < width; ++p)
    if (ColorAt(line, p) != ColorAt(line, p - 1)) return p;
  return width;
}

void Encode1DRow(TBitWriter& out, const std::vector<uint8_t>& line, int width) {
  // Each row starts with a white run, which is 0 long when pixel 0 is black.
  int a0 = 0, color = 0;
  while (a0 < width) {
    int a1 = a0;
    while (a1 < width && line[static_cast<size_t>(a1)] == color) ++a1;
    PutRun(out, a1 - a0, color == 1);
    a0 = a1;
    color ^= 1;
  }
}

// Two-dimensional coding of a line against the line above it, as T.4 describes it.
void Encode2DRow(TBitWriter& out, const std::vector<uint8_t>& line, const std::vector<uint8_t>& ref,
                 int width) {
  // a0 starts on the imaginary pixel before the line.
  int a0 = -1, color = 0;
  while (a0 < width) {
    const int a1 = NextChange(line, width, a0);
    const int a2 = NextChange(line, width, a1);
    // b1: the first changing element of the reference line after a0 whose colour is not a0's.
    int b1 = NextChange(ref, width, a0);
    while (b1 < width && ColorAt(ref, b1) == color) b1 = NextChange(ref, width, b1);
    const int b2 = NextChange(ref, width, b1);
    // Pass mode: the reference pair ends before a1, so a0 moves under b2 and the colour is kept.
    if (b2 < a1) {
      PutWord(out, kPass);
      a0 = b2;
    } else if (std::abs(a1 - b1) <= 3) {
      // Vertical mode covers a1 - b1 from -3 to 3, e.g. a1 = b1 uses kVertical[3]; a1 becomes the
      // new a0 and the colour flips.
      PutWord(out, kVertical[a1 - b1 + 3]);
      a0 = a1;
      color ^= 1;
    } else {
      PutWord(out, kHorizontal);
      // Horizontal mode writes two runs, a0 to a1 in the current colour and a1 to a2 in the other;
      // max keeps the first run from counting the imaginary pixel at -1.
      PutRun(out, a1 - std::max(a0, 0), color == 1);
      PutRun(out, a2 - a1, color == 0);
      // Two runs bring back the same colour, so color is not flipped.
      a0 = a2;
    }
  }
}

}  // namespace

std::vector<uint8_t> EncodeFax(const std::vector<std::vector<uint8_t>>& rows, int width,
                               const TFaxEncodeOptions& options) {
  TBitWriter out;
  // The first row is coded against an all-white reference line of the row width.
  const std::vector<uint8_t> white(static_cast<size_t>(width), 0);
  auto putEOL = [&] {
    // Fill bits: zeros so that the end of line ends on a byte boundary.
    if (options.fillBits) out.Put(0, (out.BitsToBoundary() + 8 - 12 % 8) % 8);
    PutWord(out, kEOL);
  };
  for (size_t y = 0; y < rows.size(); ++y) {
    const std::vector<uint8_t>& ref = y == 0 ? white : rows[y - 1];
    switch (options.compression) {
      // Compression 2 codes each row one-dimensionally from a byte boundary, with no EOL.
      case 2:
        out.Align();
        Encode1DRow(out, rows[y], width);
        break;
      case 3: {
        // With twoD, rows whose index is a multiple of kFactor are one-dimensional and the rest
        // two-dimensional; without it, all are one-dimensional. Example: kFactor 2 makes rows 0, 2
        // and 4 one-dimensional.
        const bool oneD = !options.twoD || y % static_cast<size_t>(options.kFactor) == 0;
        // Every row but the first follows an EOL; the first gets one only with leadingEOL.
        if (y > 0 || options.leadingEOL) {
          putEOL();
          // With twoD, the bit after the EOL is 1 before a one-dimensional row and 0 before a
          // two-dimensional one.
          if (options.twoD) out.Put(oneD ? 1 : 0, 1);
        }
        if (oneD)
          Encode1DRow(out, rows[y], width);
        else
          Encode2DRow(out, rows[y], ref, width);
        break;
      }
      // Any other compression codes every row two-dimensionally against the row above, with no
      // EOLs.
      default:
        Encode2DRow(out, rows[y], ref, width);
    }
  }
  if (options.rtc) {
    // The end marker is six EOLs for compression 3 and two for compression 4; any other
    // compression writes none.
    const int eols = options.compression == 3 ? 6 : options.compression == 4 ? 2 : 0;
    for (int i = 0; i < eols; ++i) {
      putEOL();
      // In two-dimensional T.4, each of those EOLs also carries a 1 tag bit.
      if (options.compression == 3 && options.twoD) out.Put(1, 1);
    }
  }
  return out.Take();
}

std::vector<uint8_t> PackWhiteSet(const std::vector<std::vector<uint8_t>>& rows, int width) {
  const size_t rowBytes = static_cast<size_t>(width + 7) / 8;
  // Starting at 0xFF makes white bits 1, and the padding bits at each row end also stay 1.
  std::vector<uint8_t> packed(rowBytes * rows.size(), 0xFF);
  for (size_t y = 0; y < rows.size(); ++y)
    for (int x = 0; x < width; ++x)
      if (rows[y][static_cast<size_t>(x)] != 0)
        packed[y * rowBytes + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
  return packed;
}

bool ParseMiniTiff(const std::vector<uint8_t>& file, TMiniTiff& out) {
  if (file.size() < 8) return false;
  // Any first byte other than 'I' is taken as big-endian.
  const bool little = file[0] == 'I';
  out.bigEndian = !little;
  auto u16 = [&](size_t at) -> uint32_t {
    // Reads past the end give 0 instead of reading outside file, so a truncated directory yields
    // zero fields.
    if (at + 2 > file.size()) return 0;
    return little ? file[at] | file[at + 1] << 8 : file[at] << 8 | file[at + 1];
  };
  auto u32 = [&](size_t at) -> uint32_t {
    if (at + 4 > file.size()) return 0;
    // The four bytes are built from two 16-bit halves in the file's byte order.
    return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
  };
  // Only the first directory is read, at the offset stored in bytes 4 to 7.
  const size_t ifd = u32(4);
  const uint32_t entries = u16(ifd);
  for (uint32_t i = 0; i < entries; ++i) {
    const size_t e = ifd + 2 + i * 12;
    const uint32_t tag = u16(e), type = u16(e + 2), count = u32(e + 4);
    // Type 3 values take 2 bytes each; every other type is read as 4-byte values.
    const size_t size = type == 3 ? 2 : 4;
    // Values that fit in the 4 value bytes sit in the entry itself, and larger ones are at the
    // offset stored there; e.g. two type 3 values are inline, three are not.
    const size_t at = count * size <= 4 ? e + 8 : u32(e + 8);
    std::vector<uint32_t> values;
    for (uint32_t k = 0; k < count; ++k)
      values.push_back(type == 3 ? u16(at + k * 2) : u32(at + k * 4));
    // Scalar tags keep only the first value, which is 0 when count is 0.
    const uint32_t v = values.empty() ? 0 : values[0];
    switch (tag) {
      case 256:
        out.width = static_cast<int>(v);
        break;
      case 257:
        out.height = static_cast<int>(v);
        break;
      case 258:
        out.bits = static_cast<int>(v);
        break;
      case 259:
        out.compression = static_cast<int>(v);
        break;
      case 262:
        out.photometric = static_cast<int>(v);
        break;
      case 266:
        out.fillOrder = static_cast<int>(v);
        break;
      case 273:
        out.stripOffsets = values;
        break;
      case 277:
        out.samples = static_cast<int>(v);
        break;
      case 278:
        out.rowsPerStrip = static_cast<int>(v);
        break;
      case 279:
        out.stripByteCounts = values;
        break;
      case 292:
        out.t4Options = v;
        break;
      case 293:
        out.t6Options = v;
        break;
      case 317:
        out.predictor = static_cast<int>(v);
        break;
      case 284:
        out.planar = static_cast<int>(v);
        break;
      case 320:
        out.colorMap = values;
        break;
      default:
        break;
    }
  }
  // A missing or too-large rows-per-strip value means the whole image is one strip.
  if (out.rowsPerStrip <= 0 || out.rowsPerStrip > out.height) out.rowsPerStrip = out.height;
  // Succeeds only with a positive size and non-empty strip offsets and byte counts of equal
  // length.
  return out.width > 0 && out.height > 0 && !out.stripOffsets.empty() &&
         out.stripOffsets.size() == out.stripByteCounts.size();
}

std::vector<uint8_t> TMiniTiff::Strip(const std::vector<uint8_t>& file, size_t i) const {
  // i must be below the strip count; offsets and ends past the file are clamped, so such a strip
  // comes back short or empty.
  const size_t begin = std::min<size_t>(stripOffsets[i], file.size());
  const size_t end = std::min<size_t>(begin + stripByteCounts[i], file.size());
  return std::vector<uint8_t>(file.begin() + static_cast<ptrdiff_t>(begin),
                              file.begin() + static_cast<ptrdiff_t>(end));
}

std::vector<uint8_t> BitsToRGBA(const std::vector<uint8_t>& packed, int width, int height,
                                bool whiteSet) {
  const size_t rowBytes = static_cast<size_t>(width + 7) / 8;
  // Every byte starts at 255, so alpha is opaque everywhere.
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 255);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool set =
          (packed[static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) / 8] >> (7 - x % 8)) &
          1;
      // A set bit is white when whiteSet is true and black otherwise; bits are read most
      // significant first within each padded row.
      const uint8_t level = set == whiteSet ? 255 : 0;
      uint8_t* p =
          &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
      p[0] = p[1] = p[2] = level;
    }
  return rgba;
}

}  // namespace qvtest
