// GIF LZW decoding. The fast path keeps no string table: every table entry is the string
// of an earlier code followed by one byte, and that string already stands in the output
// where the earlier code was written, so an entry is just (position, length) and decoding a
// code is a copy from earlier output. Output past the end of the frame is dropped, but the
// codes are still followed to the end so that bad data is rejected as the plain path does.
#include "io/gif/gif_lzw.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "raster/stream.h"

namespace {

constexpr int kMaxWidth = 12;
constexpr uint32_t kTableSize = 1u << kMaxWidth;

// Codes least significant bit first. Refills load eight bytes at once where they exist;
// bits above the count are the next bytes again, so or-ing them in twice changes nothing.
class TBitReader {
 public:
  TBitReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

  bool Has(int width) {
    if (count_ < width) Refill();
    return count_ >= width;
  }
  uint32_t Take(int width) {
    const uint32_t value = static_cast<uint32_t>(bits_) & ((1u << width) - 1);
    bits_ >>= width;
    count_ -= width;
    return value;
  }
  // At least one whole byte not yet read.
  bool DataLeft() const { return count_ + 8 * (end_ - p_) >= 8; }

 private:
  void Refill() {
    if (end_ - p_ >= 8) {
      uint64_t next;
      std::memcpy(&next, p_, 8);
      bits_ |= next << count_;
      p_ += (63 - count_) >> 3;
      count_ |= 56;
      return;
    }
    while (count_ <= 56 && p_ < end_) {
      bits_ |= uint64_t{*p_++} << count_;
      count_ += 8;
    }
  }

  uint64_t bits_ = 0;
  int count_ = 0;
  const uint8_t* p_;
  const uint8_t* end_;
};

// The codes with the rules both decoders share: widths, clear and end codes, the full
// table, codes past the table. What a code means for the strings is the decoder's part.
class TCodeReader {
 public:
  enum TKind {
    kFirst,  // the first code after a clear (or the start): a single byte, adds no entry
    kCode,   // a code up to the next free code: the decoder adds an entry, then Grow()
    kDone,   // decoding ends with `result`
  };
  TCodeReader(const uint8_t* data, size_t size, int minCodeSize)
      : clear(1u << minCodeSize), firstFree(clear + 2), bits_(data, size), m_(minCodeSize) {
    Reset();
  }

  TKind Next(uint32_t& code, TGIFLZWEnd& result) {
    for (;;) {
      if (!bits_.Has(width_)) {
        result = TGIFLZWEnd::DataUsedUp;
        return kDone;
      }
      code = bits_.Take(width_);
      if (code == clear) {
        // Further clear codes are skipped.
        Reset();
        expectFirst_ = afterClear_ = true;
        continue;
      }
      if (code == clear + 1) {
        // The end code; right after a clear it must end the data.
        result = afterClear_ && bits_.DataLeft() ? TGIFLZWEnd::Failed : TGIFLZWEnd::Stopped;
        return kDone;
      }
      afterClear_ = false;
      if (expectFirst_) {
        if (code >= next) code = 0;
        expectFirst_ = false;
        return kFirst;
      }
      if (full_) {
        // A full table must be followed by a clear code.
        result = bits_.DataLeft() ? TGIFLZWEnd::Failed : TGIFLZWEnd::Stopped;
        return kDone;
      }
      if (code > next) {
        result = TGIFLZWEnd::Failed;
        return kDone;
      }
      return kCode;
    }
  }
  // After an entry was added.
  void Grow() {
    ++next;
    if (next == limit_) {
      if (width_ < kMaxWidth) {
        ++width_;
        limit_ <<= 1;
      } else {
        full_ = true;
      }
    }
  }

  const uint32_t clear, firstFree;
  uint32_t next = 0;  // the next free code

 private:
  void Reset() {
    width_ = m_ + 1;
    limit_ = 1u << width_;
    next = firstFree;
    full_ = false;
  }

  TBitReader bits_;
  const int m_;
  int width_ = 0;
  uint32_t limit_ = 0;
  bool full_ = false, expectFirst_ = true, afterClear_ = false;
};

// Where decoded bytes go: into out until outSize, then nowhere.
class TOutput {
 public:
  TOutput(uint8_t* out, size_t size) : base_(out), o_(out), end_(out + size) {}
  bool Dropping() const { return o_ == end_; }
  size_t Written() const { return static_cast<size_t>(o_ - base_); }
  uint8_t* Base() const { return base_; }

