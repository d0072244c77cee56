// What the I/O component shows of an animated GIF: frames composed on the logical screen
// with their disposal methods, the frame alone with GIF_RAWLoad, and the kept canvas that
// makes frames asked for in order cheap without changing what they show.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "io/gif/gif_compose.h"
#include "io/quorvex_io.h"
#include "raster/stream.h"
#include "tests/io/codec_test_support.h"
#include "tests/io/gif_test_support.h"
#include "tests/io/io_test_util.h"
#include "tests/support/gif_writer.h"
#include "tests/support/test_support.h"

namespace {

using namespace qvtest;

// Black, red, green, blue, white; the background is white.
const std::vector<uint8_t> kTable{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
enum : uint8_t { K, R, G, B, W };

// One letter a pixel: K R G B W for the table's colours, '.' where fully transparent.
std::vector<std::string> Grid(TQVBitmap& bitmap) {
  const std::vector<uint8_t> rgba = GifRGBA(bitmap);
  std::vector<std::string> rows;
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    std::string row;
    for (int32_t x = 0; x < bitmap.Width(); ++x) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * bitmap.Width() + x) * 4];
      char c = '?';
      if (p[3] == 0)
        c = '.';
      else if (p[3] != 255)
        c = '~';
      else if (p[0] == 0 && p[1] == 0 && p[2] == 0)
        c = 'K';
      else if (p[0] == 255 && p[1] == 0 && p[2] == 0)
        c = 'R';
      else if (p[0] == 0 && p[1] == 255 && p[2] == 0)
        c = 'G';
      else if (p[0] == 0 && p[1] == 0 && p[2] == 255)
        c = 'B';
      else if (p[0] == 255 && p[1] == 255 && p[2] == 255)
        c = 'W';
      row += c;
    }
    rows.push_back(row);
  }
  return rows;
}

TGifFrame Solid(int left, int top, int width, int height, uint8_t index, int disposal) {
  TGifFrame f;
  f.left = left;
  f.top = top;
  f.width = width;
  f.height = height;
  f.indices.assign(static_cast<size_t>(width) * height, index);
  f.control = true;
  f.disposal = disposal;
  f.delay = 10;
  return f;
}

// The four disposal methods on a 4 x 4 screen: a red screen kept as it is, green kept,
// blue cleared to the background, a black dot restored away, then a frame with a
// transparent pixel.
TGifFile Disposals() {
  TGifFile file;
  file.width = file.height = 4;
  file.globalTable = kTable;
  file.background = W;
  file.frames.push_back(Solid(0, 0, 4, 4, R, 0));
  file.frames.push_back(Solid(1, 1, 2, 2, G, 1));
  file.frames.push_back(Solid(2, 2, 2, 2, B, 2));
  file.frames.push_back(Solid(0, 0, 1, 1, K, 3));
  TGifFrame last = Solid(2, 0, 2, 1, B, 1);
  last.indices = {K, B};
  last.transparent = true;
  last.transparentIndex = K;
  file.frames.push_back(last);
  return file;
}

TEST(GifCompose, FourDisposalMethods) {
  const std::vector<std::vector<std::string>> expected = {
      {"RRRR", "RRRR", "RRRR", "RRRR"},
      {"RRRR", "RGGR", "RGGR", "RRRR"},
      {"RRRR", "RGGR", "RGBB", "RRBB"},
      // Blue's rectangle is cleared to the background, transparent.
      {"KRRR", "RGGR", "RG..", "RR.."},
      // The black dot is restored away; the transparent pixel shows what lies under it.
      {"RRRB", "RGGR", "RG..", "RR.."},
  };
  const std::vector<uint8_t> bytes = Disposals().Build();
  for (int32_t i = 0; i < 5; ++i) {
    const TGifLoad load = LoadGifBytes(bytes, {i});
    ASSERT_TRUE(load.loaded) << load.error;
    EXPECT_EQ(load.result, 5) << "the loader returns the frame count";
    EXPECT_EQ(Grid(*load.bitmap), expected[static_cast<size_t>(i)]) << "frame " << i;
    const TIOParams& p = load.io->Params();
    EXPECT_EQ(p.ImageIndex(), i);
    EXPECT_EQ(p.ImageCount(), 5);
    EXPECT_EQ(p.GIF_Action, ioGIF_DrawBackground) << "the result covers the whole canvas";
    EXPECT_EQ(p.GIF_XPos, 0);
    EXPECT_EQ(p.GIF_YPos, 0);
    EXPECT_EQ(load.bitmap->PixelFormat(), qv24RGB);
  }
  // The background is the file's, or the transparent colour when the frame has one.
  EXPECT_EQ(LoadGifBytes(bytes, {2}).io->Background, clWhite);
  EXPECT_EQ(LoadGifBytes(bytes, {4}).io->Background, clBlack);
}

