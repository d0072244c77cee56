// Every reader entry of the format table, on a small sample of its own format: a file load,
// the same bytes through a stream, the registry row's read function and the preview agree,
// and detection names the entry's own type. A new entry without a sample here fails.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "io/detect.h"
#include "io/format_table.h"
#include "io/quorvex_io.h"
#include "io/reader_entry.h"
#include "io/registry.h"
#include "raster/bitmap.h"
#include "raster/bitmap_rgba.h"
#include "raster/stream.h"
#include "tests/io/codec_test_support.h"
#include "tests/io/io_test_util.h"
#include "tests/io/simple_formats_support.h"
#include "tests/io/tiff_test_builder.h"
#include "tests/support/gif_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Short local names for the shared writers, so the icon builder below reads as a list of header
// fields.
void Put16(Bytes& out, uint32_t v) { iotest::Put16(out, v); }
void Put32(Bytes& out, uint32_t v) { iotest::Put32(out, v); }

// A 2 x 2 icon (type 1) or cursor (type 2) of one 32-bit image whose pixels differ.
Bytes IconFile(uint16_t type) {
  Bytes out;
  // Icon directory header: reserved 0, the type (1 icon, 2 cursor), then one image in the file.
  Put16(out, 0);
  Put16(out, type);
  Put16(out, 1);
  // Size of the single image: 40 header bytes, 2 × 2 pixels at 4 bytes (16), and a mask of two
  // rows of 4 bytes (8), so 64 in all.
  const uint32_t imageBytes = 40 + 2 * 2 * 4 + 2 * 4;
  // Directory entry: width 2, height 2, no colour count and the reserved byte.
  out.insert(out.end(), {2, 2, 0, 0});
  // Planes and bits of an icon; the hot spot (1, 1) of a cursor.
  Put16(out, 1);
  Put16(out, type == 2 ? 1 : 32);
  Put32(out, imageBytes);
  // Offset of the image data: the 6-byte header plus one 16-byte directory entry gives 22.
  Put32(out, 22);
  Put32(out, 40);
  Put32(out, 2);
  Put32(out, 4);  // the image and its mask
  Put16(out, 1);
  Put16(out, 32);
  // The six remaining info-header fields (compression, image size, two resolutions, colours used
  // and important) are all zero.
  for (int i = 0; i < 6; ++i) Put32(out, 0);
  // The third pixel has alpha 0x80, so the decoded alpha channel is not all opaque and alpha
  // handling shows up in the RGBA comparison.
  const uint32_t pixels[] = {0xFF102030, 0xFF405060, 0x80708090, 0xFFA0B0C0};
  for (uint32_t p : pixels) Put32(out, p);
  // The mask rows are all zero, so no pixel is masked out.
  for (int row = 0; row < 2; ++row) Put32(out, 0);
  return out;
}

