#include "io/tiff/tiff_fax.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "io/tiff/tiff_bit_order.h"
#include "io/tiff/tiff_fax_codes.h"

using namespace tiff_fax;

namespace {

constexpr int kWhite = 0;
constexpr int kBlack = 1;
// Entries after a line's changing elements, so that b1 and b2 never need a bounds check.
constexpr int kSentinels = 4;
constexpr int32_t kMaxRun = 1 << 30;

// Clears the bits of pixels [x0, x1) of a packed row (a set bit is white).
void PaintBlack(uint8_t* row, int32_t x0, int32_t x1) {
  if (x0 >= x1) return;
  const int32_t b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
  const uint8_t head = static_cast<uint8_t>(0xFF >> (x0 & 7));
  const uint8_t tail = static_cast<uint8_t>(0xFF << (7 - ((x1 - 1) & 7)));
  if (b0 == b1) {
    row[b0] &= static_cast<uint8_t>(~(head & tail));
    return;
  }
  row[b0] &= static_cast<uint8_t>(~head);
  if (b1 > b0 + 1) std::memset(row + b0 + 1, 0, static_cast<size_t>(b1 - b0 - 1));
  row[b1] &= static_cast<uint8_t>(~tail);
}

}  // namespace

struct TTIFFFaxDecoder::TState {
  enum TRow { kRowDone, kRowBroken, kNoRow };

  const uint8_t* data;
  size_t size;
  int32_t width;
  TTIFFFaxOptions options;
  bool reversed;

  // The bit reader: the next bits left-aligned in `bits`, `count` of them valid; bytes past
  // the data read as zeros, and bitsLeft (real bits not yet consumed) goes negative then.
  size_t pos = 0;
  uint64_t bits = 0;
  int32_t count = 0;
  int64_t bitsLeft;

  // Changing elements (positions where the colour changes, the first one to black) of the
  // line being decoded and of the reference line, each followed by sentinels at the width.
  std::vector<int32_t> line, reference;
  int32_t changes = 0;
  int32_t maxChanges;
  bool firstRow = true;
  bool sawEOL = false;
  int32_t damagedRows = 0;
  bool ended = false;
  bool failed = false;

  const TCode* whiteRuns = WhiteRunTable();
  const TCode* blackRuns = BlackRunTable();
  const TCode* modes = ModeTable();

  TState(const uint8_t* d, size_t n, int32_t w, const TTIFFFaxOptions& o)
      : data(d),
        size(n),
        width(std::max(w, 0)),
        options(o),
        reversed(o.FillOrder == 2),
        bitsLeft(static_cast<int64_t>(n) * 8),
        // A line has at most two changes per pixel (runs of none count), and each change
        // takes at least one bit of the data.
        maxChanges(static_cast<int32_t>(
            std::min<int64_t>(2 * int64_t{width}, 8 * static_cast<int64_t>(n)) + 16)) {
    line.assign(static_cast<size_t>(maxChanges) + kSentinels, width);
    reference.assign(line.size(), width);
  }

  void Refill() {
    while (count <= 56) {
      uint8_t b = 0;
      if (pos < size) b = reversed ? kTIFFReversedBits[data[pos]] : data[pos];
      ++pos;
      bits |= uint64_t{b} << (56 - count);
      count += 8;
    }
  }
  uint32_t Peek(int n) {
    if (count < n) Refill();
    return static_cast<uint32_t>(bits >> (64 - n));
  }
  void Consume(int n) {
    bits <<= n;
    count -= n;
    bitsLeft -= n;
  }
  bool Overrun() const { return bitsLeft < 0; }
  // True when nothing but zero bits is left (padding after the last row).
  bool OnlyZerosLeft() {
    if (bitsLeft <= 0) return true;
    Refill();
    const int64_t inBuffer = std::min<int64_t>(count, bitsLeft);
    if (inBuffer > 0 && (bits >> (64 - inBuffer)) != 0) return false;
    for (size_t i = pos; i < size; ++i)
      if (data[i] != 0) return false;
    return true;
  }
  void AlignToByte() {
    const int64_t consumed = static_cast<int64_t>(size) * 8 - bitsLeft;
    const int32_t skip = static_cast<int32_t>((8 - (consumed & 7)) & 7);
    if (skip > 0) {
      Peek(skip);
      Consume(skip);
    }
  }

