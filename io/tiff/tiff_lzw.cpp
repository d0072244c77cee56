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

// Every string of the table is a run of bytes the decoder has already produced (or one of
// the 256 single bytes kept at the start of the history), so an entry is just where that run
// lies: a new entry is the previous code's output plus the first byte of the current one,
// which is exactly the previous output extended by one byte.
struct TEntry {
  uint32_t offset;
  uint32_t length;
};

// Codes after the stream's state: MSB-first (the TIFF form) or LSB-first (old encoders).
template <bool kLsbFirst>
class TLZWStrip final : public TTIFFLZWStrip {
 public:
  TLZWStrip(const uint8_t* data, size_t size, bool reversed)
      : fData(data), fSize(size), fReversed(reversed) {
    fHistory.resize(kInitialHistory + kCopySlack);
    for (uint32_t i = 0; i < 256; ++i) {
      fHistory[i] = static_cast<uint8_t>(i);
      fTable[i] = TEntry{i, 1};
    }
    Clear();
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
  static constexpr size_t kInitialHistory = size_t{1} << 16;

  void Clear() {
    fNext = kFirstFreeCode;
    fWidth = 9;
    fHavePrevious = false;
    fHistoryLen = fHistoryRead = 256;
    fFullAt = 0;
  }

  uint8_t FetchByte() {
    const uint8_t b = fData[fPos++];
    return fReversed ? kTIFFReversedBits[b] : b;
  }

  // The next code, or false when the data holds no whole code more.
  bool NextCode(uint32_t& code) {
    if (fBitCount < fWidth) {
      while (fBitCount <= 56 && fPos < fSize) {
        if constexpr (kLsbFirst) {
          fBits |= uint64_t{FetchByte()} << fBitCount;
        } else {
          fBits = (fBits << 8) | FetchByte();
        }
        fBitCount += 8;
      }
      if (fBitCount < fWidth) return false;
    }
    const uint32_t mask = (1u << fWidth) - 1;
    if constexpr (kLsbFirst) {
      code = static_cast<uint32_t>(fBits) & mask;
      fBits >>= fWidth;
    } else {
      code = static_cast<uint32_t>(fBits >> (fBitCount - fWidth)) & mask;
    }
    fBitCount -= fWidth;
    return true;
  }

  // Decodes codes until at least `wanted` bytes are pending, the strip ends, or a clear code
  // comes while bytes are pending (Read hands them out, then the table is reset here).
  void DecodeCodes(size_t wanted) {
    if (fPendingClear) {
      fPendingClear = false;
      Clear();
    }
    // Once the table is full no entry can point past its last string, so what follows that
    // needs keeping only until it is handed out.
    if (fFullAt != 0) fHistoryLen = fHistoryRead = fFullAt;
    uint8_t* history = fHistory.data();
    while (fHistoryLen - fHistoryRead < wanted) {
      uint32_t code;
      if (!NextCode(code) || code == kEndCode) {
        fState = kEnded;
        return;
      }
      if (code == kClearCode) {
        if (fHistoryLen != fHistoryRead) {
          fPendingClear = true;
          return;
        }
        Clear();
        continue;
      }
      if (!fHavePrevious) {
        // The first code after a clear must be a single byte.
        if (code > 255) {
          fState = kFailed;
          return;
        }
        history[fHistoryLen] = static_cast<uint8_t>(code);
        fPrevious = TEntry{static_cast<uint32_t>(fHistoryLen), 1};
        ++fHistoryLen;
        fHavePrevious = true;
        continue;
      }
      if (code > fNext) {
        // A code past the next free one ends the strip.
        fState = kEnded;
        return;
      }
      const uint32_t length = code == fNext ? fPrevious.length + 1 : fTable[code].length;
      if (fHistoryLen + length + kCopySlack > fHistory.size()) {
        fHistory.resize(2 * (fHistoryLen + length + kCopySlack));
        history = fHistory.data();
      }
      uint8_t* out = history + fHistoryLen;
      if (code == fNext) {
        // The previous string plus its own first byte.
        CopyString(out, history + fPrevious.offset, fPrevious.length);
        out[fPrevious.length] = history[fPrevious.offset];
      } else {
        CopyString(out, history + fTable[code].offset, length);
      }
      // A full table takes no more entries; writers that code on past it without a clear
      // code only use the entries it has.
      if (fNext < kMaxEntries) fTable[fNext++] = TEntry{fPrevious.offset, fPrevious.length + 1};
      fPrevious = TEntry{static_cast<uint32_t>(fHistoryLen), length};
      fHistoryLen += length;
      if (fNext == kMaxEntries && fFullAt == 0) fFullAt = fHistoryLen;
      // Early change: the width grows one entry before the table needs it (old encoders: at it).
      const uint32_t grow = kLsbFirst ? fNext : fNext + 1;
      fWidth = grow >= 2048 ? 12 : grow >= 1024 ? 11 : grow >= 512 ? 10 : 9;
    }
  }

  // Copies a string that lies wholly before dst; short ones move as two 8-byte words read
  // before either is written (the slack past both ends makes that safe).
  static void CopyString(uint8_t* dst, const uint8_t* src, size_t length) {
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

  const uint8_t* fData;
  size_t fSize;
  size_t fPos = 0;
  bool fReversed;
  uint64_t fBits = 0;
  uint32_t fBitCount = 0;

  TState fState = kRunning;
  bool fPendingClear = false;
  uint32_t fNext = kFirstFreeCode;
  uint32_t fWidth = 9;
  bool fHavePrevious = false;
  TEntry fPrevious{0, 0};
  TEntry fTable[kMaxEntries];

  // The bytes produced since the last clear code, after the 256 single bytes.
  std::vector<uint8_t> fHistory;
  size_t fHistoryLen = 256;
  size_t fHistoryRead = 256;
  size_t fFullAt = 0;  // where the history ended when the table filled up; 0 while it is not full
};

}  // namespace

std::unique_ptr<TTIFFLZWStrip> TIFFLZWDecompress(const uint8_t* data, size_t size,
                                                 int32_t fillOrder) {
  const bool reversed = fillOrder == 2;
  auto byteAt = [&](size_t i) { return reversed ? kTIFFReversedBits[data[i]] : data[i]; };
  // Old encoders wrote the leading clear code least-significant bit first: 0x00 0x01.
  if (size >= 2 && byteAt(0) == 0 && (byteAt(1) & 1) != 0)
    return std::make_unique<TLZWStrip<true>>(data, size, reversed);
  return std::make_unique<TLZWStrip<false>>(data, size, reversed);
}
