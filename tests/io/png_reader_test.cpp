// The PNG reader on small files made with libpng's writer, and against PngSuite.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "io/png/read_png.h"
#include "io/reader_guard.h"
#include "raster/settings.h"
#include "tests/io/codec_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace qvtest;

// Takes the part after the last '/'. A path with no '/' comes back whole, since rfind then gives
// npos and npos + 1 wraps to 0.
std::string Name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Reads a PngSuite file by its bare name, because the interlace test builds twin names without a
// directory.
std::vector<uint8_t> Suite(const std::string& name) { return ReadSuiteFile("png/pngsuite/" + name); }

// 16-bit grey: this reader keeps the high byte of each sample, the second opinions round
// v * 255 / 65535. Reading the same file natively gives the samples, from which their value
// is computed here; the default read must hold the high byte of each of them.
std::string RoundedGrey16Hash(const std::vector<uint8_t>& data, TQVBitmap& decoded, bool opaque) {
  // The native read yields the 16-bit samples themselves. The default read's bytes can then be
  // checked against them, and a rounded value computed the way the second opinions compute it.
  TReadResult native;
  native.params.IsNativePixelFormat = true;
  ReadPng(data, native);
  // Any other format means the file is not 16-bit grey. The returned text then matches no manifest
  // hash, so the caller's comparison fails and shows it.
  if (native.aborted || native.bitmap.PixelFormat() != qv16g) return "native read failed";
  if (decoded.Width() != native.bitmap.Width() || decoded.Height() != native.bitmap.Height())
    return "the default and the native read differ in size";
  // Both reads share one pixel grid, so pixel (x, y) starts at byte (y * width + x) * 4 of this
  // RGBA copy.
  const std::vector<uint8_t> shown = ToRGBA(decoded);
  std::vector<uint8_t> rgba;
  for (int32_t y = 0; y < native.bitmap.Height(); ++y)
    for (int32_t x = 0; x < native.bitmap.Width(); ++x) {
      const uint16_t sample = native.bitmap.Pixels_qv16g(x, y);
      const size_t at = (static_cast<size_t>(y) * native.bitmap.Width() + x) * 4;
      // Only the three colour channels are checked here; alpha comes from the decoded bitmap
      // below.
      for (int c = 0; c < 3; ++c)
        if (shown[at + c] != sample >> 8)
          return "the default read at " + std::to_string(x) + "," + std::to_string(y) + " holds " +
                 std::to_string(shown[at + c]) + ", not the high byte of " + std::to_string(sample);
      // This rounds to nearest, where the reader truncates: for the sample 255 the high byte is 0,
      // but (255 * 255 + 32767) / 65535 = 97792 / 65535 gives 1. The sum is computed in int and
      // stays below 2^24.
      const uint8_t v = static_cast<uint8_t>((sample * 255 + 32767) / 65535);
      // Forcing 255 lets the hash match a reference that drops tRNS transparency.
      const uint8_t a = decoded.HasAlphaChannel() && !opaque ? decoded.Alpha(x, y) : 255;
      rgba.insert(rgba.end(), {v, v, v, a});
    }
  return Sha256Hex(rgba);
}