// A view stand-in: loads go to its bitmap; it records where its current layer was moved.
class TLayerView : public TQVIOAttachment {
 public:
  TQVBitmap bitmap;
  int moves = 0, x = -1, y = -1;
  TQVBitmap* IOTargetBitmap() override { return &bitmap; }
  void IOUpdate() override {}
  bool IOPostMessage(uint32_t, intptr_t) override { return false; }
  void IOSetCurrentLayerPos(int32_t px, int32_t py) override {
    ++moves;
    x = px;
    y = py;
  }
};

TEST(GifCompose, RawLoadShowsTheFrameAloneAndMovesTheLayer) {
  TLayerView view;
  TQuorvexIO io;
  io.SetAttachedQuorvex(&view);
  TMemoryStream stream(Disposals().Build());
  EXPECT_EQ(LoadGifInto(io, stream, {.index = 2, .raw = true}), 5);
  EXPECT_EQ(Grid(view.bitmap), (std::vector<std::string>{"BB", "BB"}));
  EXPECT_EQ(io.Params().GIF_Action, ioGIF_DrawBackground) << "frame 2's own disposal";
  EXPECT_EQ(io.Params().GIF_XPos, 2);
  EXPECT_EQ(view.moves, 1);
  EXPECT_EQ(view.x, 2);
  EXPECT_EQ(view.y, 2);

  // Composed, the layer stays where it is.
  TMemoryStream again(Disposals().Build());
  EXPECT_EQ(LoadGifInto(io, again, {.index = 2}), 5);
  EXPECT_EQ(view.bitmap.Width(), 4);
  EXPECT_EQ(view.moves, 1);

  // With the transparent pixel: the frame's mask is the alpha channel.
  TMemoryStream last(Disposals().Build());
  LoadGifInto(io, last, {.index = 4, .raw = true});
  EXPECT_EQ(Grid(view.bitmap), (std::vector<std::string>{".B"}));
}

TEST(GifCompose, WantedFrameBeyondTheLast) {
  const std::vector<uint8_t> bytes = Disposals().Build();
  // Composed: frames 0 to the last.
  const TGifLoad composed = LoadGifBytes(bytes, {9});
  ASSERT_TRUE(composed.loaded);
  EXPECT_EQ(Grid(*composed.bitmap), (std::vector<std::string>{"RRRB", "RGGR", "RG..", "RR.."}));
  EXPECT_EQ(composed.io->Params().ImageIndex(), 9);
  // Alone: nothing is read, the shown image stays, the load succeeds.
  TQVBitmap shown(3, 1, qv24RGB);
  shown.Fill(static_cast<double>(clRed));
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&shown);
  TMemoryStream stream(bytes);
  EXPECT_EQ(LoadGifInto(io, stream, {.index = 9, .raw = true}), 5);
  EXPECT_FALSE(io.Aborting());
  EXPECT_EQ(Grid(shown), (std::vector<std::string>{"RRR"}));
}

TEST(GifCompose, SingleFrameIsShownAsStored) {
  TGifFile file;
  file.width = file.height = 5;
  file.globalTable = kTable;
  file.frames.push_back(Solid(1, 2, 3, 1, G, 0));
  const TGifLoad load = LoadGifBytes(file.Build());
  ASSERT_TRUE(load.loaded);
  EXPECT_EQ(Grid(*load.bitmap), (std::vector<std::string>{"GGG"}));
  EXPECT_EQ(load.io->Params().GIF_XPos, 1);
  EXPECT_EQ(load.io->Params().GIF_YPos, 2);
  EXPECT_FALSE(load.bitmap->HasAlphaChannel());
}

