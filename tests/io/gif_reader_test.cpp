// ReadGIFStream: the parameters of the wanted frame, pixel formats, transparency, the
// graphic control rule, and bad files that must end in a partial picture or a clean
// failure.
#include <gtest/gtest.h>

#include <random>

#include "io/gif/gif_frame_pixels.h"
#include "io/gif/gif_lzw.h"
#include "io/gif/read_gif.h"
#include "tests/io/codec_test_support.h"
#include "tests/io/gif_test_support.h"
#include "tests/support/gif_writer.h"

namespace {

using namespace qvtest;

// Everything one call of ReadGIFStream leaves behind. The bitmap, params and mask are handed to
// the reader, and the abort flag and error text are copied from the progress record afterwards.
struct TGifRead {
  TQVBitmap bitmap;
  TIOParams params;
  std::unique_ptr<TQVMask> mask;
  // Starts at -1, so a count the reader never wrote cannot match the 0, 1 or 3 that the tests
  // expect.
  int32_t frames = -1;
  bool aborted = false;
  std::string error;
};

// The defaults read frame 0 in full, with the reader free to choose the pixel format and
// transparency honoured. Tests that set only some fields use designated initialisers.
struct TReadOptions {
  int32_t index = 0;
  bool preview = false;
  bool native = false;
  bool ignoreTransparency = false;
};

// The wanted frame and the native-format flag travel in r.params, so they are set just before the
// call. Any fields a test set earlier, such as a preset delay or a decoder, are still there when
// the reader sees them.
void ReadGif(const std::vector<uint8_t>& bytes, TGifRead& r, const TReadOptions& o = {}) {
  TMemoryStream stream(bytes);
  TQVStandaloneProgress progress;
  r.params.SetImageIndex(o.index);
  r.params.IsNativePixelFormat = o.native;
  ReadGIFStream(stream, r.bitmap, r.frames, r.params, progress.rec, o.preview, r.mask,
                o.ignoreTransparency);
  // The outcome lives in the progress record, not in a return value, so it is copied out after the
  // call.
  r.aborted = progress.aborting;
  r.error = progress.error;
}

// Each 0xRRGGBB value becomes three bytes in the table's red, green, blue order. For example,
// 0x00FF00 gives 0, 255, 0.
std::vector<uint8_t> Rgb(std::initializer_list<uint32_t> colours) {
  std::vector<uint8_t> out;
  for (uint32_t c : colours) out.insert(out.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
  return out;
}

TGifFrame Frame(int left, int top, int width, int height, std::vector<uint8_t> indices) {
  TGifFrame f;
  f.left = left;
  f.top = top;
  f.width = width;
  f.height = height;
  f.indices = std::move(indices);
  return f;
}

// Three frames: a plain one, one with a control extension, a local table and interlacing,
// and a last one; comments before the first and between the frames.
std::vector<uint8_t> ThreeFrames() {
  TGifFile file;
  file.width = 10;
  file.height = 8;
  file.globalTable = Rgb({0x000000, 0xFF0000, 0x00FF00, 0x0000FF});
  file.background = 2;
  file.ratio = 49;
  file.comments = {"first", "second"};
  // A full-screen frame of index 1, which is red in the global table.
  file.frames.push_back(Frame(0, 0, 10, 8, std::vector<uint8_t>(80, 1)));
  // The 5 x 4 frame sits at (3, 2). All its indices are 6, except the first, which is 1, the
  // transparent index set below.
  TGifFrame f1 = Frame(3, 2, 5, 4, std::vector<uint8_t>(20, 6));
  f1.indices[0] = 1;
  f1.control = true;
  f1.disposal = 3;
  f1.delay = 7;
  f1.transparent = true;
  f1.transparentIndex = 1;
  f1.interlaced = true;
  f1.localTable =
      Rgb({0x101010, 0x202020, 0x303030, 0x404040, 0x505050, 0x606060, 0x707070, 0x808080});
  file.frames.push_back(f1);
  file.frames.push_back(Frame(0, 0, 2, 2, {0, 1, 2, 3}));
  file.frames.back().comments = {"third"};
  return file.Build();
}

// Reads frame 1 of ThreeFrames. Its own values (position, size, delay, local table, interlacing)
// must reach params, alongside the screen fields and the comments from the whole file.
TEST(GifReader, FillsTheParametersOfTheWantedFrame) {
  TGifRead r;
  ReadGif(ThreeFrames(), r, {1});
  ASSERT_FALSE(r.aborted) << r.error;
  const TIOParams& p = r.params;
  EXPECT_EQ(p.GIF_Version, "GIF89a");
  EXPECT_EQ(p.GIF_WinWidth, 10);
  EXPECT_EQ(p.GIF_WinHeight, 8);
  EXPECT_EQ(p.GIF_Ratio, 49);
  // Background index 2 is looked up in the global table, 0x00FF00, even though the loaded frame
  // has a local table.
  EXPECT_EQ(p.GIF_Background, CreateRGB(0, 255, 0));
  EXPECT_EQ(p.DpiX(), 300);
  EXPECT_EQ(p.SamplesPerPixel, 1);
  EXPECT_EQ(p.GIF_XPos, 3);
  EXPECT_EQ(p.GIF_YPos, 2);
  EXPECT_EQ(p.Width, 5);
  EXPECT_EQ(p.Height, 4);
  EXPECT_EQ(p.OriginalWidth, 5);
  EXPECT_EQ(p.OriginalHeight, 4);
  EXPECT_EQ(p.GIF_DelayTime, 7);
  EXPECT_TRUE(p.GIF_FlagTranspColor);
  // The transparent colour comes from the local table: index 1 there is 0x202020.
  EXPECT_EQ(p.GIF_TranspColor, CreateRGB(0x20, 0x20, 0x20));
  EXPECT_EQ(p.GIF_Action, ioGIF_RestorePrev);
  EXPECT_TRUE(p.GIF_Interlaced);
  // Eight local entries need three bits, so BitsPerSample is 3.
  EXPECT_EQ(p.BitsPerSample, 3);
  ASSERT_EQ(p.ColorMapCount(), 8);
  EXPECT_EQ(p.ColorMap()[7], CreateRGB(0x80, 0x80, 0x80));
  EXPECT_EQ(p.ImageCount(), 3);
  EXPECT_EQ(r.frames, 3);
  EXPECT_EQ(p.GIF_Comments, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(r.bitmap.Width(), 5);
  // Pixel (1, 0) holds index 6, which is 0x707070 in the local table.
  EXPECT_EQ(r.bitmap.Pixels(1, 0), CreateRGB(0x70, 0x70, 0x70));
}

TEST(GifReader, ControlExtensionCountsOnlyForTheFrameItPrecedes) {
  // Frame 0 has none: its fields are zero, the next frame's do not leak in.
  TGifRead r;
  // These values are set before reading so that the expectations below prove the reader resets
  // them, rather than merely leaving them at their defaults.
  r.params.GIF_DelayTime = 99;
  r.params.GIF_Action = ioGIF_DontRemove;
  ReadGif(ThreeFrames(), r, {0});
  ASSERT_FALSE(r.aborted) << r.error;
  EXPECT_EQ(r.params.GIF_DelayTime, 0);
  EXPECT_FALSE(r.params.GIF_FlagTranspColor);
  EXPECT_EQ(r.params.GIF_Action, ioGIF_None);
  EXPECT_EQ(r.params.ImageCount(), 3) << "frame 0 loaded, every frame counted";
  EXPECT_EQ(r.params.GIF_Background, CreateRGB(0, 255, 0));
  EXPECT_FALSE(r.mask);

  // Reserved disposal values dispose of nothing.
  TGifFile file;
  file.globalTable = Rgb({0, 0xFFFFFF});
  file.frames.push_back(Frame(0, 0, 1, 1, {1}));
  file.frames[0].control = true;
  // Disposal 5 is not one of the defined methods 0 to 3. The test expects it to map to ioGIF_None.
  file.frames[0].disposal = 5;
  TGifRead reserved;
  ReadGif(file.Build(), reserved);
  EXPECT_EQ(reserved.params.GIF_Action, ioGIF_None);
}

// Mask value 0 marks pixels whose index equals the transparent index, and 255 marks every other
// pixel. The colour table does not decide the mask.
TEST(GifReader, TransparentIndexBecomesMaskZero) {
  TGifFile file;
  file.width = 3;
  file.height = 2;
  file.globalTable = Rgb({0x000000, 0xFF0000, 0x00FF00, 0x0000FF});
  file.frames.push_back(Frame(0, 0, 3, 2, {0, 1, 2, 3, 2, 1}));
  file.frames[0].control = true;
  file.frames[0].transparent = true;
  file.frames[0].transparentIndex = 2;
  TGifRead r;
  ReadGif(file.Build(), r);
  ASSERT_FALSE(r.aborted) << r.error;
  ASSERT_TRUE(r.mask);
  // Index 2 appears at positions 2 and 4 of {0, 1, 2, 3, 2, 1}, that is at (2, 0) and (1, 1), so
  // those two mask entries are 0.
  const uint8_t expected[2][3] = {{255, 255, 0}, {255, 0, 255}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(r.mask->GetPixel(x, y), expected[y][x]) << x << "," << y;
  EXPECT_EQ(r.params.GIF_TranspColor, CreateRGB(0, 255, 0));

  // The index never occurs: no mask. Transparency ignored: no mask either.
  file.frames[0].transparentIndex = 5;
  TGifRead unused;
  ReadGif(file.Build(), unused);
  EXPECT_FALSE(unused.aborted);
  EXPECT_FALSE(unused.mask);
  EXPECT_TRUE(unused.params.GIF_FlagTranspColor);
  file.frames[0].transparentIndex = 2;
  TGifRead ignored;
  ReadGif(file.Build(), ignored, {.ignoreTransparency = true});
  EXPECT_FALSE(ignored.mask);
}

TEST(GifReader, PixelFormatFollowsTheTable) {
  // Nine pixels wide, black and white: one bit a pixel, the ninth in the second byte.
  std::vector<uint8_t> indices(9 * 3);
  // (i * 7 + i / 9) % 3 == 0 scatters 0s and 1s over the rows. For example, i = 0 gives 1 and i =
  // 1 gives 0.
  for (size_t i = 0; i < indices.size(); ++i)
    indices[i] = static_cast<uint8_t>((i * 7 + i / 9) % 3 == 0);
  // Column 8 is forced to 1, 0, 1 down the rows. Both values therefore reach the second byte of a
  // one-bit row.
  for (int y = 0; y < 3; ++y)
    indices[static_cast<size_t>(y) * 9 + 8] = static_cast<uint8_t>(y != 1);
  struct TCase {
    const char* name;
    std::vector<uint8_t> table;
    bool native;
    TQVPixelFormat format;
  };
  const TCase cases[] = {
      {"black then white", Rgb({0x000000, 0xFFFFFF}), false, qv1g},
      {"black then white, native", Rgb({0x000000, 0xFFFFFF}), true, qv1g},
      {"white then black", Rgb({0xFFFFFF, 0x000000}), false, qv24RGB},
      {"two colours", Rgb({0x000000, 0xFF0000}), true, qv8p},
      {"four entries", Rgb({0x000000, 0xFFFFFF, 0x808080, 0x404040}), false, qv24RGB},
  };
  for (const TCase& c : cases) {
    TGifFile file;
    file.width = 9;
    file.height = 3;
    file.globalTable = c.table;
    file.frames.push_back(Frame(0, 0, 9, 3, indices));
    TGifRead r;
    ReadGif(file.Build(), r, {.native = c.native});
    ASSERT_FALSE(r.aborted) << c.name << ": " << r.error;
    EXPECT_EQ(r.bitmap.PixelFormat(), c.format) << c.name;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 9; ++x) {
        const uint8_t i = indices[static_cast<size_t>(y) * 9 + x];
        // TRGB is built blue first, so the brace list reverses the table's red, green, blue bytes.
        const TRGB want{c.table[i * 3 + 2], c.table[i * 3 + 1], c.table[i * 3]};
        ASSERT_EQ(r.bitmap.Pixels(x, y), want) << c.name << " at " << x << "," << y;
      }
    // For a paletted result, only the two table entries may be counted as used.
    if (c.format == qv8p) {
      EXPECT_EQ(r.bitmap.PaletteUsed(), 2);
    }
  }
}

TEST(GifReader, InterlacedAndPlainTwinsLoadIdentically) {
  std::mt19937 rng(5);
  // The heights cover the boundaries between interlace passes, which step rows by 8, 8, 4 and 2.
  // Heights 1 to 4 leave some passes empty.
  for (int height : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31}) {
    // Widths run from 1 to 13. The seed is fixed, so every run builds the same pictures.
    const int width = 1 + static_cast<int>(rng() % 13);
    std::vector<uint8_t> indices(static_cast<size_t>(width) * height);
    for (uint8_t& v : indices) v = static_cast<uint8_t>(rng() % 16);
    TGifFile file;
    file.width = width;
    file.height = height;
    for (int i = 0; i < 16; ++i)
      file.globalTable.insert(file.globalTable.end(),
                              {uint8_t(i * 16), uint8_t(255 - i), uint8_t(i)});
    file.frames.push_back(Frame(0, 0, width, height, indices));
    TGifRead plain, interlaced;
    ReadGif(file.Build(), plain);
    file.frames[0].interlaced = true;
    // The same indices are rebuilt with only the interlace flag changed, so any difference in the
    // result comes from the row reordering.
    ReadGif(file.Build(), interlaced);
    ASSERT_FALSE(plain.aborted || interlaced.aborted);
    EXPECT_TRUE(interlaced.params.GIF_Interlaced);
    EXPECT_EQ(ToRGBA(interlaced.bitmap), ToRGBA(plain.bitmap)) << width << " x " << height;
  }
}

TEST(GifReader, PreviewFillsParametersOnly) {
  TGifRead r;
  // This preset 2 x 2 bitmap lets the test detect whether the preview touched it.
  r.bitmap.Allocate(2, 2, qv8g);
  ReadGif(ThreeFrames(), r, {.index = 1, .preview = true});
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(r.params.Width, 5);
  EXPECT_EQ(r.params.ColorMapCount(), 8);
  EXPECT_EQ(r.params.ImageCount(), 3);
  EXPECT_EQ(r.bitmap.Width(), 2) << "the bitmap is not touched";
  EXPECT_FALSE(r.mask);
}

TEST(GifReader, WantedFrameBeyondTheLastDecodesNothing) {
  TGifRead r;
  r.bitmap.Allocate(4, 4, qv8g);
  // Asking for frame 5 of a three-frame file is not an error. The frames are still counted, and
  // the preset bitmap keeps its size and format.
  ReadGif(ThreeFrames(), r, {5});
  EXPECT_FALSE(r.aborted);
  EXPECT_EQ(r.frames, 3);
  EXPECT_EQ(r.bitmap.Width(), 4);
  EXPECT_EQ(r.bitmap.PixelFormat(), qv8g);
}

// A 2 x 2 frame with a global table of four colours, built so that parts can be broken.
TGifFile Small() {
  TGifFile file;
  file.width = 2;
  file.height = 2;
  file.globalTable = Rgb({0x000000, 0xFF0000, 0x00FF00, 0x0000FF});
  file.frames.push_back(Frame(0, 0, 2, 2, {1, 2, 3, 1}));
  return file;
}

TEST(GifReader, BadFilesFailCleanlyOrShowWhatTheyHold) {
  // Small has a 13-byte header and screen descriptor, then a 12-byte global table of four colours.
  // Offset 25 is therefore where the first block after the table starts.
  const std::vector<uint8_t> good = Small().Build();
  // Each call builds a fresh Small, lets the case alter it, and returns the altered file's bytes.
  auto with = [](std::function<void(TGifFile&)> change) {
    TGifFile f = Small();
    change(f);
    return f.Build();
  };
  std::vector<uint8_t> endless = Small().Build();
  {
    // Thousands of unknown extensions with empty and zero-length sub-blocks before the frame.
    std::vector<uint8_t> junk;
    // Each round adds ten bytes: an extension with label 0x77 and one 3-byte sub-block, then an
    // extension with label 0x01 that ends at once. The 5000 rounds add 50000 bytes.
    for (int i = 0; i < 5000; ++i)
      junk.insert(junk.end(), {0x21, 0x77, 3, 'a', 'b', 'c', 0, 0x21, 0x01, 0});
    // The junk sits between the global table and the frame, so the reader must walk all of it
    // before it reaches the image.
    endless.insert(endless.begin() + 13 + 12, junk.begin(), junk.end());
  }
  // With four colours, the LZW clear code is 4 and the end code is 5, both 3 bits wide. The stream
  // is clear, one pixel of index 1, then end, while the descriptor claims 65535 x 65535 pixels.
  std::vector<uint8_t> bomb = with([](TGifFile& f) {
    f.frames[0].width = f.frames[0].height = 65535;
    f.frames[0].rawData = true;
    f.frames[0].data = GifPackCodes({{4, 3}, {1, 3}, {5, 3}});
  });
  struct TCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool aborts;
    // Only checked when the case does not abort. An aborted read is checked for a non-empty error
    // instead.
    int32_t frames;  // counted, when not aborted
  };
  const TCase cases[] = {
      {"not a GIF", std::vector<uint8_t>{'G', 'I', 'X', '8', '9', 'a', 2, 0, 2, 0, 0, 0, 0, 0x3B},
       true, 0},
      {"only the header", std::vector<uint8_t>(good.begin(), good.begin() + 13 + 12), true, 0},
      {"all trailer",
       {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0, 0, 0, 0x3B, 0x3B, 0x3B},
       false,
       0},
      {"cut inside the image data", std::vector<uint8_t>(good.begin(), good.end() - 4), false, 1},
      {"cut inside the descriptor", std::vector<uint8_t>(good.begin(), good.begin() + 13 + 12 + 5),
       false, 0},
      {"a code past the table", with([](TGifFile& f) {
         f.frames[0].rawData = true;
         // After the clear code and code 1, the next free table slot is 6, so code 7 refers to an
         // entry that does not exist yet.
         f.frames[0].data = GifPackCodes({{4, 3}, {1, 3}, {7, 3}, {5, 3}});
       }),
       true, 0},
      {"a full table coded on without a clear code", with([](TGifFile& f) {
         auto codes = GifFullTableCodes();
         // The three codes added after the helper's codes are 12 bits wide, the widest that GIF's
         // LZW uses, and no clear code comes before them.
         codes.insert(codes.end(), {{1, 12}, {1, 12}, {5, 12}});
         f.frames[0].rawData = true;
         f.frames[0].data = GifPackCodes(codes);
       }),
       true, 0},
      {"minimum code size 12", with([](TGifFile& f) { f.frames[0].minCodeSize = 12; }), true, 0},
      {"65535 x 65535 from a few bytes", bomb, true, 0},
      {"endless extensions", endless, false, 1},
      {"trailing garbage",
       [&] {
         auto b = good;
         // 300 bytes of 0x55 follow the trailer. The expected count of 1 shows they are not read
         // as a frame.
         b.insert(b.end(), 300, 0x55);
         return b;
       }(),
       false, 1},
  };
  for (const TCase& c : cases) {
    TGifRead r;
    ReadGif(c.bytes, r);
    EXPECT_EQ(r.aborted, c.aborts) << c.name << ": " << r.error;
    if (c.aborts)
      EXPECT_FALSE(r.error.empty()) << c.name;
    else
      EXPECT_EQ(r.frames, c.frames) << c.name;
  }
}

TEST(GifReader, CommentsAreListedUpToALimit) {
  // One comment of 70000 one-letter sub-blocks: each is an entry, the first 65536 kept.
  std::vector<uint8_t> bytes = Small().Build();
  // 0x21 0xFE starts a comment extension. Each following pair below is a sub-block of length 1
  // holding one letter.
  std::vector<uint8_t> comment{0x21, 0xFE};
  for (int i = 0; i < 70000; ++i)
    comment.insert(comment.end(), {1, static_cast<uint8_t>('a' + i % 26)});
  // The zero-length block ends the comment.
  comment.push_back(0);
  bytes.insert(bytes.begin() + 13 + 12, comment.begin(), comment.end());
  TGifRead r;
  ReadGif(bytes, r);
  ASSERT_FALSE(r.aborted) << r.error;
  ASSERT_EQ(r.params.GIF_Comments.size(), 65536u);
  // Entry 27 holds 'a' + 27 % 26, which is 'b'. This shows that entries are kept in file order.
  EXPECT_EQ(r.params.GIF_Comments[27], "b");
  EXPECT_EQ(r.frames, 1);
}

TEST(GifReader, ShortDataLeavesTheRestAtIndexZero) {
  TGifFile file = Small();
  file.frames[0].rawData = true;
  // Clear, then indices 2 and 3, then the data runs out with no end code.
  file.frames[0].data = GifPackCodes({{4, 3}, {2, 3}, {3, 3}});  // two pixels, no end code
  TGifRead r;
  ReadGif(file.Build(), r);
  ASSERT_FALSE(r.aborted) << r.error;
  // The two decoded pixels come out green and blue, from table entries 2 and 3.
  EXPECT_EQ(r.bitmap.Pixels(0, 0), CreateRGB(0, 255, 0));
  EXPECT_EQ(r.bitmap.Pixels(1, 0), CreateRGB(0, 0, 255));
  // The two pixels that were never decoded keep index 0, black in this table.
  EXPECT_EQ(r.bitmap.Pixels(0, 1), CreateRGB(0, 0, 0));
  EXPECT_EQ(r.bitmap.Pixels(1, 1), CreateRGB(0, 0, 0));
}

TEST(GifReader, ColoursAreDefinedWithoutTablesAndPastTheTable) {
  // No table at all: a grey ramp over the descriptor's size; black and white for 1 bit.
  TGifFile none;
  none.width = 4;
  // With no global or local table, the 1-bit result maps index 0 to black and index 1 to white.
  none.frames.push_back(Frame(0, 0, 4, 1, {0, 1, 1, 0}));
  TGifRead bw;
  ReadGif(none.Build(), bw);
  ASSERT_FALSE(bw.aborted) << bw.error;
  EXPECT_EQ(bw.bitmap.PixelFormat(), qv1g);
  EXPECT_EQ(bw.bitmap.Pixels(1, 0), CreateRGB(255, 255, 255));
  EXPECT_EQ(bw.params.GIF_Background, CreateRGB(0, 0, 0));

  // Indices past a two-entry table (code size 3) are black; so is a background index past it.
  TGifFile past;
  past.width = 4;
  // Background index 200 lies far past the two-entry table, and the test expects black.
  past.background = 200;
  past.globalTable = Rgb({0xFF0000, 0x00FF00});
  past.frames.push_back(Frame(0, 0, 4, 1, {0, 1, 5, 7}));
  // A minimum code size of 3 lets the stream carry indices 5 and 7 even though the table has only
  // two entries.
  past.frames[0].minCodeSize = 3;
  TGifRead r;
  ReadGif(past.Build(), r);
  ASSERT_FALSE(r.aborted) << r.error;
  EXPECT_EQ(r.bitmap.Pixels(0, 0), CreateRGB(255, 0, 0));
  EXPECT_EQ(r.bitmap.Pixels(2, 0), CreateRGB(0, 0, 0));
  EXPECT_EQ(r.bitmap.Pixels(3, 0), CreateRGB(0, 0, 0));
  EXPECT_EQ(r.params.GIF_Background, CreateRGB(0, 0, 0));
}

TEST(GifReader, DecoderComesFromTheParametersOrTheGlobalDefault) {
  // A decoder of one's own: every pixel index 3.
  auto mine = [](TStream& s, int32_t h, int32_t w, uint8_t* buffer, bool) {
    s.Seek(1, TSeekOrigin::soCurrent);
    std::fill(buffer, buffer + static_cast<size_t>(w) * h, uint8_t{3});
  };
  TGifRead r;
  // The unary + turns the captureless lambda into a plain function pointer, which is the form
  // GIF_LZWDecompFunc holds.
  r.params.GIF_LZWDecompFunc = +mine;
  ReadGif(Small().Build(), r);
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(r.bitmap.Pixels(0, 0), CreateRGB(0, 0, 255));

  // None anywhere: reading fails.
  const TGIFLZWDecompFunc saved = QVGlobalSettings().DefGIF_LZWDECOMPFUNC;
  QVGlobalSettings().DefGIF_LZWDECOMPFUNC = nullptr;
  TGifRead none;
  none.params.GIF_LZWDecompFunc = nullptr;
  ReadGif(Small().Build(), none);
  QVGlobalSettings().DefGIF_LZWDECOMPFUNC = saved;
  EXPECT_TRUE(none.aborted);
}

TEST(GifFramePixels, FastPathAgreesWithThePlainPath) {
  std::mt19937 rng(9);
  TRGB palette[256];
  // 256 random colours stand in for a full palette, so wrong lookups show up as wrong bytes.
  for (int i = 0; i < 256; ++i) palette[i] = TRGB{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
  for (TQVPixelFormat format : {qv1g, qv8p, qv24RGB}) {
    for (int width = 1; width <= 40; ++width) {
      const int height = 3;
      std::vector<uint8_t> indices(static_cast<size_t>(width) * height);
      // One-bit bitmaps get indices 0 to 2, and the other formats get any byte value.
      for (uint8_t& v : indices) v = static_cast<uint8_t>(format == qv1g ? rng() % 3 : rng());
      TQVBitmap fast(width, height, format), plain(width, height, format);
      GIFIndicesToBitmap(indices.data(), width, height, palette, fast);
      GIFIndicesToBitmapReference(indices.data(), width, height, palette, plain);
      // Only the bytes a row really uses are compared, for example (9 + 7) / 8 = 2 bytes for 9
      // one-bit pixels, so padding at the end of a row is ignored.
      for (int y = 0; y < height; ++y)
        ASSERT_EQ(0, std::memcmp(fast.Scanline(y), plain.Scanline(y),
                                 static_cast<size_t>((width * fast.BitCount() + 7) / 8)))
            << QVPixelFormatName(format) << " width " << width;
      if (format == qv8p) {
        // Entry 200 lies past anything small widths use, so this checks that both paths fill the
        // same palette beyond the used entries.
        EXPECT_EQ(fast.Palette(200), plain.Palette(200));
      }
    }
  }
}

}  // namespace