// Every valid PngSuite file decodes, at its stated size, to the pixels that Pillow or
// ImageMagick give it (both, where they agree). Pillow drops tRNS transparency of low-depth
// and 16-bit grey, so ImageMagick's hash is the one that holds there.
TEST(PngSuite, EveryValidFileDecodesToTheReferencePixels) {
  QV_REQUIRE_SUITE("png/pngsuite");
  // Each row names a suite file, whether it should decode ("valid") or fail ("invalid"), its
  // stated size, and the hashes from both reference decoders.
  const auto rows = ManifestRows("png/pngsuite/");
  // Guards against an empty or cut manifest, with which the loop would pass without checking
  // anything.
  ASSERT_GT(rows.size(), 170u);
  int valid = 0;
  for (const TManifestRow& row : rows) {
    if (row.outcome != "valid") continue;
    ++valid;
    SCOPED_TRACE(row.path);
    const std::vector<uint8_t> data = ReadSuiteFile(row.path);
    TReadResult r;
    ReadPng(data, r);
    ASSERT_FALSE(r.aborted) << r.error;
    const std::string name = Name(row.path);
    // The physical-size files are the exception to the suite's 32 x 32.
    const std::map<std::string, std::pair<int, int>> physical = {
        {"cdfn2c08.png", {8, 32}}, {"cdhn2c08.png", {32, 8}}, {"cdsn2c08.png", {8, 8}}};
    // Files outside the table use the manifest's size. The table is rebuilt for every row.
    const auto size = physical.count(name) ? physical.at(name) : std::make_pair(row.width, row.height);
    // A row without a positive width carries no size to check.
    if (size.first > 0) {
      EXPECT_EQ(r.bitmap.Width(), size.first);
      EXPECT_EQ(r.bitmap.Height(), size.second);
    }
    // For these files the references hold rounded values, so our high-byte samples are compared
    // through RoundedGrey16Hash instead of directly.
    const bool grey16 = name.find("0g16") != std::string::npos;
    const std::string ours = grey16 ? RoundedGrey16Hash(data, r.bitmap, false) : Sha256Hex(ToRGBA(r.bitmap));
    // A match with either reference is enough.
    if (ours == row.pillowSha || ours == row.magickSha) continue;
    // Where both disagree with us, the file must be grey with a transparent colour: then
    // our colours equal Pillow's (which drops that transparency) and some pixels are clear.
    ASSERT_TRUE(r.bitmap.HasAlphaChannel()) << "decoded pixels differ from both second opinions: " << ours;
    EXPECT_EQ(name[0], 't');
    // RoundedGrey16Hash returns an error text unless the native read is 16-bit grey, so this can
    // only hold for such files. With alpha forced to 255, the hash must be Pillow's.
    EXPECT_EQ(RoundedGrey16Hash(data, r.bitmap, true), row.pillowSha);
    const std::vector<uint8_t> rgba = ToRGBA(r.bitmap);
    int clear = 0;
    // Counts the alpha bytes at offsets 3, 7, 11 and so on. At least one must be 0, which shows
    // the transparent colour was applied.
    for (size_t i = 3; i < rgba.size(); i += 4) clear += rgba[i] == 0;
    EXPECT_GT(clear, 0);
  }
  // With an exact count, a row dropped from the manifest or relabelled fails the test instead of
  // silently skipping its check.
  EXPECT_EQ(valid, 161);
}

TEST(PngSuite, InterlacedFilesMatchTheirNonInterlacedTwins) {
  QV_REQUIRE_SUITE("png/pngsuite");
  int pairs = 0;
  for (const TManifestRow& row : ManifestRows("png/pngsuite/")) {
    const std::string name = Name(row.path);
    // An 'i' as the fourth character names the interlaced file, and its twin has an 'n' there.
    // Shorter names are skipped before that index is read.
    if (row.outcome != "valid" || name.size() < 4 || name[3] != 'i') continue;
    std::string twin = name;
    twin[3] = 'n';
    // Interlaced files without a twin in the suite are skipped and not counted.
    if (!std::filesystem::exists(ConformancePath("png/pngsuite/" + twin))) continue;
    const std::vector<uint8_t> twinData = Suite(twin);
    SCOPED_TRACE(name);
    TReadResult a, b;
    ReadPng(Suite(name), a);
    ReadPng(twinData, b);
    ASSERT_FALSE(a.aborted || b.aborted);
    EXPECT_TRUE(a.params.PNG_Interlaced);
    EXPECT_FALSE(b.params.PNG_Interlaced);
    EXPECT_EQ(a.bitmap.PixelFormat(), b.bitmap.PixelFormat());
    // Equal formats and equal RGBA show that the interlaced passes place every pixel where the
    // plain read does.
    EXPECT_EQ(ToRGBA(a.bitmap), ToRGBA(b.bitmap));
    ++pairs;
  }
  // This is a lower bound, so the test still fails if the naming rule stops finding pairs.
  EXPECT_GE(pairs, 15);
}