  void Byte(uint8_t b) {
    if (o_ != end_) *o_++ = b;
  }
  // Copies n bytes of earlier output starting at `from` (which lies before the write point).
  void Copy(size_t from, size_t n) {
    const size_t room = static_cast<size_t>(end_ - o_);
    const uint8_t* src = base_ + from;
    if (n + 8 <= room && o_ - src >= 8) {
      // Eight bytes at a time; the bytes the last step writes past n are put back, so
      // pixels the data never reaches keep their value.
      uint8_t* d = o_;
      uint8_t* const stop = o_ + n;
      uint64_t after;
      std::memcpy(&after, stop, 8);
      do {
        uint64_t v;
        std::memcpy(&v, src, 8);
        std::memcpy(d, &v, 8);
        d += 8;
        src += 8;
      } while (d < stop);
      std::memcpy(stop, &after, 8);
      o_ = stop;
      return;
    }
    n = std::min(n, room);
    for (size_t i = 0; i < n; ++i) o_[i] = src[i];
    o_ += n;
  }

 private:
  uint8_t* base_;
  uint8_t* o_;
  uint8_t* end_;
};

}  // namespace

TGIFLZWEnd GIFLZWDecode(const uint8_t* data, size_t size, int minCodeSize, uint8_t* out,
                        size_t outSize, size_t* produced) {
  *produced = 0;
  if (minCodeSize < 2 || minCodeSize > 9) return TGIFLZWEnd::Failed;
  TCodeReader codes(data, size, minCodeSize);
  // Per code: where its string stands in the output, its length and its first byte.
  std::unique_ptr<size_t[]> pos(new size_t[kTableSize]);
  std::unique_ptr<uint32_t[]> len(new uint32_t[kTableSize]);
  uint8_t first[kTableSize];
  for (uint32_t c = 0; c < codes.clear; ++c) first[c] = static_cast<uint8_t>(c);
  TOutput o(out, outSize);
  uint32_t prev = 0, prevLen = 0, code = 0;
  size_t prevPos = 0;
  TGIFLZWEnd result = TGIFLZWEnd::Stopped;
  for (;;) {
    const TCodeReader::TKind kind = codes.Next(code, result);
    if (kind == TCodeReader::kDone) break;
    const size_t here = o.Written();
    if (kind == TCodeReader::kFirst) {
      o.Byte(static_cast<uint8_t>(code));
      prev = code;
      prevPos = here;
      prevLen = 1;
      continue;
    }
    uint32_t codeLen;
    if (code < codes.next) {
      codeLen = code < codes.clear ? 1 : len[code];
      if (!o.Dropping()) {
        if (code < codes.clear)
          o.Byte(static_cast<uint8_t>(code));
        else
          o.Copy(pos[code], codeLen);
      }
    } else {
      // The next free code: the previous string followed by its own first byte.
      codeLen = prevLen + 1;
      if (!o.Dropping()) {
        o.Copy(prevPos, prevLen);
        o.Byte(first[prev]);
      }
    }
    // The new entry is the previous string plus this string's first byte (which is the
    // previous string's when the code is the new entry itself): it stands in the output
    // where the previous string was written.
    first[codes.next] = first[prev];
    pos[codes.next] = prevPos;
    len[codes.next] = prevLen + 1;
    codes.Grow();
    prev = code;
    prevPos = here;
    prevLen = codeLen;
  }
  *produced = o.Written();
  return result;
}

TGIFLZWEnd GIFLZWDecodeReference(const uint8_t* data, size_t size, int minCodeSize, uint8_t* out,
                                 size_t outSize, size_t* produced) {
  *produced = 0;
  if (minCodeSize < 2 || minCodeSize > 9) return TGIFLZWEnd::Failed;
  TCodeReader codes(data, size, minCodeSize);
  std::vector<uint16_t> prefix(kTableSize, 0);
  std::vector<uint8_t> suffix(kTableSize, 0);
  std::vector<uint8_t> stack;
  size_t written = 0;
  auto put = [&](uint8_t b) {
    if (written < outSize) out[written++] = b;
  };
  // The string of a code, last byte first, on the stack.
  auto unwind = [&](uint32_t code) {
    stack.clear();
    while (code >= codes.clear) {
      stack.push_back(suffix[code]);
      code = prefix[code];
    }
    stack.push_back(static_cast<uint8_t>(code));
  };
  uint32_t prev = 0, code = 0;
  TGIFLZWEnd result = TGIFLZWEnd::Stopped;
  for (;;) {
    const TCodeReader::TKind kind = codes.Next(code, result);
    if (kind == TCodeReader::kDone) break;
    if (kind == TCodeReader::kFirst) {
      put(static_cast<uint8_t>(code));
      prev = code;
      continue;
    }
    const bool isNew = code == codes.next;
    unwind(isNew ? prev : code);
    const uint8_t firstByte = stack.back();
    for (size_t i = stack.size(); i-- > 0;) put(stack[i]);
    if (isNew) put(firstByte);
    prefix[codes.next] = static_cast<uint16_t>(prev);
    suffix[codes.next] = firstByte;
    codes.Grow();
    prev = code;
  }
  *produced = written;
  return result;
}

