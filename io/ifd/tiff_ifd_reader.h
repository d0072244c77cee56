// The TIFF directory reader: the header of classic TIFF and BigTIFF in either byte order,
// the chain of image file directories, and tag values by type. Every offset is counted from
// StreamBase; nothing is read outside the stream, and a chain that loops, points outside the
// stream or at its own start ends there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TStream;

// Field types of directory entries.
enum TTIFFFieldType : uint16_t {
  ttByte = 1,
  ttAscii = 2,
  ttShort = 3,
  ttLong = 4,
  ttRational = 5,
  ttSByte = 6,
  ttUndefined = 7,
  ttSShort = 8,
  ttSLong = 9,
  ttSRational = 10,
  ttFloat = 11,
  ttDouble = 12,
  ttIFD = 13,
  ttLong8 = 16,
  ttSLong8 = 17,
  ttIFD8 = 18
};

// Bytes of one value of a field type; 0 for types this reader does not know.
int32_t TIFFTypeSize(uint16_t type);

// What the first bytes of a TIFF stream say.
struct TTIFFHeader {
  bool LittleEndian = true;
  bool IsBigTIFF = false;
  uint64_t FirstIFD = 0;  // from StreamBase
};

// Reads the header at streamBase: "II" or "MM"; a version word of 43 makes BigTIFF (then
// the words 8 and 0 must follow and the first offset is 64-bit), any other word is classic
// TIFF with a 32-bit first offset. The offset must be non-zero and inside the stream.
bool TIFFReadHeader(TStream& stream, int64_t streamBase, TTIFFHeader& header);
// The byte-order mark and the 32-bit first offset of bytes 4 to 7, whatever the version word
// says and wherever the offset points (the camera-raw and HD Photo tests read headers so).
bool TIFFReadClassicHeader(TStream& stream, int64_t streamBase, TTIFFHeader& header);

// One directory entry as stored: the value field holds the value itself when it fits,
// otherwise Offset tells where the data is.
struct TTIFFEntry {
  uint16_t Tag = 0;
  uint16_t Type = 0;
  uint64_t Count = 0;
  uint8_t Value[8] = {};  // the raw value-or-offset field, in file byte order
  uint64_t Offset = 0;    // where the data lies when it does not fit in Value
  bool Fits = true;       // the data is held in Value
};

class TQVTIFFIFDReader {
 public:
  // Limits of the chain walk: directories in one chain, entries in one directory.
  static constexpr int32_t kMaxDirectories = 65536;
  static constexpr uint64_t kMaxEntries = 65536;

  TStream* Stream = nullptr;
  int64_t StreamBase = 0;
  bool LittleEndian = true;
  bool IsBigTIFF = false;
  int32_t DataPosSize = 4;  // 8 for BigTIFF
  std::vector<TTIFFEntry> Entries;
  uint64_t IFDOffset = 0;  // offset of the directory read last

  TQVTIFFIFDReader() = default;
  TQVTIFFIFDReader(TStream& stream, int64_t streamBase, const TTIFFHeader& header) {
    Init(stream, streamBase, header);
  }
  void Init(TStream& stream, int64_t streamBase, const TTIFFHeader& header);
  // Copies the stream, base, byte order and entries of another reader.
  void Assign(const TQVTIFFIFDReader& source) { *this = source; }

  int32_t NumTags() const { return static_cast<int32_t>(Entries.size()); }

  // Walks the chain from offset, counting directories into count, and reads the entries of
  // directory number index. False when that directory was not reached (count then holds the
  // length of the chain). A negative index counts the chain without reading entries.
  bool ReadIFD(int32_t index, int32_t& count, uint64_t offset);

  // The entry index of tag, -1 when absent.
  int32_t FindTAG(uint16_t tag) const;
  // Count of values of tag, 0 when absent.
  uint64_t TagCount(uint16_t tag) const;
  uint16_t TagType(uint16_t tag) const;

  // Value number index of tag as an integer (rationals and floats truncated); def when the
  // tag is absent or of an unknown type, 0 when index is past its count.
  int64_t ReadInteger(uint16_t tag, int64_t def, int32_t index = 0);
  // numerator / denominator (a zero denominator counts as 1); integers and floats as they are.
  double ReadRational(uint16_t tag, int32_t index, double def);
  // ASCII text up to the first zero byte.
  std::string ReadString(uint16_t tag);
  // UTF-16 (little-endian) text as UTF-8, up to the first zero character.
  std::string ReadWideString(uint16_t tag);
  // Every value of tag that the stream holds (at most maxCount).
  std::vector<int64_t> ReadArrayIntegers(uint16_t tag, uint64_t maxCount = UINT64_MAX);
  // The raw bytes of tag's data (as many as the stream holds, at most maxBytes), in file
  // byte order.
  std::vector<uint8_t> ReadRawData(uint16_t tag, uint64_t maxBytes = UINT64_MAX);

  // Value number index of entry e as raw bytes, byte-swapped to host order; false when
  // index is past the count or the data lies outside the stream.
  bool GetItem(const TTIFFEntry& e, uint64_t index, uint8_t out[8]);
  // The decoded number of an item (signed types sign-extended, floats truncated).
  static int64_t ItemInteger(uint16_t type, const uint8_t item[8]);
  static double ItemDouble(uint16_t type, const uint8_t item[8]);

 private:
  enum class TLookup { Absent, Missing, Found };
  // Value number index of tag: absent (or of an unknown type), missing (past the count or
  // outside the stream), or found in item with the tag's type.
  TLookup Lookup(uint16_t tag, int32_t index, uint8_t item[8], uint16_t& type);
  bool ReadEntries(uint64_t entryCount);
  uint64_t Decode(const uint8_t* p, int32_t bytes) const;
  // Where entry e's data lies in the stream and how many of its bytes the stream holds.
  bool DataRange(const TTIFFEntry& e, int64_t& position, uint64_t& bytes);
  int64_t StreamSize();
  int64_t streamSize_ = -1;
};