TEST(PngSuite, CorruptFilesFailWithAReason) {
  QV_REQUIRE_SUITE("png/pngsuite");
  int bad = 0;
  for (const TManifestRow& row : ManifestRows("png/pngsuite/")) {
    if (row.outcome != "invalid") continue;
    ++bad;
    SCOPED_TRACE(row.path);
    TReadResult r;
    ReadPng(ReadSuiteFile(row.path), r);
    EXPECT_TRUE(r.aborted);
    // rfind starting at position 0 is a prefix test: it returns 0 only when the message starts
    // with "PNG: ".
    EXPECT_EQ(r.error.rfind("PNG: ", 0), 0u) << r.error;
  }
  EXPECT_EQ(bad, 14);
}

// Fuzz targets switch the checksums off so that mutated data reaches the decoders: a chunk
// with a wrong CRC and image data with a wrong zlib check value are then used as they are.
// By default both are errors.
TEST(PngReader, ChecksumsAreVerifiedUnlessSwitchedOff) {
  TPngSpec spec;
  spec.colorType = PNG_COLOR_TYPE_GRAY;
  // Samples vary with x and y, so the image data is a real compressed stream whose check value can
  // be corrupted.
  spec.sample = [](int x, int y, int) { return x * 9 + y; };
  std::vector<uint8_t> badAdler = EncodePng(spec);
  // The zlib check value ends the (only) IDAT's data; its CRC is made right again, so that
  // only the check value is wrong.
  auto be32 = [&](size_t at) {
    // Reads a big-endian 32-bit value, the byte order of PNG chunk lengths and CRCs.
    return uint32_t{badAdler[at]} << 24 | uint32_t{badAdler[at + 1]} << 16 | uint32_t{badAdler[at + 2]} << 8 | badAdler[at + 3];
  };
  // Starts past the 8-byte signature. Each step skips one whole chunk: 4 bytes of length, 4 of
  // type, the data and a 4-byte CRC, hence 12 + length. The loop stops when the type at idat + 4
  // is IDAT.
  size_t idat = 8;
  while (std::memcmp(&badAdler[idat + 4], "IDAT", 4) != 0) idat += 12 + be32(idat);
  // dataEnd is where the IDAT's CRC starts. The zlib stream's Adler-32 value forms the last four
  // data bytes before it, so flipping bits at dataEnd - 1 breaks only that value.
  const size_t dataEnd = idat + 8 + be32(idat);
  badAdler[dataEnd - 1] ^= 0x55;
  // The PNG CRC covers the chunk type and data, the dataEnd - idat - 4 bytes from the type
  // onwards. It is written back big-endian over the old CRC.
  const uLong crc = crc32(0, &badAdler[idat + 4], static_cast<uInt>(dataEnd - idat - 4));
  for (int k = 0; k < 4; ++k) badAdler[dataEnd + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
  // Each case is a file that should decode only when checks are off.
  const struct {
    const char* what;
    std::vector<uint8_t> data;
  } cases[] = {
      {"IDAT CRC", PngWithBadCrc(EncodePng(spec), "IDAT")},
      {"IHDR CRC", PngWithBadCrc(EncodePng(spec), "IHDR")},
      {"zlib check value", badAdler},
  };
  // The destructor sets the global flag back even when an ASSERT below leaves the test early, so
  // later tests still run with checks on.
  struct TRestore {
    ~TRestore() { QVReaderLimits().VerifyChecksums = true; }
  } restore;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.data.empty());
    TReadResult checked, unchecked;
    // This read uses the default, checks on, and must abort.
    ReadPng(c.data, checked);
    EXPECT_TRUE(checked.aborted);
    QVReaderLimits().VerifyChecksums = false;
    ReadPng(c.data, unchecked);
    // Set back at once, so that only the one read above runs unchecked.
    QVReaderLimits().VerifyChecksums = true;
    EXPECT_FALSE(unchecked.aborted) << unchecked.error;
    // A non-empty bitmap shows the data was really decoded, not just left unrefused.
    EXPECT_FALSE(unchecked.bitmap.IsEmpty());
  }
}