TEST(GifCompose, CanvasGrowsToFramesLargerThanTheScreen) {
  TGifFile file;
  file.width = file.height = 2;
  file.globalTable = kTable;
  file.background = W;
  file.frames.push_back(Solid(0, 0, 1, 1, R, 1));
  // Three wide: the canvas grows to 3 x 2; the new area is background, opaque.
  file.frames.push_back(Solid(0, 0, 3, 1, G, 1));
  // Placed partly and wholly outside the canvas: clipped.
  file.frames.push_back(Solid(2, 1, 2, 2, B, 1));
  file.frames.push_back(Solid(60, 60, 2, 2, K, 1));
  const std::vector<uint8_t> bytes = file.Build();
  EXPECT_EQ(Grid(*LoadGifBytes(bytes, {0}).bitmap), (std::vector<std::string>{"R.", ".."}));
  EXPECT_EQ(Grid(*LoadGifBytes(bytes, {1}).bitmap), (std::vector<std::string>{"GGG", "..W"}));
  EXPECT_EQ(Grid(*LoadGifBytes(bytes, {2}).bitmap), (std::vector<std::string>{"GGG", "..B"}));
  EXPECT_EQ(Grid(*LoadGifBytes(bytes, {3}).bitmap), (std::vector<std::string>{"GGG", "..B"}));
}

TEST(GifCompose, FilesWithoutPixelsShowAnEmptyScreenOrFail) {
  TGifFile noFrames;
  noFrames.width = 3;
  noFrames.height = 2;
  noFrames.globalTable = kTable;
  noFrames.background = G;
  const TGifLoad empty = LoadGifBytes(noFrames.Build());
  ASSERT_TRUE(empty.loaded) << empty.error;
  EXPECT_EQ(empty.result, 0);
  EXPECT_EQ(Grid(*empty.bitmap), (std::vector<std::string>{"...", "..."}));

  // A frame of no pixels shows the screen too.
  TGifFile zero = noFrames;
  zero.frames.push_back(Solid(0, 0, 0, 1, R, 0));
  EXPECT_EQ(Grid(*LoadGifBytes(zero.Build()).bitmap), (std::vector<std::string>{"...", "..."}));

  // No screen and no frame: nothing to show.
  TGifFile nothing;
  nothing.width = nothing.height = 0;
  const TGifLoad none = LoadGifBytes(nothing.Build());
  EXPECT_FALSE(none.loaded);
  EXPECT_EQ(none.result, -1);
  // A canvas grown by a frame wide and one high, beyond what a small file can fill: refused.
  TGifFile grown = noFrames;
  grown.frames.push_back(Solid(0, 0, 20000, 1, R, 1));
  grown.frames.push_back(Solid(0, 0, 1, 20000, R, 1));
  for (TGifFrame& f : grown.frames) {
    f.rawData = true;
    f.data = GifPackCodes({{8, 4}, {1, 4}, {9, 4}});
  }
  const std::vector<uint8_t> grownBytes = grown.Build();
  EXPECT_TRUE(LoadGifBytes(grownBytes, {0}).loaded) << "20000 x 2 is allowed";
  const TGifLoad tall = LoadGifBytes(grownBytes, {1});
  EXPECT_FALSE(tall.loaded);
  EXPECT_NE(tall.error.find("1144 MB"), std::string::npos) << "20000 x 20000 x 3 bytes: " << tall.error;
  // A screen of 65535 x 65535 and no frame: refused, not allocated.
  TGifFile huge = nothing;
  huge.width = huge.height = 65535;
  EXPECT_FALSE(LoadGifBytes(huge.Build()).loaded);
}