  // Skips everything up to and including the next end-of-line code; false when the data
  // ends first.
  bool SkipToEOL() {
    int64_t zeros = 0;
    while (SkipZeroWords(zeros)) {
      const int lead = __builtin_clzll(bits);
      Consume(lead);
      Consume(1);
      if (Overrun()) return false;
      if (zeros + lead >= 11) return true;
      zeros = 0;
    }
    return false;
  }

  // Skips buffered words that are all zero bits, counting them in zeros; false when the data
  // ends first, else the buffer holds a set bit.
  bool SkipZeroWords(int64_t& zeros) {
    for (;;) {
      Refill();
      if (bitsLeft <= 0) return false;
      if (bits != 0) return true;
      zeros += count;
      bitsLeft -= count;
      count = 0;
    }
  }

  // Skips fill bits and one end-of-line code when they come next (or only looks whether they
  // do); false, with nothing consumed, when the next bits are not an end of line.
  bool SkipEOL(bool consume = true) {
    const uint64_t saveBits = bits;
    const int32_t saveCount = count;
    const size_t savePos = pos;
    const int64_t saveLeft = bitsLeft;
    int64_t zeros = 0;
    bool found = false;
    if (SkipZeroWords(zeros)) {
      const int lead = __builtin_clzll(bits);
      if (zeros + lead >= 11) {
        Consume(lead);
        Consume(1);
        found = !Overrun();
      }
    }
    if (!found || !consume) {
      bits = saveBits;
      count = saveCount;
      pos = savePos;
      bitsLeft = saveLeft;
    }
    return found;
  }
  // Group 3 rows may end early in an end of line (after fill bits): the rest is white.
  bool EndOfLineAhead() { return options.Compression == 3 && SkipEOL(false); }

  // Adds a colour change at x. Runs of no pixels are kept as two changes at one place:
  // writers that code them take them into account on the next line (as b1 and b2).
  bool AddChange(int32_t x) {
    if (x >= width) return true;
    if ((changes > 0 && line[changes - 1] > x) || changes >= maxChanges) return false;
    line[changes++] = x;
    return true;
  }

  // One run of the given colour: make-up codes and a terminating code. kEOL or kInvalid in
  // `stop` when an end of line or a bad code comes instead (nothing consumed then).
  bool ReadRun(int color, int32_t& run, TCodeKind& stop) {
    run = 0;
    for (;;) {
      const TCode c = color == kWhite ? whiteRuns[Peek(kWhiteBits)] : blackRuns[Peek(kBlackBits)];
      if (c.kind != kTerminating && c.kind != kMakeUp) {
        stop = c.kind == kEOL ? kEOL : kInvalid;
        return false;
      }
      Consume(c.length);
      // Runs past the width are cut by the caller; the sum only must not overflow.
      run = std::min(run + c.value, kMaxRun);
      if (c.kind == kTerminating) return !Overrun();
    }
  }

  // Appends n pixels of colour pixel at x; color is the colour at x so far.
  bool Emit(int pixel, int32_t n, int32_t& x, int& color) {
    if (n == 0) return true;
    if (pixel != color) {
      if (!AddChange(x)) return false;
      color = pixel;
    }
    x += n;
    return x <= width;
  }

