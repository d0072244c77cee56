/*
 * Reads TIFF and BigTIFF headers, walks the chain of image file directories, and decodes tag
 * values from the entries of one chosen directory. TIFFReadHeader or TIFFReadClassicHeader fills a
 * TTIFFHeader, and Init binds the reader to the stream, the base, the byte order and the offset
 * width taken from it. ReadIFD then follows the next-directory offsets and keeps only the entries
 * of the requested directory. The tag readers find a tag among those entries and read its value
 * from the entry's inline bytes or from the stream at StreamBase + Offset. The stream size is
 * cached after its first use until Init runs again.
 */
#include "io/ifd/tiff_ifd_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "raster/stream.h"

namespace {

// Takes the byte at the highest address first, so p[0] ends lowest: {0x2A, 0x00} gives 42 here,
// while LoadBE gives 0x2A00 for the same bytes.
uint64_t LoadLE(const uint8_t* p, int32_t bytes) {
  uint64_t v = 0;
  for (int32_t i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
uint64_t LoadBE(const uint8_t* p, int32_t bytes) {
  uint64_t v = 0;
  for (int32_t i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, uint32_t c) {
  // Picks the UTF-8 form by code point range; for example, U+00E9 becomes 0xC0 | 3 = 0xC3, then
  // 0x80 | 0x29 = 0xA9.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

// An unknown type gets size 0, which callers treat as unreadable: DataRange and GetItem fail,
// Lookup reports Absent, and ReadArrayIntegers returns nothing.
int32_t TIFFTypeSize(uint16_t type) {
  switch (type) {
    case ttByte:
    case ttAscii:
    case ttSByte:
    case ttUndefined:
      return 1;
    case ttShort:
    case ttSShort:
      return 2;
    case ttLong:
    case ttSLong:
    case ttFloat:
    case ttIFD:
      return 4;
    case ttRational:
    case ttSRational:
    case ttDouble:
    case ttLong8:
    case ttSLong8:
    case ttIFD8:
      return 8;
    default:
      return 0;
  }
}

namespace {

// Reads the first 16 bytes at base and the byte-order mark; how many bytes came, 0 when
// there is no mark.
int64_t ReadMark(TStream& stream, int64_t base, uint8_t h[16], TTIFFHeader& header) {
  // Reads up to 16 bytes so the caller can check a BigTIFF header; fewer than 8 bytes cannot hold
  // any header.
  stream.SetPosition(base);
  const int64_t got = stream.Read(h, 16);
  if (got < 8) return 0;
  if (h[0] == 'I' && h[1] == 'I')
    header.LittleEndian = true;
  else if (h[0] == 'M' && h[1] == 'M')
    header.LittleEndian = false;
  else
    return 0;
  return got;
}

}  // namespace

bool TIFFReadHeader(TStream& stream, int64_t streamBase, TTIFFHeader& header) {
  uint8_t h[16] = {};
  const int64_t got = ReadMark(stream, streamBase, h, header);
  if (got == 0) return false;
  auto load = [&](int at, int bytes) {
    return header.LittleEndian ? LoadLE(h + at, bytes) : LoadBE(h + at, bytes);
  };
  // Version 43 marks BigTIFF, which needs all 16 bytes, an offset-size word of 8, a zero word, and
  // an 8-byte first offset at byte 8.
  header.IsBigTIFF = load(2, 2) == 43;
  if (header.IsBigTIFF) {
    if (got < 16 || load(4, 2) != 8 || load(6, 2) != 0) return false;
    header.FirstIFD = load(8, 8);
  } else {
    // The version word is expected to be 42 but is not required.
    header.FirstIFD = load(4, 4);
  }
  // The first directory must lie inside the stream after the base; with 1000 bytes after the base,
  // a FirstIFD of 1000 is rejected.
  const int64_t size = stream.Size() - streamBase;
  return header.FirstIFD != 0 && size > 0 && header.FirstIFD < static_cast<uint64_t>(size);
}

// Always treats the data as classic TIFF and checks neither the version word nor the first offset.
bool TIFFReadClassicHeader(TStream& stream, int64_t streamBase, TTIFFHeader& header) {
  uint8_t h[16] = {};
  if (ReadMark(stream, streamBase, h, header) == 0) return false;
  header.IsBigTIFF = false;
  header.FirstIFD = header.LittleEndian ? LoadLE(h + 4, 4) : LoadBE(h + 4, 4);
  return true;
}

// Must run before ReadIFD; DataPosSize is the width of each entry's value field and of the
// next-directory pointer.
void TQVTIFFIFDReader::Init(TStream& stream, int64_t streamBase, const TTIFFHeader& header) {
  Stream = &stream;
  StreamBase = streamBase;
  LittleEndian = header.LittleEndian;
  IsBigTIFF = header.IsBigTIFF;
  DataPosSize = IsBigTIFF ? 8 : 4;
  Entries.clear();
  IFDOffset = 0;
  streamSize_ = -1;
}

int64_t TQVTIFFIFDReader::StreamSize() {
  // A missing stream counts as size 0; the cached value ignores later growth of the stream until
  // Init resets it.
  if (streamSize_ < 0) streamSize_ = Stream != nullptr ? Stream->Size() : 0;
  return streamSize_;
}

uint64_t TQVTIFFIFDReader::Decode(const uint8_t* p, int32_t bytes) const {
  return LittleEndian ? LoadLE(p, bytes) : LoadBE(p, bytes);
}

// Expects the stream just past the count word, where ReadIFD leaves it; a classic directory
// claiming 50 entries with 100 bytes left reads 100 / 12 = 8 entries.
bool TQVTIFFIFDReader::ReadEntries(uint64_t entryCount) {
  const int32_t entryBytes = IsBigTIFF ? 20 : 12;
  // Only whole entries that the stream holds are read.
  const int64_t left = StreamSize() - Stream->Position();
  entryCount =
      std::min<uint64_t>(entryCount, left > 0 ? static_cast<uint64_t>(left) / entryBytes : 0);
  entryCount = std::min(entryCount, kMaxEntries);
  std::vector<uint8_t> raw(static_cast<size_t>(entryCount) * entryBytes);
  if (!raw.empty() && Stream->Read(raw.data(), static_cast<int64_t>(raw.size())) !=
                          static_cast<int64_t>(raw.size()))
    return false;
  Entries.resize(static_cast<size_t>(entryCount));
  for (size_t i = 0; i < Entries.size(); ++i) {
    const uint8_t* r = raw.data() + i * entryBytes;
    TTIFFEntry& e = Entries[i];
    e.Tag = static_cast<uint16_t>(Decode(r, 2));
    e.Type = static_cast<uint16_t>(Decode(r + 2, 2));
    e.Count = IsBigTIFF ? Decode(r + 4, 8) : Decode(r + 4, 4);
    // Zeroing first leaves the upper four bytes clear when a classic entry copies only four.
    std::memset(e.Value, 0, sizeof e.Value);
    std::memcpy(e.Value, r + (IsBigTIFF ? 12 : 8), static_cast<size_t>(DataPosSize));
    const uint64_t size = static_cast<uint64_t>(TIFFTypeSize(e.Type));
    // A count so large that count x size overflows cannot fit either.
    e.Fits = size == 0 || (e.Count <= static_cast<uint64_t>(DataPosSize) / size);
    e.Offset = e.Fits ? 0 : Decode(e.Value, DataPosSize);
  }
  return true;
}

// Follows the chain from offset; count ends as the number of directories walked, and only
// directory index loads Entries. It returns whether that directory was found, and it moves the
// stream.
bool TQVTIFFIFDReader::ReadIFD(int32_t index, int32_t& count, uint64_t offset) {
  count = 0;
  Entries.clear();
  if (Stream == nullptr) return false;
  bool found = false;
  std::unordered_set<uint64_t> visited;
  const int64_t size = StreamSize();
  while (offset != 0 && count < kMaxDirectories) {
    // Stop when the stream is used up.
    if (offset >= static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - StreamBase) ||
        StreamBase + static_cast<int64_t>(offset) >= size)
      break;
    visited.insert(offset);
    Stream->SetPosition(StreamBase + static_cast<int64_t>(offset));
    uint8_t head[8] = {};
    const int32_t countBytes = IsBigTIFF ? 8 : 2;
    if (Stream->Read(head, countBytes) != countBytes) break;
    const uint64_t entryCount = Decode(head, countBytes);
    // A directory with no entries ends the chain and is not counted.
    if (entryCount == 0) break;
    const int32_t entryBytes = IsBigTIFF ? 20 : 12;
    if (count == index) {
      if (!ReadEntries(entryCount)) break;
      IFDOffset = offset;
      found = true;
    }
    // The next-directory offset follows the entries.
    const int64_t entriesEnd = StreamBase + static_cast<int64_t>(offset) + countBytes;
    // Stops before entryCount x entryBytes could overflow; the directory still counts.
    if (entryCount > static_cast<uint64_t>(size) / entryBytes) {
      ++count;
      break;
    }
    const int64_t nextAt = entriesEnd + static_cast<int64_t>(entryCount) * entryBytes;
    if (nextAt + DataPosSize > size) {
      ++count;
      break;
    }
    Stream->SetPosition(nextAt);
    uint8_t next[8] = {};
    if (Stream->Read(next, DataPosSize) != DataPosSize) {
      ++count;
      break;
    }
    uint64_t nextOffset = Decode(next, DataPosSize);
    // A directory pointing at itself, into the header, past the end or back into the chain
    // ends the chain.
    if (nextOffset == offset || nextOffset < 8 || visited.count(nextOffset) != 0 ||
        nextOffset >= static_cast<uint64_t>(size - StreamBase))
      nextOffset = 0;
    ++count;
    offset = nextOffset;
  }
  return found;
}

// With duplicate tags, the first entry wins.
int32_t TQVTIFFIFDReader::FindTAG(uint16_t tag) const {
  for (size_t i = 0; i < Entries.size(); ++i)
    if (Entries[i].Tag == tag) return static_cast<int32_t>(i);
  return -1;
}

uint64_t TQVTIFFIFDReader::TagCount(uint16_t tag) const {
  const int32_t i = FindTAG(tag);
  return i < 0 ? 0 : Entries[static_cast<size_t>(i)].Count;
}

uint16_t TQVTIFFIFDReader::TagType(uint16_t tag) const {
  const int32_t i = FindTAG(tag);
  return i < 0 ? 0 : Entries[static_cast<size_t>(i)].Type;
}

// Inline data gives position -1. Otherwise, bytes are cut to the whole items the stream holds: 100
// shorts with 50 bytes left give 25 items, or 50 bytes.
bool TQVTIFFIFDReader::DataRange(const TTIFFEntry& e, int64_t& position, uint64_t& bytes) {
  const uint64_t size = static_cast<uint64_t>(TIFFTypeSize(e.Type));
  if (size == 0) return false;
  if (e.Fits) {
    position = -1;
    bytes = e.Count * size;
    return true;
  }
  const int64_t end = StreamSize();
  if (e.Offset >= static_cast<uint64_t>(end) || StreamBase + static_cast<int64_t>(e.Offset) >= end)
    return false;
  position = StreamBase + static_cast<int64_t>(e.Offset);
  const uint64_t held = static_cast<uint64_t>(end - position);
  bytes = e.Count > held / size ? held / size * size : e.Count * size;
  return true;
}

// Writes the item in host order into out; a rational keeps its numerator in the first four bytes
// and its denominator in the next four. It fails past Count or past the data the stream holds.
bool TQVTIFFIFDReader::GetItem(const TTIFFEntry& e, uint64_t index, uint8_t out[8]) {
  std::memset(out, 0, 8);
  const int32_t size = TIFFTypeSize(e.Type);
  if (size == 0 || index >= e.Count) return false;
  uint8_t raw[8] = {};
  if (e.Fits) {
    std::memcpy(raw, e.Value + index * size, static_cast<size_t>(size));
  } else {
    int64_t position;
    uint64_t bytes;
    if (!DataRange(e, position, bytes) || index >= bytes / size) return false;
    Stream->SetPosition(position + static_cast<int64_t>(index) * size);
    if (Stream->Read(raw, size) != size) return false;
  }
  // Rationals are two 32-bit halves, each swapped on its own.
  if (e.Type == ttRational || e.Type == ttSRational) {
    const uint64_t num = Decode(raw, 4), den = Decode(raw + 4, 4);
    std::memcpy(out, &num, 4);
    std::memcpy(out + 4, &den, 4);
  } else {
    const uint64_t v = Decode(raw, size);
    std::memcpy(out, &v, 8);
  }
  return true;
}

// Signed types keep only their own width and sign-extend from it. Fractional types truncate toward
// zero, so 7/2 gives 3; NaN and values beyond about 9.2e18 give 0.
int64_t TQVTIFFIFDReader::ItemInteger(uint16_t type, const uint8_t item[8]) {
  uint64_t u;
  std::memcpy(&u, item, 8);
  switch (type) {
    case ttSByte:
      return static_cast<int8_t>(u);
    case ttSShort:
      return static_cast<int16_t>(u);
    case ttSLong:
      return static_cast<int32_t>(u);
    case ttRational:
    case ttSRational:
    case ttFloat:
    case ttDouble: {
      const double d = ItemDouble(type, item);
      if (!(d > -9.2e18 && d < 9.2e18)) return 0;
      return static_cast<int64_t>(d);
    }
    case ttSLong8:
      return static_cast<int64_t>(u);
    default:
      return static_cast<int64_t>(u);
  }
}

// A zero denominator divides by 1, so 5/0 reads as 5; integer types go through ItemInteger.
double TQVTIFFIFDReader::ItemDouble(uint16_t type, const uint8_t item[8]) {
  uint32_t lo, hi;
  std::memcpy(&lo, item, 4);
  std::memcpy(&hi, item + 4, 4);
  switch (type) {
    case ttRational:
      return static_cast<double>(lo) / (hi == 0 ? 1 : hi);
    case ttSRational: {
      const int32_t num = static_cast<int32_t>(lo), den = static_cast<int32_t>(hi);
      return static_cast<double>(num) / (den == 0 ? 1 : den);
    }
    case ttFloat: {
      float f;
      std::memcpy(&f, item, 4);
      return f;
    }
    case ttDouble: {
      double d;
      std::memcpy(&d, item, 8);
      return d;
    }
    default:
      return static_cast<double>(ItemInteger(type, item));
  }
}

// Absent means no such tag, a negative index, or an unknown type; Missing means the tag exists but
// the item cannot be read.
TQVTIFFIFDReader::TLookup TQVTIFFIFDReader::Lookup(uint16_t tag, int32_t index, uint8_t item[8],
                                                   uint16_t& type) {
  const int32_t i = FindTAG(tag);
  if (i < 0 || index < 0) return TLookup::Absent;
  const TTIFFEntry& e = Entries[static_cast<size_t>(i)];
  type = e.Type;
  if (TIFFTypeSize(e.Type) == 0) return TLookup::Absent;
  return GetItem(e, static_cast<uint64_t>(index), item) ? TLookup::Found : TLookup::Missing;
}

// Only an absent tag yields def; a tag whose item cannot be read yields 0.
int64_t TQVTIFFIFDReader::ReadInteger(uint16_t tag, int64_t def, int32_t index) {
  uint8_t item[8];
  uint16_t type = 0;
  switch (Lookup(tag, index, item, type)) {
    case TLookup::Absent:
      return def;
    case TLookup::Missing:
      return 0;
    default:
      return ItemInteger(type, item);
  }
}

// Follows the same rule as ReadInteger: def only when the tag is absent, 0 when an item cannot be
// read.
double TQVTIFFIFDReader::ReadRational(uint16_t tag, int32_t index, double def) {
  uint8_t item[8];
  uint16_t type = 0;
  switch (Lookup(tag, index, item, type)) {
    case TLookup::Absent:
      return def;
    case TLookup::Missing:
      return 0;
    default:
      return ItemDouble(type, item);
  }
}

// Inline values are copied from Value; a short stream read shrinks the result to the bytes read,
// and a failed read empties it.
std::vector<uint8_t> TQVTIFFIFDReader::ReadRawData(uint16_t tag, uint64_t maxBytes) {
  std::vector<uint8_t> data;
  const int32_t i = FindTAG(tag);
  if (i < 0) return data;
  const TTIFFEntry& e = Entries[static_cast<size_t>(i)];
  int64_t position;
  uint64_t bytes;
  if (!DataRange(e, position, bytes)) return data;
  bytes = std::min(bytes, maxBytes);
  if (position < 0) return std::vector<uint8_t>(e.Value, e.Value + bytes);
  data.resize(static_cast<size_t>(bytes));
  Stream->SetPosition(position);
  data.resize(static_cast<size_t>(
      std::max<int64_t>(0, Stream->Read(data.data(), static_cast<int64_t>(bytes)))));
  return data;
}

// maxCount becomes a byte limit that saturates instead of overflowing; a trailing partial item is
// dropped, and each item is decoded as GetItem would decode it.
std::vector<int64_t> TQVTIFFIFDReader::ReadArrayIntegers(uint16_t tag, uint64_t maxCount) {
  std::vector<int64_t> values;
  const int32_t i = FindTAG(tag);
  if (i < 0) return values;
  const uint16_t type = Entries[static_cast<size_t>(i)].Type;
  const int32_t size = TIFFTypeSize(type);
  if (size == 0) return values;
  const uint64_t maxBytes =
      maxCount > UINT64_MAX / static_cast<uint64_t>(size) ? UINT64_MAX : maxCount * size;
  const std::vector<uint8_t> raw = ReadRawData(tag, maxBytes);
  const size_t n = raw.size() / static_cast<size_t>(size);
  values.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const uint8_t* p = raw.data() + k * size;
    uint8_t item[8] = {};
    if (type == ttRational || type == ttSRational) {
      const uint64_t num = Decode(p, 4), den = Decode(p + 4, 4);
      std::memcpy(item, &num, 4);
      std::memcpy(item + 4, &den, 4);
    } else {
      const uint64_t v = Decode(p, size);
      std::memcpy(item, &v, 8);
    }
    values[k] = ItemInteger(type, item);
  }
  return values;
}

// Cuts at the first NUL; without one, every byte is kept.
std::string TQVTIFFIFDReader::ReadString(uint16_t tag) {
  const std::vector<uint8_t> raw = ReadRawData(tag);
  std::string s(raw.begin(), raw.end());
  const size_t zero = s.find('\0');
  if (zero != std::string::npos) s.resize(zero);
  return s;
}

// Reads UTF-16 little-endian whatever the file's byte order, stops at a zero unit, and ignores an
// odd last byte. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; a high surrogate
// followed by another unit becomes U+FFFD, and that unit is read next.
std::string TQVTIFFIFDReader::ReadWideString(uint16_t tag) {
  const std::vector<uint8_t> raw = ReadRawData(tag);
  std::string out;
  for (size_t k = 0; k + 1 < raw.size(); k += 2) {
    uint32_t c = raw[k] | raw[k + 1] << 8;
    if (c == 0) break;
    // A surrogate pair makes one code point; a lone surrogate becomes U+FFFD.
    if (c >= 0xD800 && c < 0xDC00 && k + 3 < raw.size()) {
      const uint32_t low = raw[k + 2] | raw[k + 3] << 8;
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        k += 2;
      } else {
        c = 0xFFFD;
      }
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}