TEST(PngReader, PixelFormatFollowsColourTypeDepthAndNativeOption) {
  // Each case gives the PNG colour type and depth, any tRNS bytes, and whether the native format
  // is asked for. It also gives the format, alpha flag and sample layout the reader must report.
  struct TFormatCase {
    const char* what;
    int colorType, bitDepth;
    std::vector<uint8_t> trns;
    bool native;
    TQVPixelFormat format;
    bool alpha;
    int bitsPerSample, samplesPerPixel;
  };
  // Only 1-bit grey, native 16- and 8-bit grey and native 8-bit palette keep a format other than
  // qv24RGB; native 4-bit palette is still expanded. BitsPerSample and SamplesPerPixel report the
  // file's own depth and channels, such as 16 and 3 for RGB 16, though the bitmap holds 8-bit
  // samples.
  const TFormatCase cases[] = {
      {"RGBA 8", PNG_COLOR_TYPE_RGBA, 8, {}, false, qv24RGB, true, 8, 4},
      {"RGB 8", PNG_COLOR_TYPE_RGB, 8, {}, false, qv24RGB, false, 8, 3},
      {"grey 1", PNG_COLOR_TYPE_GRAY, 1, {}, false, qv1g, false, 1, 1},
      {"palette 1", PNG_COLOR_TYPE_PALETTE, 1, {}, false, qv24RGB, false, 1, 1},
      {"RGB 16", PNG_COLOR_TYPE_RGB, 16, {}, false, qv24RGB, false, 16, 3},
      {"grey 16 native", PNG_COLOR_TYPE_GRAY, 16, {}, true, qv16g, false, 16, 1},
      {"grey 8 native", PNG_COLOR_TYPE_GRAY, 8, {}, true, qv8g, false, 8, 1},
      {"grey 8", PNG_COLOR_TYPE_GRAY, 8, {}, false, qv24RGB, false, 8, 1},
      {"palette 8 native", PNG_COLOR_TYPE_PALETTE, 8, {}, true, qv8p, false, 8, 1},
      {"palette 4 native", PNG_COLOR_TYPE_PALETTE, 4, {}, true, qv24RGB, false, 4, 1},
      {"palette 8 with tRNS", PNG_COLOR_TYPE_PALETTE, 8, {0, 128}, false, qv24RGB, true, 8, 1},
      {"palette 8 with tRNS native", PNG_COLOR_TYPE_PALETTE, 8, {0, 128}, true, qv8p, true, 8, 1},
      {"RGB 8 with tRNS", PNG_COLOR_TYPE_RGB, 8, {50, 100, 150}, false, qv24RGB, true, 8, 3},
      {"grey alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {}, false, qv24RGB, true, 8, 2},
  };
  for (const TFormatCase& c : cases) {
    SCOPED_TRACE(c.what);
    TPngSpec spec = PngPicture(c.colorType, c.bitDepth);
    spec.trns = c.trns;
    TReadResult r;
    r.params.IsNativePixelFormat = c.native;
    ReadPng(EncodePng(spec), r);
    ASSERT_FALSE(r.aborted) << r.error;
    EXPECT_EQ(r.bitmap.PixelFormat(), c.format);
    EXPECT_EQ(r.bitmap.HasAlphaChannel(), c.alpha);
    EXPECT_EQ(r.params.BitsPerSample, c.bitsPerSample);
    EXPECT_EQ(r.params.SamplesPerPixel, c.samplesPerPixel);
  }
}

// The native palette keeps indices and palette; its transparency comes from the tRNS
// entries, so it must show exactly what the expanded read shows.
TEST(PngReader, NativePaletteWithTransparencyShowsTheSameAsTheExpandedRead) {
  const struct {
    int depth;
    std::vector<uint8_t> trns;
  } cases[] = {{8, {0, 40, 255, 90}}, {8, {}}, {2, {255, 0, 128}}, {4, {10, 20}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.depth) + " bits, " + std::to_string(c.trns.size()) + " alpha entries");
    TPngSpec spec = PngPicture(PNG_COLOR_TYPE_PALETTE, c.depth);
    spec.trns = c.trns;
    const std::vector<uint8_t> data = EncodePng(spec);
    TReadResult expanded, native;
    native.params.IsNativePixelFormat = true;
    ReadPng(data, expanded);
    ReadPng(data, native);
    ASSERT_FALSE(expanded.aborted || native.aborted);
    // The native read's RGBA, built from its indices, palette and tRNS alpha, must equal the
    // expanded read byte for byte.
    EXPECT_EQ(ToRGBA(native.bitmap), ToRGBA(expanded.bitmap));
    EXPECT_GT(native.params.ColorMapCount(), 0);
    // Pixel (3, 5): its palette colour and its alpha entry.
    const std::vector<uint8_t> rgba = ToRGBA(expanded.bitmap);
    // The offset assumes PngPicture's 32-pixel width: (5 * 32 + 3) * 4 = 652. The sample there is
    // a palette index, and the palette holds three bytes per entry, red first.
    const size_t index = static_cast<size_t>(spec.sample(3, 5, 0)), at = (5 * 32 + 3) * 4;
    EXPECT_EQ(rgba[at], spec.palette[3 * index]);
    // Indices past the end of the tRNS list read as opaque.
    EXPECT_EQ(rgba[at + 3], index < c.trns.size() ? c.trns[index] : 255);
  }
}

