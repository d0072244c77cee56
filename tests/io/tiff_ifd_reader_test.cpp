// The TIFF directory reader: headers, the directory chain and its guards, and values of
// every field type in both byte orders, inline and at an offset.
#include <gtest/gtest.h>

#include "io/detect.h"
#include "io/ifd/tiff_ifd_reader.h"
#include "io/tiff/read_tiff.h"
#include "raster/stream.h"
#include "tests/io/tiff_test_builder.h"

using namespace tifftest;

namespace {

// Reads directory index of the stream's file into ifd; returns whether it was reached.
bool Open(TReadOnlyMemoryStream& stream, TQVTIFFIFDReader& ifd, int32_t index, int32_t& count) {
  // The header is always read from offset 0 and the reader is set up with base 0. ReadIFD walks
  // the chain from FirstIFD to `index`, and the chain test below expects `count` to come back as
  // the number of directories in the chain, whether or not `index` was reached.
  TTIFFHeader header;
  if (!TIFFReadHeader(stream, 0, header)) return false;
  ifd.Init(stream, 0, header);
  return ifd.ReadIFD(index, count, header.FirstIFD);
}

}  // namespace

// Each case is the first header bytes followed by 32 zero bytes. The test checks the accept or
// reject verdict, and for accepted headers the BigTIFF flag, the byte order and the first
// directory offset.
TEST(TiffIfdReader, HeadersOfClassicTiffAndBigTiff) {
  struct TCase {
    const char* name;
    Bytes bytes;
    bool ok, big = false, little = false;
    uint64_t first = 0;
  };
  // The padding makes a classic file 40 bytes long, so offsets 8 and 10 fall inside it while
  // offset 40 is exactly its end and must be refused.
  const Bytes tail(32, 0);
  auto with = [&](Bytes head) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // A classic header with a version word other than 42 or 43 is still expected to be accepted as
  // classic. A BigTIFF header whose offset-size word is 4 rather than 8 is expected to be refused.
  const std::vector<TCase> cases = {
      {"little-endian", with({'I', 'I', 42, 0, 8, 0, 0, 0}), true, false, true, 8},
      {"big-endian", with({'M', 'M', 0, 42, 0, 0, 0, 10}), true, false, false, 10},
      {"version word not 42", with({'I', 'I', 7, 0, 8, 0, 0, 0}), true, false, true, 8},
      {"BigTIFF", with({'I', 'I', 43, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0}), true, true, true,
       16},
      {"big-endian BigTIFF", with({'M', 'M', 0, 43, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20}), true,
       true, false, 20},
      {"BigTIFF with a bad offset size",
       with({'I', 'I', 43, 0, 4, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0}), false},
      {"no byte-order mark", with({'I', 'M', 42, 0, 8, 0, 0, 0}), false},
      {"first directory at 0", with({'I', 'I', 42, 0, 0, 0, 0, 0}), false},
      {"first directory past the end", with({'I', 'I', 42, 0, 40, 0, 0, 0}), false},
      {"first directory near 2^64",
       with({'I', 'I', 43, 0, 8, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), false},
      {"too short", {'I', 'I', 42, 0, 8}, false},
  };
  for (const TCase& c : cases) {
    TReadOnlyMemoryStream stream(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
    TTIFFHeader header;
    EXPECT_EQ(TIFFReadHeader(stream, 0, header), c.ok) << c.name;
    // A refused header leaves its fields unchecked.
    if (!c.ok) continue;
    EXPECT_EQ(header.IsBigTIFF, c.big) << c.name;
    EXPECT_EQ(header.LittleEndian, c.little) << c.name;
    EXPECT_EQ(header.FirstIFD, c.first) << c.name;
  }
}

// The same directory is built in all four combinations of byte order and classic or BigTIFF, and
// every value must read back the same.
TEST(TiffIfdReader, ValuesOfEveryTypeInBothByteOrdersInlineAndAtAnOffset) {
  for (bool bigEndian : {false, true}) {
    for (bool bigTiff : {false, true}) {
      SCOPED_TRACE(std::string(bigEndian ? "MM" : "II") + (bigTiff ? " BigTIFF" : ""));
      TFile f;
      f.bigEndian = bigEndian;
      f.bigTiff = bigTiff;
      TDir d;
      // The type codes are TIFF's: 1 BYTE, 3 SHORT, 4 LONG, 6 SBYTE, 8 SSHORT, 9 SLONG and 5
      // RATIONAL. The signed ones hold all-ones-but-last patterns, so each must read as -2 and not
      // as a large unsigned number.
      d.Add(1, 1, {200}).Add(2, 3, {65000}).Add(3, 4, {4000000000u}).Add(4, 6, {0xFE});
      d.Add(5, 8, {0xFFFE}).Add(6, 9, {0xFFFFFFFE}).Add(7, 5, {3, 4}).Add(8, 5, {5, 0});
      // Type 10 is SRATIONAL: 0xFFFFFFFF over 2 is -1/2, which gives the -0.5 checked below.
      d.Add(9, 10, {static_cast<uint64_t>(0xFFFFFFFF), 2});
      d.Add(10, 11, {0x40490FDB});          // 3.1415927f
      d.Add(11, 12, {0x400921FB54442D18});  // pi
      d.Add(12, 3, {10, 20, 30, 40, 50});   // out of line in classic TIFF
      // Type 16 is the 8-byte LONG8, and its value needs more than 32 bits to come back whole.
      d.Add(13, 16, {0x123456789});
      d.Text(14, std::string("text\0more", 9))
          .Raw(15, 1, {'W', 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0});  // "W" and U+1F600
      f.pages.push_back(d);
      const Bytes file = f.Build();
      TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
      TQVTIFFIFDReader ifd;
      int32_t count = 0;
      ASSERT_TRUE(Open(stream, ifd, 0, count));
      EXPECT_EQ(ifd.IsBigTIFF, bigTiff);
      EXPECT_EQ(ifd.ReadInteger(1, -1), 200);
      EXPECT_EQ(ifd.ReadInteger(2, -1), 65000);
      EXPECT_EQ(ifd.ReadInteger(3, -1), 4000000000);
      EXPECT_EQ(ifd.ReadInteger(4, -1), -2);
      EXPECT_EQ(ifd.ReadInteger(5, -1), -2);
      EXPECT_EQ(ifd.ReadInteger(6, -1), -2);
      EXPECT_DOUBLE_EQ(ifd.ReadRational(7, 0, -1), 0.75);
      EXPECT_DOUBLE_EQ(ifd.ReadRational(8, 0, -1), 5);  // a zero denominator counts as 1
      EXPECT_DOUBLE_EQ(ifd.ReadRational(9, 0, -1), -0.5);
      EXPECT_NEAR(ifd.ReadRational(10, 0, -1), 3.1415927, 1e-6);
      EXPECT_DOUBLE_EQ(ifd.ReadRational(11, 0, -1), 3.141592653589793);
      // ReadInteger on a DOUBLE tag truncates, so pi gives 3.
      EXPECT_EQ(ifd.ReadInteger(11, -1), 3);
      // The third argument picks a value by position, so index 4 gives the fifth value, 50.
      EXPECT_EQ(ifd.ReadInteger(12, -1, 4), 50);
      EXPECT_EQ(ifd.ReadInteger(12, -1, 5), 0);  // past the count
      EXPECT_EQ(ifd.ReadArrayIntegers(12), (std::vector<int64_t>{10, 20, 30, 40, 50}));
      EXPECT_EQ(ifd.ReadArrayIntegers(12, 2), (std::vector<int64_t>{10, 20}));
      EXPECT_EQ(ifd.ReadInteger(13, -1), 0x123456789);
      EXPECT_EQ(ifd.ReadString(14), "text");
      // Tag 15 is stored as bytes, so file byte order does not touch it. The pairs are read as
      // little-endian UTF-16, with 0xD83D 0xDE00 forming one surrogate pair, and the result comes
      // back as UTF-8.
      EXPECT_EQ(ifd.ReadWideString(15), "W\xF0\x9F\x98\x80");
      EXPECT_EQ(ifd.ReadInteger(99, -7), -7);  // absent
      EXPECT_EQ(ifd.FindTAG(99), -1);
    }
  }
}

// Three one-tag directories form the chain, and each case patches the built bytes to bend or break
// it.
TEST(TiffIfdReader, ChainsCountPagesAndEndAtLoopsAndBadOffsets) {
  TFile f;
  for (int i = 0; i < 3; ++i) f.pages.push_back(TDir().Add(256, 3, {static_cast<uint64_t>(i + 1)}));
  // Finds where a classic little-endian directory keeps its next-directory offset: 2 bytes of
  // entry count plus 12 bytes per entry. For the one-entry directories here that is start + 14.
  const auto nextAt = [](const Bytes& file, uint64_t start) {
    return start + 2 + 12 * (file[start] | file[start + 1] << 8);
  };
  // Writes a 4-byte little-endian offset in place.
  const auto point = [](Bytes& file, size_t at, uint64_t to) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(to >> (8 * i));
  };
  struct TCase {
    const char* name;
    std::function<void(Bytes&, const std::vector<uint64_t>&)> patch;
    int32_t pages;
  };
  // A link back to any earlier directory ends the count at the repeat. A link into the header or
  // past the end leaves only the pages before it. A directory with zero entries is not counted.
  // One claiming 65535 entries still counts, but the chain ends there.
  const std::vector<TCase> cases = {
      {"three pages", nullptr, 3},
      {"last points at itself",
       [&](Bytes& b, const std::vector<uint64_t>& s) { point(b, nextAt(b, s[2]), s[2]); }, 3},
      {"last points at the first",
       [&](Bytes& b, const std::vector<uint64_t>& s) { point(b, nextAt(b, s[2]), s[0]); }, 3},
      {"second points back at the first",
       [&](Bytes& b, const std::vector<uint64_t>& s) { point(b, nextAt(b, s[1]), s[0]); }, 2},
      {"next into the header",
       [&](Bytes& b, const std::vector<uint64_t>& s) { point(b, nextAt(b, s[0]), 4); }, 1},
      {"next past the end",
       [&](Bytes& b, const std::vector<uint64_t>& s) { point(b, nextAt(b, s[0]), 0xFFFFFFF0u); },
       1},
      {"second has no entries",
       [&](Bytes& b, const std::vector<uint64_t>& s) { b[s[1]] = b[s[1] + 1] = 0; }, 1},
      {"second claims 65535 entries",
       [&](Bytes& b, const std::vector<uint64_t>& s) { b[s[1]] = b[s[1] + 1] = 0xFF; }, 2},
  };
  for (const TCase& c : cases) {
    // Each case patches a fresh copy, so patches from earlier cases never build up.
    TFile file = f;
    file.patch = c.patch;
    const Bytes bytes = file.Build();
    TReadOnlyMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    TQVTIFFIFDReader ifd;
    int32_t count = -1;
    const bool last = Open(stream, ifd, c.pages - 1, count);
    EXPECT_TRUE(last) << c.name;
    EXPECT_EQ(count, c.pages) << c.name;
    // Asking for one directory past the last must fail without changing the count.
    EXPECT_FALSE(Open(stream, ifd, c.pages, count)) << c.name;
    EXPECT_EQ(count, c.pages) << c.name;
  }
}

// Entries whose count or data offset reach beyond the stream must still give back only the bytes
// that exist.
TEST(TiffIfdReader, CountsAndOffsetsBeyondTheStreamReadOnlyWhatIsThere) {
  TFile f;
  TDir d;
  TTag huge{273, 4, {1, 2, 3}, {}, 0x7FFFFFFF};  // two billion offsets claimed
  d.tags.push_back(huge);
  TTag far{279, 4, {1, 2}, {}, 0};
  d.tags.push_back(far);
  f.pages.push_back(d);
  f.patch = [](Bytes& b, const std::vector<uint64_t>& s) {
    // The second entry's data offset points far past the end.
    const size_t value = s[0] + 2 + 12 + 8;
    b[value] = b[value + 1] = b[value + 2] = 0xFF;
    b[value + 3] = 0x7F;
  };
  const Bytes bytes = f.Build();
  TReadOnlyMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
  TQVTIFFIFDReader ifd;
  int32_t count = 0;
  ASSERT_TRUE(Open(stream, ifd, 0, count));
  const std::vector<int64_t> offsets = ifd.ReadArrayIntegers(273);
  // The three real offsets must come back, but never more values than the file's bytes could hold
  // at 4 bytes each.
  EXPECT_GE(offsets.size(), 3u);
  EXPECT_LE(offsets.size() * 4, bytes.size());
  EXPECT_EQ((std::vector<int64_t>(offsets.begin(), offsets.begin() + 3)),
            (std::vector<int64_t>{1, 2, 3}));
  // A data offset past the end gives an empty array, and a value read by position gives 0.
  EXPECT_TRUE(ifd.ReadArrayIntegers(279).empty());
  EXPECT_EQ(ifd.ReadInteger(279, -1, 1), 0);
}

TEST(TiffIfdReader, DetectionUsesTheSameReader) {
  TFile classic, big;
  classic.pages.push_back(TDir().Add(256, 3, {4}).Add(257, 3, {4}));
  big.bigTiff = true;
  big.bigEndian = true;
  big.pages = classic.pages;
  for (const Bytes& file : {classic.Build(), big.Build()}) {
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    EXPECT_TRUE(IsTIFFStream(stream));
    // Detection must leave the stream where it found it, so a reader can start at 0.
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(FindStreamFormat(stream), ioTIFF);
  }
  // A directory with width, bits and compression but no tag 257 is not taken for TIFF.
  TFile noLength;
  noLength.pages.push_back(TDir().Add(256, 3, {4}).Add(258, 3, {8}).Add(259, 3, {1}));
  const Bytes file = noLength.Build();
  TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
  EXPECT_FALSE(IsTIFFStream(stream));
}
