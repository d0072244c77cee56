// Format detection by content: every step of the fixed order, its size limits, which test
// wins when two match, the stream position, and the reconciliation with the extension.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/detect.h"
#include "io/ico/read_ico.h"
#include "io/jpeg/read_jpeg.h"
#include "io/png/read_png.h"
#include "io/pnm/read_pxm.h"
#include "io/tga/read_tga.h"
#include "io/tiff/read_tiff.h"
#include "io/registry.h"
#include "raster/stream.h"
#include "tests/io/io_test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Small byte builders for the cases: Text copies characters as bytes, and Cat joins parts in the
// order given.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes Zeros(size_t n, uint8_t v = 0) { return Bytes(n, v); }
// Pads with zeros up to size but never shrinks: a 10-byte buffer padded to 4 keeps all 10 bytes.
Bytes Padded(Bytes b, size_t size) {
  b.resize(std::max(size, b.size()), 0);
  return b;
}
// LE16 and LE32 write the least significant byte first, BE16 and BE32 the most significant first;
// LE32(0x01020304) is 04 03 02 01.
Bytes LE16(uint32_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
Bytes LE32(uint32_t v) { return Cat({LE16(v & 0xFFFF), LE16(v >> 16)}); }
Bytes BE16(uint32_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }
Bytes BE32(uint32_t v) { return Cat({BE16(v >> 16), BE16(v & 0xFFFF)}); }

// A little-endian TIFF with one directory of (tag, type, count, value) entries.
Bytes Tiff(const std::vector<std::array<uint32_t, 4>>& entries, uint16_t version = 42,
           const std::string& extra8 = "") {
  // II, the version and the directory offset 16 fill bytes 0 to 7; extra8, cut or zero-padded to
  // exactly 8 bytes, fills 8 to 15, so the directory does begin at 16. Each 12-byte entry stores a
  // type-3 value as 16 bits followed by two zero bytes and any other type as 32 bits; a zero
  // next-directory offset and 16 zero bytes end the data.
  Bytes out = Cat({Text("II"), LE16(version), LE32(16)});
  Bytes tail = Text(extra8);
  tail.resize(8, 0);
  out = Cat({out, tail, LE16(static_cast<uint32_t>(entries.size()))});
  for (const auto& e : entries) {
    Bytes value = e[1] == 3 ? Cat({LE16(e[3]), LE16(0)}) : LE32(e[3]);
    out = Cat({out, LE16(e[0]), LE16(e[1]), LE32(e[2]), value});
  }
  return Cat({out, LE32(0), Zeros(16)});
}

// Six header bytes and one 16-byte entry make 22 bytes, so the entry's data offset of 22 points
// just past the directory, and padding to 62 supplies exactly the 40 bytes the entry declares.
Bytes IconDir(uint16_t type) {
  // One entry: 16 x 16, byte 3 zero, 40 bytes at offset 22.
  return Padded(Cat({LE16(0), LE16(type), LE16(1), Bytes{16, 16, 0, 0}, LE16(1), LE16(32), LE32(40),
                     LE32(22)}),
                62);
}

Bytes Tga() { return Padded(Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0}, 18 + 48); }

// Runs content detection from position 0 of a memory stream over the bytes.
TIOFileType Detect(const Bytes& bytes) {
  TMemoryStream stream(bytes);
  return FindStreamFormat(stream);
}

struct Case {
  const char* what;
  Bytes bytes;
  TIOFileType expected;
};