TEST(PngReader, SixteenBitSamplesKeepTheirHighByte) {
  TPngSpec spec;
  spec.colorType = PNG_COLOR_TYPE_RGB;
  spec.bitDepth = 16;
  // The three channels get different values, masked to 16 bits. At x = 1, y = 0 the red sample is
  // 4099 = 0x1003, so the reader must give 0x10.
  spec.sample = [](int x, int y, int ch) { return (x * 4099 + y * 257 + ch * 12345) & 0xFFFF; };
  TReadResult r;
  ReadPng(EncodePng(spec), r);
  ASSERT_FALSE(r.aborted) << r.error;
  for (int y = 0; y < spec.height; ++y)
    for (int x = 0; x < spec.width; ++x) {
      const TRGB p = r.bitmap.Pixels_qv24RGB(x, y);
      ASSERT_EQ(p.r, spec.sample(x, y, 0) >> 8);
      ASSERT_EQ(p.g, spec.sample(x, y, 1) >> 8);
      ASSERT_EQ(p.b, spec.sample(x, y, 2) >> 8);
    }
  TReadResult grey;
  grey.params.IsNativePixelFormat = true;
  // The same samples, read as grey. The native read must keep the full value, 5 * 4099 + 3 * 257 =
  // 21266 at (5, 3).
  spec.colorType = PNG_COLOR_TYPE_GRAY;
  ReadPng(EncodePng(spec), grey);
  ASSERT_EQ(grey.bitmap.PixelFormat(), qv16g);
  EXPECT_EQ(grey.bitmap.Pixels_qv16g(5, 3), spec.sample(5, 3, 0));
}

TEST(PngReader, ResolutionFromThePhysicalSizeChunk) {
  TPngSpec spec;
  spec.sample = [](int, int, int) { return 7; };
  // Pixels per metre become rounded dots per inch: 3780 * 0.0254 = 96.01, 11811 gives 299.99 and
  // 2835 gives 72.01. The two values that are not positive expect 300.
  const std::pair<int, int> cases[] = {{3780, 96}, {11811, 300}, {2835, 72}, {-1, 300}, {0, 300}};
  for (const auto& [ppm, dpi] : cases) {
    SCOPED_TRACE(ppm);
    spec.ppm = ppm;
    TReadResult r;
    ReadPng(EncodePng(spec), r);
    EXPECT_EQ(r.params.DpiX(), dpi);
    EXPECT_EQ(r.params.DpiY(), dpi);
  }
}