TEST(GifCompose, FailedLoadLeavesTheShownImage) {
  TQVBitmap shown;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&shown);
  TMemoryStream good(Disposals().Build());
  ASSERT_EQ(LoadGifInto(io, good, {.index = 3}), 5);
  const std::vector<std::string> before = Grid(shown);
  // Frame 4's data is damaged: composing it fails half-way.
  TGifFile bad = Disposals();
  bad.frames[4].rawData = true;
  bad.frames[4].data = GifPackCodes({{8, 4}, {1, 4}, {15, 4}, {9, 4}});
  TMemoryStream broken(bad.Build());
  EXPECT_EQ(LoadGifInto(io, broken, {.index = 4}), -1);
  EXPECT_TRUE(io.Aborting());
  EXPECT_EQ(Grid(shown), before);
  // Its earlier frames still load.
  TMemoryStream earlier(bad.Build());
  EXPECT_EQ(LoadGifInto(io, earlier, {.index = 2}), 5);
}

TEST(GifCompose, NativeFormatsComeBackAfterComposition) {
  // Black and white frames compose back to one bit, an all-black frame included.
  TGifFile bw;
  bw.width = bw.height = 2;
  bw.globalTable = {0, 0, 0, 255, 255, 255};
  bw.frames.push_back(Solid(0, 0, 2, 2, 0, 1));
  bw.frames.push_back(Solid(1, 0, 1, 2, 1, 1));
  const TGifLoad first = LoadGifBytes(bw.Build(), {0});
  EXPECT_EQ(first.bitmap->PixelFormat(), qv1g);
  EXPECT_EQ(Grid(*first.bitmap), (std::vector<std::string>{"KK", "KK"}));
  EXPECT_EQ(Grid(*LoadGifBytes(bw.Build(), {1}).bitmap), (std::vector<std::string>{"KW", "KW"}));

  // Palette frames come back as palette images with the frame's palette.
  const TGifLoad native = LoadGifBytes(Disposals().Build(), {.index = 2, .native = true});
  ASSERT_TRUE(native.loaded);
  EXPECT_EQ(native.bitmap->PixelFormat(), qv8p);
  EXPECT_EQ(Grid(*native.bitmap), (std::vector<std::string>{"RRRR", "RGGR", "RGBB", "RRBB"}));
  EXPECT_EQ(static_cast<const uint8_t*>(native.bitmap->Scanline(1))[1], G);

  // A frame with a table of its own over earlier frames: their colours join its palette.
  TGifFile mixed;
  mixed.width = 3;
  mixed.globalTable = kTable;
  mixed.frames.push_back(Solid(0, 0, 3, 1, R, 1));
  TGifFrame local = Solid(1, 0, 1, 1, 0, 1);
  local.localTable = {255, 255, 255, 0, 0, 255};
  mixed.frames.push_back(local);
  const TGifLoad both = LoadGifBytes(mixed.Build(), {.index = 1, .native = true});
  ASSERT_EQ(both.bitmap->PixelFormat(), qv8p);
  EXPECT_EQ(Grid(*both.bitmap), (std::vector<std::string>{"RWR"}));
  EXPECT_EQ(both.bitmap->Palette(0), CreateRGB(255, 255, 255)) << "the frame's own table first";
  EXPECT_EQ(both.bitmap->PaletteUsed(), 3);
}

TEST(GifCompose, ProgressCountsFramesOrTheOneFrameRead) {
  const std::vector<uint8_t> bytes = Disposals().Build();
  // Frame 3: after each frame composed; frame 0: the frame read's own steps. The load's end
  // reports 100 in either case.
  for (const auto& [index, expected] : std::vector<std::pair<int32_t, std::vector<int32_t>>>{
           {3, {0, 20, 40, 60, 100}}, {0, {0, 30, 70, 100, 100}}}) {
    TQVBitmap shown;
    TQuorvexIO io;
    io.SetAttachedQVBitmap(&shown);
    std::vector<int32_t> seen;
    io.OnProgress = [&](TObject*, int32_t percent) { seen.push_back(percent); };
    TMemoryStream stream(bytes);
    LoadGifInto(io, stream, {.index = index});
    EXPECT_EQ(seen, expected) << "frame " << index;
  }
}