  // Uncompressed mode (after its entrance code): literal pixels until an exit code, whose
  // tag bit gives the colour of the next run. x advances; false on a bad code.
  bool ReadUncompressed(int32_t& x, int& color) {
    for (;;) {
      const uint32_t next = Peek(12);
      const int zeros = next == 0 ? 12 : __builtin_clz(next) - 20;
      if (zeros <= 5) {
        // "1", "01" ... "00001": that many white pixels and one black; "000001": five white.
        Consume(zeros + 1);
        if (!Emit(kWhite, zeros, x, color)) return false;
        if (zeros < 5 && !Emit(kBlack, 1, x, color)) return false;
      } else if (zeros <= 10) {
        // Exit: zeros - 6 white pixels, then a tag bit with the colour of the next run.
        Consume(zeros + 1);
        if (!Emit(kWhite, zeros - 6, x, color)) return false;
        const int tag = static_cast<int>(Peek(1));
        Consume(1);
        if (tag != color) {
          if (!AddChange(x)) return false;
          color = tag;
        }
        return !Overrun();
      } else {
        return false;
      }
      if (Overrun()) return false;
    }
  }

  // One-dimensional row (modified Huffman runs, white first).
  TRow Decode1D() {
    changes = 0;
    int32_t a0 = 0;
    int color = kWhite;
    bool any = false;
    while (a0 < width) {
      int32_t run;
      TCodeKind stop;
      if (!ReadRun(color, run, stop)) {
        if (stop == kInvalid && run == 0 && options.Compression == 3 && UncompressedAllowed() &&
            Peek(12) == 0x00F) {
          Consume(12);
          if (!ReadUncompressed(a0, color)) return Broken(a0, any);
          any = true;
          continue;
        }
        return Stop(a0, any);
      }
      any = true;
      const int32_t a1 = a0 + run;
      if (a1 > width) return Overlong(a0);
      if (!AddChange(a1)) return Broken(a0, true);
      a0 = a1;
      color ^= 1;
    }
    return kRowDone;
  }

  bool UncompressedAllowed() const {
    return options.Compression == 4 ? (options.T6Options & 2) != 0 : (options.T4Options & 2) != 0;
  }

  // Two-dimensional row against the reference line (T.4 two-dimensional coding, T.6).
  TRow Decode2D() {
    changes = 0;
    const int32_t* ref = reference.data();
    int32_t a0 = -1;
    int color = kWhite;
    size_t bi = 0;
    bool any = false;
    while (a0 < width) {
      while (ref[bi] <= a0) bi += 2;
      const int32_t b1 = ref[bi];
      const int32_t b2 = ref[bi + 1];
      const TCode mode = modes[Peek(kModeBits)];
      const int32_t start = std::max(a0, 0);
      switch (mode.kind) {
        case kPass:
          Consume(mode.length);
          a0 = b2;
          bi += 2;
          break;
        case kHorizontal: {
          Consume(mode.length);
          int32_t run1, run2;
          TCodeKind stop;
          if (!ReadRun(color, run1, stop)) return Stop(start, any);
          const int32_t a1 = start + run1;
          if (a1 > width) return Overlong(start);
          if (!AddChange(a1)) return Broken(start, true);
          if (!ReadRun(color ^ 1, run2, stop)) return Stop(a1, true);
          const int32_t a2 = a1 + run2;
          if (a2 > width) return Overlong(a1);
          if (!AddChange(a2)) return Broken(a1, true);
          a0 = a2;
          break;
        }
        case kVertical: {
          Consume(mode.length);
          const int32_t a1 = std::min(b1 + mode.value, width);
          if (a1 < start || !AddChange(a1)) return Broken(start, any);
          a0 = a1;
          color ^= 1;
          bi = bi > 0 ? bi - 1 : bi + 1;
          break;
        }
        case kExtension:
          if (mode.value == 7) {
            Consume(mode.length);
            int32_t x = start;
            if (!ReadUncompressed(x, color)) return Broken(x, true);
            // The next run starts at x with the colour the exit code gave.
            a0 = x;
            bi = static_cast<size_t>(color);
            break;
          }
          return Broken(start, any);
        case kEOL:
          // The end of the page (T.6).
          if (!any && options.Compression == 4) return kNoRow;
          [[fallthrough]];
        default:
          return Stop(start, any);
      }
      if (Overrun()) return Broken(start, any);
      any = true;
    }
    return kRowDone;
  }