TEST(PngReader, TextChunksInFileOrder) {
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"Title", "Quorvex"}, {"Author", "the tests"}, {"Description", "a picture of its own"},
      {"Software", "libpng"}};
  // Uncompressed and compressed text chunks must both come back as keys and values in the order
  // they were written.
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "zTXt" : "tEXt");
    TPngSpec spec = PngPicture(PNG_COLOR_TYPE_GRAY, 4);
    spec.texts = texts;
    spec.compressTexts = compressed;
    TReadResult r;
    ReadPng(EncodePng(spec), r);
    ASSERT_FALSE(r.aborted) << r.error;
    // Keys and values are parallel lists, so both lengths are checked before either is indexed.
    ASSERT_EQ(r.params.PNG_TextKeys.size(), texts.size());
    ASSERT_EQ(r.params.PNG_TextValues.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(r.params.PNG_TextKeys[i], texts[i].first);
      EXPECT_EQ(r.params.PNG_TextValues[i], texts[i].second);
    }
  }
}

TEST(PngReader, BackgroundChunkGivesTheBackgroundColour) {
  // Each case gives the background in the file's own sample depth, or as a palette index, with the
  // 8-bit colour expected. 16-bit values keep their high byte, so 0x8040 gives 0x80 and 65535
  // gives 255.
  struct {
    const char* what;
    int colorType, bitDepth;
    std::vector<int> background;
    TRGB expected;
  } cases[] = {{"grey alpha, black", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0}, CreateRGB(0, 0, 0)},
               {"RGBA, white", PNG_COLOR_TYPE_RGBA, 8, {255, 255, 255}, CreateRGB(255, 255, 255)},
               {"RGBA 16, yellow", PNG_COLOR_TYPE_RGBA, 16, {65535, 65535, 0}, CreateRGB(255, 255, 0)},
               {"RGB, red", PNG_COLOR_TYPE_RGB, 8, {255, 0, 0}, CreateRGB(255, 0, 0)},
               {"grey 16, mid grey", PNG_COLOR_TYPE_GRAY, 16, {0x8040}, CreateRGB(0x80, 0x80, 0x80)},
               {"palette, entry 2", PNG_COLOR_TYPE_PALETTE, 8, {2}, CreateRGB(2, 253, 74)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPngSpec spec = PngPicture(c.colorType, c.bitDepth);
    spec.background = c.background;
    TReadResult r;
    // A preset colour that no case expects, so a read that leaves it unchanged cannot pass.
    r.params.PNG_Background = CreateRGB(1, 2, 3);
    ReadPng(EncodePng(spec), r);
    ASSERT_FALSE(r.aborted) << r.error;
    EXPECT_EQ(r.params.PNG_Background.r, c.expected.r);
    EXPECT_EQ(r.params.PNG_Background.g, c.expected.g);
    EXPECT_EQ(r.params.PNG_Background.b, c.expected.b);
  }
  TReadResult none;
  none.params.PNG_Background = CreateRGB(1, 2, 3);
  // This file has no background chunk.
  ReadPng(EncodePng(PngPicture(PNG_COLOR_TYPE_RGB, 8)), none);
  EXPECT_EQ(none.params.PNG_Background.b, 3);  // left as the caller set it
}

TEST(PngReader, ProgressReachesOneHundredOnlyAfterTheLastPass) {
  TReadResult r;
  // The third argument makes the picture interlaced, so progress spans several passes.
  ReadPng(EncodePng(PngPicture(PNG_COLOR_TYPE_RGB, 8, true)), r);
  ASSERT_FALSE(r.progress.empty());
  EXPECT_EQ(r.progress.back(), 100);
  // There must be exactly one 100, and it must come last, so no earlier pass reports completion.
  // Together with the sorting check, the values never go back between passes.
  EXPECT_EQ(std::count(r.progress.begin(), r.progress.end(), 100), 1);
  EXPECT_TRUE(std::is_sorted(r.progress.begin(), r.progress.end()));
  EXPECT_GT(r.progress.size(), 50u);  // 7 passes of 32 rows, reported as the percentage changes
}