// A sample of each format, its pixels not all alike.
const std::map<TIOFileType, std::function<Bytes()>>& Samples() {
  // Built once on first call; each value is a builder run on demand, so only the sample of the
  // entry being tested is produced.
  static const std::map<TIOFileType, std::function<Bytes()>> samples = {
      {ioBMP,
       [] {
         iotest::TBmpSpec spec;
         spec.width = 3;
         // Two rows of three 24-bit colours, every one distinct.
         spec.pixels = iotest::Rows24(3, {{0x102030, 0x405060, 0x708090}, {0xA0B0C0, 0xD0E0F0, 0x010203}});
         return spec.Build();
       }},
      {ioJPEG, [] { return qvtest::EncodeJpeg(qvtest::TJpegSpec{}); }},
      {ioPNG,
       [] {
         qvtest::TPngSpec spec;
         // Each pixel and channel gets its own value from x, y and the channel, cut to one byte.
         spec.sample = [](int x, int y, int c) { return (x * 40 + y * 70 + c * 90) & 255; };
         return qvtest::EncodePng(spec);
       }},
      {ioGIF,
       [] {
         qvtest::TGifFile file;
         file.width = 3;
         file.height = 2;
         // Four RGB entries (black, red, green, blue) in 12 bytes, so the frame's indices 0 to 3
         // all name a different colour.
         file.globalTable = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
         qvtest::TGifFrame frame;
         frame.width = 3;
         frame.height = 2;
         frame.indices = {0, 1, 2, 3, 2, 1};
         file.frames.push_back(frame);
         return file.Build();
       }},
      {ioTIFF,
       [] {
         tifftest::TFile file;
         file.pages.push_back(tifftest::Page(3, 2, 3, 8, 2, 1,
                                             {{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130,
                                               140, 150, 160, 170, 180}}));
         return file.Build();
       }},
      {ioPCX,
       [] {
         simpletest::TPcxSpec spec;
         spec.lines = {0, 1, 2, 3, 3, 2, 1, 0};
         // A 256-entry RGB palette of 768 bytes, each byte i × 7 cut to one byte.
         spec.trailingPalette.resize(768);
         for (size_t i = 0; i < 768; ++i) spec.trailingPalette[i] = static_cast<uint8_t>(i * 7);
         return spec.Build();
       }},
      {ioTGA,
       [] {
         simpletest::TTgaSpec spec;
         spec.pixels = {1, 2, 3, 40, 50, 60, 70, 80, 90, 200, 210, 220};
         return spec.Build();
       }},
      {ioPXM,
       [] {
         // A binary colour map of 3 × 2 pixels with maximum 255, followed by its 3 × 2 × 3 = 18
         // sample bytes.
         Bytes out = simpletest::Bytes("P6\n3 2\n255\n");
         for (int i = 0; i < 18; ++i) out.push_back(static_cast<uint8_t>(i * 13));
         return out;
       }},
      {ioWBMP, [] { return Bytes{0, 0, 8, 2, 0xA5, 0x3C}; }},
      {ioICO, [] { return IconFile(1); }},
      {ioCUR, [] { return IconFile(2); }},
  };
  return samples;
}

std::string Lower(std::string s) {
  // Going through unsigned char keeps tolower defined for byte values above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string FirstExtension(const TQVReaderEntry& entry) {
  const std::string& list = entry.Format.Extensions;
  // The text before the first ';' of the entry's list, lower-cased; with no ';' find gives npos
  // and substr keeps the whole list.
  return Lower(list.substr(0, list.find(';')));
}

// One load's outcome, so loads by file, stream and registry row can be compared field by field.
struct TLoaded {
  bool ok = false;
  TQVPixelFormat format = qvnull;
  int32_t width = 0, height = 0;
  Bytes rgba;
  TIOParams params;
};

TLoaded Capture(bool ok, TQVBitmap& bitmap, const TIOParams& params) {
  TLoaded out;
  out.ok = ok;
  out.format = bitmap.PixelFormat();
  out.width = bitmap.Width();
  out.height = bitmap.Height();
  out.rgba = QVBitmapToRGBA(bitmap);
  out.params = params;
  return out;
}

void ExpectSameImage(const TLoaded& a, const TLoaded& b, const char* what) {
  SCOPED_TRACE(what);
  // Only the second load's success is checked; the first is asserted by the caller before any
  // comparison. Parameters are not compared here.
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(a.format, b.format);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.rgba, b.rgba);
}