TEST(Detection, EveryStepOfTheOrder) {
  const Bytes jpegStart = {0xFF, 0xD8, 0xFF, 0xE0};
  // Cases follow the detection order. Where SizeLimitsAreStrict has a matching case, the size here
  // is one byte more than the size that fails there. The JPEG rows show that the marker is still
  // found after 149 filler bytes but not after 150. A plain TIFF stays TIFF, as does one with
  // another version word, while CR in the extra area makes it camera raw.
  const Case cases[] = {
      {"stream header JFIF", Padded(Text("JFIF"), 13), ioJPEG},
      {"GIF", Padded(Text("GIF89a"), 14), ioGIF},
      {"stream header PCX2", Padded(Text("PCX2"), 13), ioPCX},
      {"old stream header PCX", Padded(Text("PCX"), 5), ioPCX},
      {"BMP", Padded(Text("BM"), 15), ioBMP},
      {"PCX by its first bytes", Padded(Bytes{0x0A, 5, 1, 8}, 129), ioPCX},
      {"stream header TIFF", Padded(Text("TIFF"), 13), ioTIFF},
      {"HD Photo", Tiff({{48256, 4, 1, 0}, {48257, 4, 1, 0}, {48129, 4, 1, 0}, {48320, 4, 1, 0},
                        {48321, 4, 1, 0}}),
       ioHDP},
      {"TIFF", Tiff({{256, 3, 1, 4}, {257, 3, 1, 4}}), ioTIFF},
      {"TIFF whose version is not 42", Tiff({{256, 3, 1, 4}, {257, 3, 1, 4}}, 7), ioTIFF},
      {"camera raw in a TIFF", Tiff({{256, 3, 1, 4}, {257, 3, 1, 4}}, 42, "CR"), ioRAW},
      {"DNG: no camera-raw decoder", Tiff({{256, 3, 1, 4}, {257, 3, 1, 4}, {50706, 1, 4, 0}}), ioUnknown},
      {"PNG", Padded(Bytes{137, 80, 78, 71, 13, 10, 26, 10}, 9), ioPNG},
      {"DICOM", Cat({Zeros(128), Text("DICM"), Zeros(8)}), ioDICOM},
      {"icon", IconDir(1), ioICO},
      {"cursor", IconDir(2), ioCUR},
      {"Targa", Tga(), ioTGA},
      {"portable map", Text("P6\n# made by hand\n3 2\n255\n"), ioPXM},
      {"portable bitmap", Text("P4 8 1 x"), ioPXM},
      {"JPEG 2000 file", Padded(Cat({BE32(12), BE32(0x6A502020), BE32(0x0D0A870A)}), 40), ioJP2},
      {"JPEG 2000 code stream", Padded(Cat({BE16(0xFF4F), BE16(0xFF51)}), 40), ioJ2K},
      {"AVI", Padded(Cat({Text("RIFF"), LE32(100), Text("AVI LIST")}), 40), ioAVI},
      {"DCX", Padded(Cat({LE32(0x3ADE68B1), LE32(12), LE32(0)}), 40), ioDCX},
      {"WMF", Padded(Cat({LE16(1), LE16(9), LE16(0x300)}), 40), ioWMF},
      {"placeable WMF", Padded(Cat({LE32(0x9AC6CDD7), Zeros(18), LE16(1), LE16(9)}), 60), ioWMF},
      {"EMF", Padded(Cat({LE32(1), Zeros(36), LE32(0x464D4520)}), 108), ioEMF},
      {"PSD", Padded(Cat({Text("8BPS"), BE16(1), Zeros(6), BE16(3), Zeros(8), BE16(8), BE16(3)}), 40), ioPSD},
      {"vector objects", Padded(Text("QVV2"), 20), ioQVV},
      {"layers", Padded(Cat({Text("QUORVEXLAYERS"), LE32(10), LE32(0xFFFFFFFF), LE32(2)}), 40), ioLYR},
      {"layers file without layers", Padded(Cat({Text("QUORVEXLAYERS"), LE32(10), LE32(0xFFFFFFFF), LE32(0)}), 40),
       ioUnknown},
      {"layers and objects",
       Cat({LE32(29), Text("QUORVEXLAYERS"), LE32(10), LE32(0xFFFFFFFF), LE32(1), Text("QVV1"), Zeros(8)}),
       ioALL},
      {"JPEG at the start", Padded(jpegStart, 40), ioJPEG},
      {"JPEG after 100 bytes", Padded(Cat({Zeros(100, 0x20), jpegStart}), 300), ioJPEG},
      {"JPEG after 149 bytes", Padded(Cat({Zeros(149, 0x20), jpegStart}), 300), ioJPEG},
      {"JPEG after 150 bytes", Padded(Cat({Zeros(150, 0x20), jpegStart}), 300), ioUnknown},
      {"nothing", Zeros(300, 0x55), ioUnknown},
      {"empty", Bytes{}, ioUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(Detect(c.bytes), c.expected) << c.what;
}

TEST(Detection, SizeLimitsAreStrict) {
  // Each case sits just outside a limit that the previous test meets: GIF needs 14 bytes, BM 15,
  // the JFIF header 13, PCX 129 with version 5 passing and 6 failing, PNG 9. The icon cases cut
  // the file to its bare 22-byte directory or point the entry's data offset at 10, inside the
  // directory.
  const Case cases[] = {
      {"GIF of exactly 13 bytes", Padded(Text("GIF89a"), 13), ioUnknown},
      {"BM stub of 14 bytes", Padded(Text("BM"), 14), ioUnknown},
      {"JFIF header of 12 bytes", Padded(Text("JFIF"), 12), ioUnknown},
      {"PCX of 128 bytes", Padded(Bytes{0x0A, 5}, 128), ioUnknown},
      {"PCX version byte above 5", Padded(Bytes{0x0A, 6}, 200), ioUnknown},
      {"PNG of 8 bytes", Bytes{137, 80, 78, 71, 13, 10, 26, 10}, ioUnknown},
      {"icon of 22 bytes", [] { Bytes b = IconDir(1); b.resize(22); return b; }(), ioUnknown},
      {"icon entry pointing into the directory", [] { Bytes b = IconDir(1); b[18] = 10; return b; }(), ioUnknown},
      {"portable map with a zero height", Text("P5 3 0 255 "), ioUnknown},
      {"portable map magic P7", Text("P7 3 3 255 "), ioUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(Detect(c.bytes), c.expected) << c.what;
}

TEST(Detection, EarlierStepWinsWhenTwoMatch) {
  const Bytes jpegStart = {0xFF, 0xD8, 0xFF, 0xE0};
  // An icon directory whose first bytes also read as a colour-mapped Targa header.
  Bytes iconAndTga = IconDir(1);
  // Byte 16 is the third byte of the entry's 32-bit size, so the declared size becomes 40 + 8 ×
  // 65536 = 524328; the icon test still accepts it.
  iconAndTga[16] = 8;
  // In each case the bytes also satisfy a later step, by a JPEG start marker or a Targa-like
  // header, and the earlier step's format is expected.
  const Case cases[] = {
      {"GIF before the JPEG scan", Cat({Padded(Text("GIF89a"), 20), jpegStart, Zeros(10)}), ioGIF},
      {"PCX before Targa", [] { Bytes b = Padded(Tga(), 129); b[0] = 0x0A; return b; }(), ioPCX},
      {"icon before Targa", iconAndTga, ioICO},
      {"portable map before the JPEG scan", Cat({Text("P6 3 2 255\n"), jpegStart, Zeros(20)}), ioPXM},
      {"PNG before the JPEG scan", Cat({Bytes{137, 80, 78, 71, 13, 10, 26, 10}, jpegStart}), ioPNG},
  };
  // The Targa test alone accepts these bytes, so an ICO result can only come from the icon test
  // running first.
  ASSERT_TRUE([&] { TMemoryStream s(iconAndTga); return TryTGA(s); }());
  for (const Case& c : cases) EXPECT_EQ(Detect(c.bytes), c.expected) << c.what;
}

TEST(Detection, PlugInContentTestsRunAfterTheBuiltInOnes) {
  TQVFileFormatInfo row;
  row.FileType = ioUSER;
  row.FullName = "Test Format";
  row.Extensions = "TST";
  row.InternalFormat = false;
  // The hook reads from the stream's current position and matches only when it is asked about
  // ioUSER.
  row.TryFunction = [](TStream& s, TIOFileType type) {
    uint8_t b[2] = {};
    return type == ioUSER && s.Read(b, 2) == 2 && b[0] == 'Z' && b[1] == 'Z';
  };
  QVFileFormatAdd(row);
  EXPECT_EQ(Detect(Padded(Text("ZZ"), 40)), ioUSER);
  EXPECT_EQ(Detect(Padded(Text("ZZ\xFF\xD8\xFF"), 40)), ioJPEG);  // the JPEG scan comes first
  EXPECT_EQ(QVFileFormatGetInfo(ioUSER)->SuitableExtension, "TST");
  // Removing the row leaves only the built-in tests, which the last check confirms.
  QVFileFormatRemove(ioUSER);
  EXPECT_EQ(Detect(Padded(Text("ZZ"), 40)), ioUnknown);
}

TEST(Detection, PositionIsKeptAndBytesBeforeItIgnored) {
  const Bytes bmp = Padded(Text("BM"), 40);
  // The 13 bytes of GIF89a-prefix come before the BMP; starting at position 13, the GIF magic is
  // never seen, and the stream is back at 13 afterwards.
  Bytes data = Cat({Text("GIF89a-prefix"), bmp});
  TMemoryStream stream(data);
  stream.SetPosition(13);
  EXPECT_EQ(FindStreamFormat(stream), ioBMP);
  EXPECT_EQ(stream.Position(), 13);

  // Five bytes of 2 and then seven of 1 put the FF D8 FF marker at absolute position 5 + 7 = 12,
  // which JpegTryStream reports; with false as its second argument it finds nothing, and neither
  // call moves the position.
  const Bytes jpeg = Cat({Zeros(7, 1), Bytes{0xFF, 0xD8, 0xFF}, Zeros(40)});
  TMemoryStream j(Cat({Zeros(5, 2), jpeg}));
  j.SetPosition(5);
  EXPECT_EQ(JpegTryStream(j, true), 12);  // the stream position of the marker
  EXPECT_EQ(JpegTryStream(j, false), -1);
  EXPECT_EQ(j.Position(), 5);
  // Every content test must restore the position, whether it matches or not.
  for (bool (*test)(TStream&) : {IsTIFFStream, IsPNGStream, TryTGA, TryPXM, ICOTryStream, QVTryALL}) {
    test(j);
    EXPECT_EQ(j.Position(), 5);
  }
}

TEST(FileDetection, ExtensionReconciliation) {
  iotest::TTempDir dir;
  const Bytes png = Padded(Bytes{137, 80, 78, 71, 13, 10, 26, 10}, 40);
  const Bytes tiff = Tiff({{256, 3, 1, 4}, {257, 3, 1, 4}});
  struct FileCase {
    const char* name;
    Bytes bytes;
    TIOFileType content, verify, fallback;
  };
  // Columns give the result of content only, verify by extension, and fallback to extension. A
  // name that disagrees with the content makes verification report unknown, except icon against
  // cursor, where it gives the extension's type. Fallback uses the extension only when content
  // finds nothing and the extension is known, as junk.tga against junk.xyz shows. The .nef name
  // turns the plain TIFF of the earlier test into ioRAW even by content alone.
  const FileCase cases[] = {
      {"png.bmp", png, ioPNG, ioUnknown, ioPNG},
      {"cursor.ico", IconDir(2), ioCUR, ioICO, ioCUR},
      {"icon.cur", IconDir(1), ioICO, ioCUR, ioICO},
      {"junk.tga", Zeros(64, 0x55), ioUnknown, ioUnknown, ioTGA},
      {"junk.xyz", Zeros(64, 0x55), ioUnknown, ioUnknown, ioUnknown},
      {"png.xyz", png, ioPNG, ioUnknown, ioPNG},
      {"tiff.nef", tiff, ioRAW, ioRAW, ioRAW},
      {"avi.avi", Padded(Cat({Text("RIFF"), LE32(100), Text("AVI ")}), 40), ioAVI, ioAVI, ioAVI},
      {"png.png", png, ioPNG, ioPNG, ioPNG},
  };
  for (const FileCase& c : cases) {
    const std::string file = dir.Write(c.name, c.bytes);
    EXPECT_EQ(FindFileFormat(file, ffContentOnly), c.content) << c.name;
    EXPECT_EQ(FindFileFormat(file, ffVerifyByExtension), c.verify) << c.name;
    EXPECT_EQ(FindFileFormat(file, ffFallbackToExtension), c.fallback) << c.name;
  }
  // An empty name, a missing file and a folder all give ioUnknown even under fallback, so the .tga
  // extension of the missing file is not enough on its own.
  EXPECT_EQ(FindFileFormat("", ffFallbackToExtension), ioUnknown);
  EXPECT_EQ(FindFileFormat(dir.Path() + "/missing.tga", ffFallbackToExtension), ioUnknown);
  EXPECT_EQ(FindFileFormat(dir.Path(), ffFallbackToExtension), ioUnknown);  // a folder
}

}  // namespace
