#include "io/tiff/tiff_lzw.h"

#include <cstring>
#include <vector>

#include "io/tiff/tiff_bit_order.h"

TTIFFLZWDecompFunc DefTIFF_LZWDECOMPFUNC = TIFFLZWDecompress;

namespace {

constexpr uint32_t kClearCode = 256;
constexpr uint32_t kEndCode = 257;
constexpr uint32_t kFirstFreeCode = 258;
constexpr uint32_t kMaxEntries = 4096;
// Bytes that may be read and written past a string's end by the short-string copy.
constexpr size_t kCopySlack = 16;
constexpr size_t kInitialHistory = size_t{1} << 16;

// Every string of the table is a run of bytes the decoder has already produced (or one of
// the 256 single bytes kept at the start of the history), so an entry is just where that run
// lies: a new entry is the previous code's output plus the first byte of the current one,
// which is exactly the previous output extended by one byte.
struct TEntry {
  uint32_t offset;
  uint32_t length;
};

inline uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

inline uint64_t LoadLittleEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The bits of each byte of a word in reverse order (fill order 2).
inline uint64_t ReverseBitsOfBytes(uint64_t v) {
  v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
  v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
  return ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
}

// Copies a string that lies wholly before dst; short ones move as two 8-byte words read
// before either is written (the slack past both ends makes that safe).
inline void CopyString(uint8_t* dst, const uint8_t* src, size_t length) {
  if (length <= 16) {
    uint64_t a, b;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + 8, 8);
    std::memcpy(dst, &a, 8);
    std::memcpy(dst + 8, &b, 8);
  } else {
    std::memcpy(dst, src, length);
  }
}

// kLsbFirst: codes of old encoders (least-significant bit first, widths growing one entry
// later); kReversed: fill order 2.
template <bool kLsbFirst, bool kReversed>
class TLZWStrip final : public TTIFFLZWStrip {
 public:
  TLZWStrip(const uint8_t* data, size_t size) : fData(data), fSize(size) {
    fHistory.resize(kInitialHistory + kCopySlack);
    for (uint32_t i = 0; i < 256; ++i) {
      fHistory[i] = static_cast<uint8_t>(i);
      fTable[i] = TEntry{i, 1};
    }
  }

  int64_t Read(uint8_t* dest, size_t n) override {
    if (fState == kFailed) return -1;
    size_t delivered = 0;
    for (;;) {
      const size_t pending = fHistoryLen - fHistoryRead;
      if (pending >= n - delivered) {
        std::memcpy(dest + delivered, fHistory.data() + fHistoryRead, n - delivered);
        fHistoryRead += n - delivered;
        return static_cast<int64_t>(n);
      }
      // Hand out what is pending; the next clear code drops the history.
      std::memcpy(dest + delivered, fHistory.data() + fHistoryRead, pending);
      delivered += pending;
      fHistoryRead = fHistoryLen;
      if (fState != kRunning) return fState == kFailed ? -1 : static_cast<int64_t>(delivered);
      DecodeCodes(n - delivered);
    }
  }

 private:
  enum TState { kRunning, kEnded, kFailed };

  // Tops the bit buffer up to at least 56 bits while the data has them. MSB-first codes sit
  // at the top of the buffer, LSB-first codes at the bottom; whole words are taken where
  // eight bytes remain (the bits of a byte taken partly are or-ed in again, the same, later).
  void Refill(uint64_t& bits, uint32_t& count) {
    const uint8_t* data = fData;
    if (fPos + 8 <= fSize) {
      uint64_t word = kLsbFirst ? LoadLittleEndian64(data + fPos) : LoadBigEndian64(data + fPos);
      if constexpr (kReversed) word = ReverseBitsOfBytes(word);
      if constexpr (kLsbFirst) {
        bits |= word << count;
      } else {
        bits |= word >> count;
      }
      fPos += (63 - count) >> 3;
      count |= 56;
      return;
    }
    while (count <= 56 && fPos < fSize) {
      const uint64_t b = kReversed ? kTIFFReversedBits[data[fPos]] : data[fPos];
      ++fPos;
      bits |= kLsbFirst ? b << count : b << (56 - count);
      count += 8;
    }
  }