TEST(ReaderEntries, FileStreamRegistryRowAndPreviewAgreeOnEachEntrysSample) {
  qvtest::TTempDir dir;
  for (const TQVReaderEntry* entry : QVReaderEntries()) {
    const TIOFileType type = entry->Format.FileType;
    SCOPED_TRACE(entry->Format.FullName);
    // Looking an entry up by its type must give back the same entry, so no two entries share a
    // type.
    ASSERT_EQ(QVReaderEntryOf(type), entry);
    const auto sample = Samples().find(type);
    ASSERT_NE(sample, Samples().end()) << "no sample for this entry: add one";
    const Bytes bytes = sample->second();
    // The file is named with the entry's first extension so that the file load can also pick the
    // format from the name.
    const std::string path = dir.Write("sample." + FirstExtension(*entry), bytes);

    TQVBitmap fromFile;
    TQuorvexIO fileIO;
    fileIO.SetAttachedQVBitmap(&fromFile);
    const TLoaded file = Capture(fileIO.LoadFromFile(path, true), fromFile, fileIO.Params());
    ASSERT_TRUE(file.ok) << fileIO.LastError();
    EXPECT_EQ(file.params.FileType, type);
    EXPECT_GT(file.width, 0);
    EXPECT_EQ(file.params.FileName, path);

    TQVBitmap fromStream;
    TQuorvexIO streamIO;
    streamIO.SetAttachedQVBitmap(&fromStream);
    TMemoryStream stream(bytes);
    // The same bytes from memory, with the type given, must give the same image; a stream load
    // records no file name.
    const TLoaded memory = Capture(streamIO.LoadFromStream(stream, type), fromStream, streamIO.Params());
    ExpectSameImage(file, memory, "the same bytes through a stream");
    EXPECT_EQ(memory.params.FileType, type);
    EXPECT_TRUE(memory.params.FileName.empty());

    // The registry row reads for real: the same image, alpha channel included.
    const TQVFileFormatInfo* row = QVFileFormatGetInfo(type);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Entry, entry);
    TQVBitmap fromRow;
    TIOParams rowParams;
    TQVStandaloneProgress progress;
    TMemoryStream rowStream(bytes);
    // The read function reports failure through the progress record, so success is taken as the
    // abort flag staying clear.
    row->ReadFunction(rowStream, fromRow, rowParams, progress.rec, false);
    ExpectSameImage(file, Capture(!progress.aborting, fromRow, rowParams), "the registry row's read");

    TQuorvexIO previewIO;
    // Reads only the parameters; the fields checked must match those left by the full load.
    ASSERT_TRUE(previewIO.ParamsFromFile(path, type)) << previewIO.LastError();
    const TIOParams& preview = previewIO.Params();
    EXPECT_EQ(preview.FileType, type);
    EXPECT_EQ(preview.Width, file.params.Width);
    EXPECT_EQ(preview.Height, file.params.Height);
    EXPECT_EQ(preview.BitsPerSample, file.params.BitsPerSample);
    EXPECT_EQ(preview.SamplesPerPixel, file.params.SamplesPerPixel);
    EXPECT_EQ(preview.GetFileTypeStr(), file.params.GetFileTypeStr());
  }
}

TEST(ReaderEntries, DetectionNamesEachEntrysOwnType) {
  qvtest::TTempDir dir;
  for (const TQVReaderEntry* entry : QVReaderEntries()) {
    const TIOFileType type = entry->Format.FileType;
    SCOPED_TRACE(entry->Format.FullName);
    // at() throws if a type has no sample; the test above already asserts one exists for each
    // entry.
    const Bytes bytes = Samples().at(type)();
    // By its extension, whatever the content says.
    EXPECT_EQ(FindFileFormat(dir.Write("named." + FirstExtension(*entry), bytes), ffFallbackToExtension), type);
    EXPECT_EQ(QVFilenameToFileFormat("x." + FirstExtension(*entry)), type);
    // An entry without probes is only ever found by its name, so the content checks are skipped
    // for it.
    if (entry->Probes.empty()) continue;
    // By content, at the entry's own steps, also behind a misleading name.
    TMemoryStream stream(bytes);
    EXPECT_EQ(FindStreamFormat(stream), type);
    // The .xyz name matches no format, so only the content can give the type.
    EXPECT_EQ(FindFileFormat(dir.Write("misnamed.xyz", bytes), ffContentOnly), type);
  }
}

}  // namespace