int32_t GIFInterlacedRow(int32_t i, int32_t height) {
  static constexpr int32_t kStart[4] = {0, 4, 2, 1};
  static constexpr int32_t kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const int32_t rows =
        height > kStart[pass] ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (i < rows) return kStart[pass] + i * kStep[pass];
    i -= rows;
  }
  return height;
}

namespace {

// The data sub-blocks (a length byte, then that many bytes) joined, up to a zero length or
// the end of the stream, which is left just after what was read. Read in large chunks so a
// file stream is not asked for every block.
std::vector<uint8_t> JoinSubBlocks(TStream& stream) {
  std::vector<uint8_t> data;
  const int64_t start = stream.Position();
  const int64_t left = stream.Size() - start;
  if (left > 0) data.reserve(static_cast<size_t>(std::min<int64_t>(left, int64_t{64} << 20)));
  std::vector<uint8_t> chunk(65536);
  int64_t consumed = 0;
  size_t blockLeft = 0;
  bool done = false;
  while (!done) {
    const int64_t n = stream.Read(chunk.data(), static_cast<int64_t>(chunk.size()));
    if (n <= 0) break;
    int64_t i = 0;
    while (i < n) {
      if (blockLeft == 0) {
        blockLeft = chunk[static_cast<size_t>(i++)];
        if (blockLeft == 0) {
          done = true;
          break;
        }
      } else {
        const size_t take = std::min<size_t>(blockLeft, static_cast<size_t>(n - i));
        data.insert(data.end(), chunk.begin() + i, chunk.begin() + i + static_cast<int64_t>(take));
        i += static_cast<int64_t>(take);
        blockLeft -= take;
      }
    }
    consumed += i;
  }
  stream.SetPosition(start + consumed);
  return data;
}

}  // namespace

namespace {

// Rows decoded in pass order moved to their places, in place: each cycle of the permutation
// carries one row along, through two row buffers.
void PutInterlacedRows(uint8_t* buffer, size_t width, size_t height) {
  std::vector<uint32_t> place(height);
  for (size_t i = 0; i < height; ++i)
    place[i] = static_cast<uint32_t>(
        GIFInterlacedRow(static_cast<int32_t>(i), static_cast<int32_t>(height)));
  std::vector<uint8_t> carried(width), next(width);
  std::vector<bool> done(height, false);
  for (size_t start = 0; start < height; ++start) {
    if (done[start] || place[start] == start) continue;
    std::memcpy(carried.data(), buffer + start * width, width);
    size_t row = place[start];
    while (true) {
      done[row] = true;
      if (row == start) {
        std::memcpy(buffer + row * width, carried.data(), width);
        break;
      }
      std::memcpy(next.data(), buffer + row * width, width);
      std::memcpy(buffer + row * width, carried.data(), width);
      carried.swap(next);
      row = place[row];
    }
  }
}

}  // namespace

void GIFLZWDecompress(TStream& stream, int32_t height, int32_t width, uint8_t* buffer,
                      bool interlaced) {
  const int64_t start = stream.Position();
  uint8_t minCodeSize = 0;
  if (stream.Read(&minCodeSize, 1) != 1 || minCodeSize < 2 || minCodeSize > 9) {
    stream.SetPosition(start);
    return;
  }
  const std::vector<uint8_t> data = JoinSubBlocks(stream);
  if (data.empty()) return;
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  const size_t h = height > 0 ? static_cast<size_t>(height) : 0;
  const size_t total = w * h;
  size_t produced = 0;
  const TGIFLZWEnd end =
      GIFLZWDecode(data.data(), data.size(), minCodeSize, buffer, total, &produced);
  // Pixels the data does not reach are index 0.
  if (produced < total) std::memset(buffer + produced, 0, total - produced);
  if (interlaced && h > 1) PutInterlacedRows(buffer, w, h);
  if (end == TGIFLZWEnd::Failed) stream.SetPosition(start);
}

TGIFLZWDecompFunc QVGIFDecoderFor(TGIFLZWDecompFunc own) {
  return own != nullptr ? own : QVGlobalSettings().DefGIF_LZWDECOMPFUNC;
}

namespace {
// Installed at start-up as the process's GIF decoder.
const bool kDecoderInstalled = [] {
  if (QVGlobalSettings().DefGIF_LZWDECOMPFUNC == nullptr)
    QVGlobalSettings().DefGIF_LZWDECOMPFUNC = GIFLZWDecompress;
  return true;
}();
}  // namespace