TEST(GifCompose, LoadsThroughTheComponentsRoads) {
  iotest::TTempDir dir;
  const std::vector<uint8_t> bytes = Disposals().Build();
  TQVBitmap shown;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&shown);
  io.Params().SetImageIndex(1);
  // By extension, and by content under another name.
  for (const char* name : {"anim.gif", "anim.png", "anim"}) {
    shown.FreeImage(true);
    ASSERT_TRUE(io.LoadFromFile(dir.Write(name, bytes), true)) << name;
    EXPECT_EQ(io.Params().FileType, ioGIF) << name;
    EXPECT_EQ(io.Params().FileName, dir.Path() + "/" + name);
    EXPECT_EQ(Grid(shown), (std::vector<std::string>{"RRRR", "RGGR", "RGGR", "RRRR"})) << name;
  }
  // The header alone: frame count and frame 0's size, no pixels.
  shown.FreeImage(true);
  io.Params().SetImageIndex(0);
  ASSERT_TRUE(io.ParamsFromFile(dir.Path() + "/anim.gif", ioGIF));
  EXPECT_EQ(io.Params().ImageCount(), 5);
  EXPECT_EQ(io.Params().Width, 4);
  EXPECT_TRUE(shown.IsEmpty());
  // A stream read from where it stands.
  std::vector<uint8_t> padded(7, 0xEE);
  padded.insert(padded.end(), bytes.begin(), bytes.end());
  TMemoryStream stream(padded);
  stream.SetPosition(7);
  io.Params().SetImageIndex(2);
  ASSERT_TRUE(io.LoadFromStream(stream, ioGIF));
  EXPECT_EQ(Grid(shown), (std::vector<std::string>{"RRRR", "RGGR", "RGBB", "RRBB"}));
  EXPECT_TRUE(io.Params().FileName.empty());
}