TEST(PngReader, PreviewFillsParametersWithoutPixels) {
  TReadResult r;
  // The third argument asks for a preview: header parameters are filled, but no pixels are
  // decoded.
  ReadPng(EncodePng(PngPicture(PNG_COLOR_TYPE_RGBA, 16, true)), r, true);
  EXPECT_FALSE(r.aborted);
  EXPECT_TRUE(r.bitmap.IsEmpty());
  // The parameters report the file's 16 bits and four samples, whatever format a full read would
  // produce.
  EXPECT_EQ(r.params.Width, 32);
  EXPECT_EQ(r.params.Height, 32);
  EXPECT_EQ(r.params.BitsPerSample, 16);
  EXPECT_EQ(r.params.SamplesPerPixel, 4);
  EXPECT_TRUE(r.params.PNG_Interlaced);
}

TEST(PngReader, TruncatedImageDataAborts) {
  const std::vector<uint8_t> whole = EncodePng(PngPicture(PNG_COLOR_TYPE_RGB, 8));
  // The size check keeps size() / 2 and size() - 20 above 40, so the cuts grow in order.
  ASSERT_GT(whole.size(), 100u);
  // Cut 8 keeps only the signature, and 40 ends 7 bytes past IHDR. The others end inside or near
  // the end of the data. Every cut must abort with a message, not return a partial image.
  for (size_t cut : {size_t{8}, size_t{40}, whole.size() / 2, whole.size() - 20}) {
    SCOPED_TRACE(cut);
    TReadResult r;
    ReadPng(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)), r);
    EXPECT_TRUE(r.aborted);
    EXPECT_FALSE(r.error.empty());
  }
}

// A header that claims a huge image over a few bytes of data is refused before anything
// that size is allocated.
TEST(PngReader, HugeDeclaredSizeIsRefusedBeforeAllocation) {
  TPngSpec spec;
  spec.width = 4;
  spec.height = 4;
  spec.sample = [](int, int, int) { return 0; };
  std::vector<uint8_t> data = EncodePng(spec);
  // Patch IHDR to 30000 x 30000 and fix its CRC.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  put32(16, 30000);
  put32(20, 30000);
  // crc32(0, nullptr, 0) gives zlib's initial CRC value.
  put32(29, static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), data.data() + 12, 17)));
  TReadResult r;
  ReadPng(data, r);
  EXPECT_TRUE(r.aborted);
  // 30000 * 30000 pixels cannot come from the few data bytes that follow, and the message must
  // give that reason.
  EXPECT_NE(r.error.find("bytes of data"), std::string::npos) << r.error;
  EXPECT_TRUE(r.bitmap.IsEmpty());
}

// A chunk header claiming gigabytes is refused at once, not allocated and then found short.
TEST(PngReader, ChunkClaimingGigabytesIsRefused) {
  std::vector<uint8_t> data = EncodePng(PngPicture(PNG_COLOR_TYPE_GRAY, 1));
  // An iTXt chunk header whose four leading bytes, read big-endian, are the length the expected
  // message names. The file holds nothing near that many bytes after it.
  const uint8_t text[] = {0x69, 0x00, 0x00, 0x00, 'i', 'T', 'X', 't', 'T', 'i', 't', 'l', 'e', 0, 0, 0};
  // Byte 33 lies right after IHDR: 8 signature bytes, then 12 + 13 for the chunk.
  data.insert(data.begin() + 33, std::begin(text), std::end(text));  // after IHDR
  TReadResult r;
  ReadPng(data, r);
  EXPECT_TRUE(r.aborted);
  EXPECT_NE(r.error.find("claims 1761607680 bytes"), std::string::npos) << r.error;
}

}  // namespace