  // A row ends early: the rest of it is white.
  TRow Finish(int32_t x) {
    if ((changes & 1) != 0) AddChange(std::min(x, width));
    return kRowDone;
  }
  // A run that passes the width: the row is white from its start and the next row follows
  // (the codes are still in step; Group 3 also resumes at the next end of line).
  TRow Overlong(int32_t x) {
    ++damagedRows;
    return Finish(x);
  }
  // A code that is not there: a Group 3 row ending early, or a fault.
  TRow Stop(int32_t x, bool any) { return EndOfLineAhead() ? Finish(x) : Broken(x, any); }
  TRow Broken(int32_t x, bool any) {
    if (options.Compression == 3 && sawEOL) {
      // Group 3 rows resume at the next end of line, which is there for that; this one keeps
      // what was decoded and is white from the fault on.
      ++damagedRows;
      return Finish(x);
    }
    failed = !OnlyZerosLeft() || any;
    if (!any) return kNoRow;
    Finish(x);
    return kRowBroken;
  }

  TRow DecodeNext() {
    bool oneDimensional = true;
    switch (options.Compression) {
      case 2:
        // Modified Huffman: every row starts on a byte boundary.
        if (!firstRow) AlignToByte();
        if (OnlyZerosLeft()) return kNoRow;
        return Decode1D();
      case 3: {
        bool eol = SkipEOL();
        // Where rows end in end-of-line codes, bits after a complete row up to its end of line
        // belong to no row (some writers leave runs of nothing there).
        if (!eol && sawEOL) {
          if (!SkipToEOL()) return kNoRow;
          eol = true;
        }
        sawEOL = sawEOL || eol;
        if (eol && (options.T4Options & 1) != 0) {
          oneDimensional = Peek(1) == 1;
          Consume(1);
        } else {
          oneDimensional = (options.T4Options & 1) == 0 || firstRow;
        }
        // Return to control (several ends of line in a row) ends the page.
        if (eol && SkipEOL()) return kNoRow;
        if (OnlyZerosLeft()) return kNoRow;
        return oneDimensional ? Decode1D() : Decode2D();
      }
      default:
        if (OnlyZerosLeft()) return kNoRow;
        return Decode2D();
    }
  }
};

TTIFFFaxDecoder::TTIFFFaxDecoder(const uint8_t* data, size_t size, int32_t width,
                                 const TTIFFFaxOptions& options)
    : fState(std::make_unique<TState>(data, size, width, options)) {}

TTIFFFaxDecoder::~TTIFFFaxDecoder() = default;

bool TTIFFFaxDecoder::DecodeRow(uint8_t* dest) {
  TState& s = *fState;
  if (s.ended) return false;
  const TState::TRow result = s.DecodeNext();
  s.firstRow = false;
  if (result == TState::kNoRow) {
    s.ended = true;
    fFailed = s.failed;
    return false;
  }
  if (result == TState::kRowBroken) {
    s.ended = true;
    fFailed = true;
  }
  // Paint the row from its changing elements: white, then every black run.
  const int32_t width = s.width;
  std::memset(dest, 0xFF, (static_cast<size_t>(width) + 7) / 8);
  for (int32_t i = 0; i < s.changes; i += 2)
    PaintBlack(dest, s.line[i], i + 1 < s.changes ? s.line[i + 1] : width);
  // This line is the next one's reference.
  std::fill(s.line.begin() + s.changes, s.line.begin() + s.changes + kSentinels, width);
  std::swap(s.line, s.reference);
  return true;
}

int32_t TTIFFFaxDecoder::DamagedRows() const {
  return fState->damagedRows;
}

int32_t TTIFFFaxDecoder::DecodeRows(uint8_t* dest, ptrdiff_t stride, int32_t rows) {
  int32_t done = 0;
  while (done < rows && DecodeRow(dest + stride * done)) ++done;
  return done;
}