// A random animation: frames of random size and place (some past the screen), local
// tables, transparency and every disposal.
std::vector<uint8_t> RandomAnimation(std::mt19937& rng, int frames) {
  TGifFile file;
  file.width = 6 + static_cast<int>(rng() % 10);
  file.height = 5 + static_cast<int>(rng() % 10);
  for (int i = 0; i < 8; ++i)
    file.globalTable.insert(file.globalTable.end(),
                            {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
  file.background = static_cast<int>(rng() % 8);
  for (int i = 0; i < frames; ++i) {
    TGifFrame f;
    f.width = 1 + static_cast<int>(rng() % (file.width + 3));
    f.height = 1 + static_cast<int>(rng() % (file.height + 2));
    f.left = static_cast<int>(rng() % static_cast<unsigned>(file.width));
    f.top = static_cast<int>(rng() % static_cast<unsigned>(file.height));
    const int colours = rng() % 3 == 0 ? 16 : 8;
    if (colours == 16)
      for (int c = 0; c < 16; ++c)
        f.localTable.insert(f.localTable.end(), {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
    f.indices.resize(static_cast<size_t>(f.width) * f.height);
    for (uint8_t& v : f.indices) v = static_cast<uint8_t>(rng() % colours);
    f.control = rng() % 5 != 0;
    f.disposal = static_cast<int>(rng() % 4);
    f.transparent = rng() % 2 == 0;
    f.transparentIndex = static_cast<int>(rng() % colours);
    f.interlaced = rng() % 4 == 0;
    file.frames.push_back(f);
  }
  return file.Build();
}

struct TShown {
  std::vector<uint8_t> rgba;
  int32_t width = 0, height = 0;
  TQVPixelFormat format = qvnull;
  TIOGIFAction action = ioGIF_None;
  int32_t delay = 0, count = 0;
  bool operator==(const TShown&) const = default;
};
TShown Shown(TQVBitmap& b, const TIOParams& p) {
  return {GifRGBA(b),   b.Width(),       b.Height(),    b.PixelFormat(),
          p.GIF_Action, p.GIF_DelayTime, p.ImageCount()};
}

// Frame i as the reader's description composes it: from the start, every frame read anew.
TShown PlainFrame(const std::vector<uint8_t>& bytes, int32_t index, bool native) {
  TQVGIFComposer composer;
  composer.UsePlainPath = true;
  TIOParams params;
  params.SetImageIndex(index);
  params.IsNativePixelFormat = native;
  TQVStandaloneProgress progress;
  TMemoryStream stream(bytes);
  TQVBitmap out;
  composer.Read(stream, params, progress.rec, out);
  return Shown(out, params);
}

// Every frame of `bytes` from one component asked in order, then in a random order, equals
// the frame loaded alone and the plain composition from the start.
void ExpectFramesInOrderEqualFramesAlone(const std::vector<uint8_t>& bytes, const std::string& file,
                                         std::mt19937& rng) {
  const int32_t frames = static_cast<int32_t>(ScanGif(bytes).images.size());
  ASSERT_GT(frames, 0) << file;
  for (bool native : {false, true}) {
    TQVBitmap shown;
    TQuorvexIO io;
    io.SetAttachedQVBitmap(&shown);
    std::vector<int32_t> order;
    for (int32_t i = 0; i < frames; ++i) order.push_back(i);
    std::vector<int32_t> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    order.insert(order.end(), shuffled.begin(), shuffled.end());
    for (int32_t i : order) {
      TMemoryStream stream(bytes);
      ASSERT_EQ(LoadGifInto(io, stream, {.index = i, .native = native}), frames)
          << file << " frame " << i;
      const TShown walked = Shown(shown, io.Params());
      const TGifLoad alone = LoadGifBytes(bytes, {.index = i, .native = native});
      ASSERT_TRUE(walked == Shown(*alone.bitmap, alone.io->Params())) << file << " frame " << i;
      ASSERT_TRUE(walked == PlainFrame(bytes, i, native)) << file << " frame " << i;
    }
  }
}

TEST(GifCompose, FramesInOrderEqualFramesLoadedOneByOne) {
  std::mt19937 rng(21);
  ExpectFramesInOrderEqualFramesAlone(Disposals().Build(), "disposals", rng);
  for (int i = 0; i < 12; ++i)
    ExpectFramesInOrderEqualFramesAlone(RandomAnimation(rng, 2 + static_cast<int>(rng() % 14)),
                                        "random animation " + std::to_string(i), rng);
}

TEST(GifSuite, FramesInOrderEqualFramesLoadedOneByOne) {
  QV_REQUIRE_SUITE("gif/pygif-test-suite");
  std::mt19937 rng(21);
  for (const char* name : {"dispose-restore-previous.gif", "dispose-restore-background.gif",
                           "high-color.gif", "animation-multi-image.gif", "images-combine.gif"})
    ExpectFramesInOrderEqualFramesAlone(ReadSuiteFile(std::string("gif/pygif-test-suite/") + name),
                                        name, rng);
}

TEST(GifCompose, KeptCanvasIsDroppedWhenTheStreamHoldsAnotherFile) {
  // Two files of the same size that differ only in their colours, in one stream object.
  TGifFile a = Disposals(), b = Disposals();
  b.globalTable = {0, 0, 0, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
  TQVBitmap shown;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&shown);
  TMemoryStream stream(a.Build());
  LoadGifInto(io, stream, {.index = 1});
  stream.Data() = b.Build();
  stream.SetPosition(0);
  LoadGifInto(io, stream, {.index = 2});
  EXPECT_EQ(Grid(shown), (std::vector<std::string>{"BBBB", "BGGB", "BGRR", "BBRR"}));

  // A file rewritten in place between two loads.
  iotest::TTempDir dir;
  const std::string path = dir.Write("anim.gif", a.Build());
  ASSERT_TRUE(io.LoadFromFile(path, ioGIF));
  dir.Write("anim.gif", b.Build());
  io.Params().SetImageIndex(2);
  ASSERT_TRUE(io.LoadFromFile(path, ioGIF));
  EXPECT_EQ(Grid(shown), (std::vector<std::string>{"BBBB", "BGGB", "BGRR", "BBRR"}));
}

}  // namespace