  // Decodes codes until at least `wanted` bytes are pending, the strip ends, or a clear code
  // comes while bytes are pending (Read hands them out, then the table is reset here). The
  // state lives in locals meanwhile: the byte stores into the history would otherwise make
  // the compiler reload every field after each one.
  void DecodeCodes(size_t wanted) {
    uint64_t bits = fBits;
    uint32_t count = fBitCount;
    uint32_t next = fNext, width = fWidth;
    // The previous code's string where it was written; a length of 0 just after a clear code.
    uint32_t previousOffset = fPreviousOffset, previousLength = fPreviousLength;
    TEntry* const table = fTable;
    uint8_t* history = fHistory.data();
    // Nothing is pending on entry: the history is handed out up to its end.
    size_t length = fHistoryLen;
    if (fPendingClear) {
      fPendingClear = false;
      next = kFirstFreeCode;
      width = 9;
      previousLength = 0;
      length = 256;
      fFullAt = 0;
    }
    // Once the table is full no entry can point past its last string, so what follows that
    // needs keeping only until it is handed out.
    if (fFullAt != 0) length = fFullAt;
    size_t end = length + wanted;  // decode until the history reaches here
    // Room for one more string of any length (at most the table's size) after length.
    size_t limit = fHistory.size() - kCopySlack - kMaxEntries;
    TState state = kRunning;

    while (length < end) {
      if (count < width) {
        Refill(bits, count);
        if (count < width) {
          state = kEnded;
          break;
        }
      }
      uint32_t code;
      if constexpr (kLsbFirst) {
        code = static_cast<uint32_t>(bits) & ((1u << width) - 1);
        bits >>= width;
      } else {
        code = static_cast<uint32_t>(bits >> (64 - width));
        bits <<= width;
      }
      count -= width;

      if (code == kClearCode) {
        if (end - length != wanted) {
          fPendingClear = true;
          break;
        }
        next = kFirstFreeCode;
        width = 9;
        previousLength = 0;
        end = 256 + wanted;
        length = 256;
        fFullAt = 0;
        continue;
      }
      if (code == kEndCode) {
        state = kEnded;
        break;
      }
      if (previousLength == 0) {
        // The first code after a clear must be a single byte.
        if (code > 255) {
          state = kFailed;
          break;
        }
        history[length] = static_cast<uint8_t>(code);
        previousOffset = static_cast<uint32_t>(length);
        previousLength = 1;
        ++length;
        continue;
      }
      if (code > next) {
        // A code past the next free one ends the strip.
        state = kEnded;
        break;
      }
      if (length > limit) {
        fHistory.resize(2 * fHistory.size());
        history = fHistory.data();
        limit = fHistory.size() - kCopySlack - kMaxEntries;
      }
      uint8_t* out = history + length;
      uint32_t codeLength;
      if (code == next) {
        // The previous string plus its own first byte.
        codeLength = previousLength + 1;
        CopyString(out, history + previousOffset, previousLength);
        out[previousLength] = history[previousOffset];
      } else {
        codeLength = table[code].length;
        CopyString(out, history + table[code].offset, codeLength);
      }
      // A full table takes no more entries; writers that code on past it without a clear
      // code only use the entries it has.
      if (next < kMaxEntries) {
        table[next++] = TEntry{previousOffset, previousLength + 1};
        // Early change: the width grows one entry before the table needs it (old encoders: at it).
        if (next + (kLsbFirst ? 0 : 1) >= (1u << width) && width < 12) ++width;
        if (next == kMaxEntries) fFullAt = length + codeLength;
      }
      previousOffset = static_cast<uint32_t>(length);
      previousLength = codeLength;
      length += codeLength;
    }

    fBits = bits;
    fBitCount = count;
    fNext = next;
    fWidth = width;
    fPreviousOffset = previousOffset;
    fPreviousLength = previousLength;
    fHistoryLen = length;
    fHistoryRead = end - wanted;
    fState = state;
  }

  const uint8_t* fData;
  size_t fSize;
  size_t fPos = 0;
  uint64_t fBits = 0;
  uint32_t fBitCount = 0;

  TState fState = kRunning;
  bool fPendingClear = false;
  uint32_t fNext = kFirstFreeCode;
  uint32_t fWidth = 9;
  uint32_t fPreviousOffset = 0, fPreviousLength = 0;
  TEntry fTable[kMaxEntries];

  // The bytes produced since the last clear code, after the 256 single bytes.
  std::vector<uint8_t> fHistory;
  size_t fHistoryLen = 256;
  size_t fHistoryRead = 256;
  size_t fFullAt = 0;  // where the history ended when the table filled up; 0 while it is not full
};

template <bool kLsbFirst>
std::unique_ptr<TTIFFLZWStrip> MakeStrip(const uint8_t* data, size_t size, bool reversed) {
  if (reversed) return std::make_unique<TLZWStrip<kLsbFirst, true>>(data, size);
  return std::make_unique<TLZWStrip<kLsbFirst, false>>(data, size);
}

}  // namespace

std::unique_ptr<TTIFFLZWStrip> TIFFLZWDecompress(const uint8_t* data, size_t size,
                                                 int32_t fillOrder) {
  const bool reversed = fillOrder == 2;
  auto byteAt = [&](size_t i) { return reversed ? kTIFFReversedBits[data[i]] : data[i]; };
  // Old encoders wrote the leading clear code least-significant bit first: 0x00 0x01.
  if (size >= 2 && byteAt(0) == 0 && (byteAt(1) & 1) != 0)
    return MakeStrip<true>(data, size, reversed);
  return MakeStrip<false>(data, size, reversed);
}
