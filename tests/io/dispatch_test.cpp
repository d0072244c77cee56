// Load dispatch of the I/O component: extension first, content second, the file-open error,
// what a failed load leaves behind, stream loads, parameters only, and worker threads.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "io/quorvex_io.h"
#include "io/registry.h"
#include "raster/stream.h"
#include "tests/io/io_test_util.h"

namespace {

using iotest::TBmpSpec;
using iotest::TTempDir;

// A 3 x 2 24-bit BMP: top row red, green, blue; bottom row white, black, grey.
std::vector<uint8_t> SmallBmp() {
  TBmpSpec spec;
  spec.width = 3;
  spec.height = 2;
  spec.pixels = iotest::Rows24(3, {{0xFFFFFF, 0x000000, 0x808080}, {0xFF0000, 0x00FF00, 0x0000FF}});
  return spec.Build();
}

struct TLoadCounter {
  int finishes = 0;
  std::vector<int32_t> progress;
  void Attach(TQuorvexIO& io) {
    io.OnFinishWork = [this](TObject*) { ++finishes; };
    io.OnProgress = [this](TObject*, int32_t p) { progress.push_back(p); };
  }
};

TEST(LoadDispatch, ExtensionThenContent) {
  TTempDir dir;
  const std::vector<uint8_t> bmp = SmallBmp();
  struct Case {
    const char* name;
    bool checkUnknown;
    bool loads;
    int finishes;  // OnFinishWork calls
  };
  const Case cases[] = {
      {"right.bmp", true, true, 1},      // extension decides, content never looked at
      {"upper.BMP", true, true, 1},      // extensions are matched without case
      {"wrong.png", true, true, 2},      // the PNG load fails, content finds BMP
      {"wrong.jpg", false, false, 1},    // no content check: the JPEG load's failure stands
      {"noextension", true, true, 1},    // content alone
      {"noextension", false, false, 1},  // nothing to go by: fails, finish work fires once
      {"unknown.xyz", true, true, 1},    // unregistered extension: content alone
      {"video.avi", true, true, 2},      // no video loader: content finds BMP
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.checkUnknown ? " checked" : " unchecked"));
    const std::string file = dir.Write(c.name, bmp);
    TQVBitmap target;
    TQuorvexIO io;
    io.SetAttachedQVBitmap(&target);
    TLoadCounter counter;
    counter.Attach(io);
    EXPECT_EQ(io.LoadFromFile(file, c.checkUnknown), c.loads);
    EXPECT_EQ(io.Aborting(), !c.loads);
    EXPECT_EQ(counter.finishes, c.finishes);
    if (c.loads) {
      EXPECT_EQ(io.Params().FileType, ioBMP);
      EXPECT_EQ(io.Params().FileName, file);
      ASSERT_EQ(target.Width(), 3);
      ASSERT_EQ(target.Height(), 2);
      EXPECT_EQ(target.Pixels(0, 0), (TRGB{0, 0, 255}));  // red, first row from the top
    } else {
      EXPECT_TRUE(target.IsEmpty());
    }
  }
}

TEST(LoadDispatch, MissingAndEmptyNames) {
  TTempDir dir;
  const std::string missingBmp = dir.Path() + "/missing.bmp";
  TQVBitmap target;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);
  TLoadCounter counter;
  counter.Attach(io);

  // A registered extension goes straight to its loader, whose open raises.
  try {
    io.LoadFromFile(missingBmp, true);
    ADD_FAILURE() << "no exception for a missing file";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file \"" + missingBmp + "\". " + std::strerror(ENOENT));
  }
  EXPECT_TRUE(io.Aborting());
  EXPECT_EQ(counter.finishes, 0);

  // The open error names the expanded path of a relative name.
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  try {
    io.LoadFromFile(std::string("sub/../gone.bmp"), true);
    ADD_FAILURE() << "no exception for a missing file";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + dir.Path() + "/gone.bmp\". No such file or directory");
  }
  std::filesystem::current_path(cwd);

  // An unregistered extension only reaches detection, which checks existence first.
  EXPECT_NO_THROW(EXPECT_FALSE(io.LoadFromFile(dir.Path() + "/missing.xyz", true)));
  EXPECT_TRUE(io.Aborting());

  counter.finishes = 0;
  EXPECT_FALSE(io.LoadFromFile(std::string(), true));
  EXPECT_TRUE(io.Aborting());
  EXPECT_FALSE(io.LoadFromFile(std::string(), ioBMP));
  EXPECT_EQ(counter.finishes, 2);
  EXPECT_TRUE(target.IsEmpty());
}

TEST(LoadDispatch, FailedLoadKeepsTheShownImage) {
  TTempDir dir;
  const std::string good = dir.Write("good.bmp", SmallBmp());
  std::vector<uint8_t> cut = SmallBmp();
  cut[14] = 7;  // an info header too small to hold anything
  const std::string bad = dir.Write("bad.bmp", cut);
  const std::string empty = dir.Write("empty.bmp", {});

  TQVBitmap target;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);
  ASSERT_TRUE(io.LoadFromFile(good, true));
  for (const std::string& file : {bad, empty}) {
    SCOPED_TRACE(file);
    EXPECT_FALSE(io.LoadFromFile(file, true));
    EXPECT_TRUE(io.Aborting());
    EXPECT_FALSE(io.LastError().empty());
    ASSERT_EQ(target.Width(), 3);
    EXPECT_EQ(target.Pixels(2, 0), (TRGB{255, 0, 0}));
  }
}

TEST(LoadDispatch, FormatOverloadsAndStreams) {
  TTempDir dir;
  const std::vector<uint8_t> bmp = SmallBmp();
  const std::string file = dir.Write("pic.dat", bmp);
  TQVBitmap target;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);

  EXPECT_FALSE(io.LoadFromFileFormat(file, ioUnknown));
  EXPECT_TRUE(io.Aborting());
  EXPECT_TRUE(io.LoadFromFile(file, ioUnknown));  // 0: by content
  EXPECT_TRUE(io.LoadFromFileAuto(file));
  EXPECT_FALSE(io.LoadFromFile(file, ioPNG));     // the given format is not questioned
  EXPECT_FALSE(io.LoadFromFile(file, ioAVI));     // no video loader in this system
  EXPECT_FALSE(io.LoadFromFile(file, ioPSD));     // a registered format without a reader
  EXPECT_FALSE(io.LoadFromFile("http://example.com/a.bmp", ioBMP));

  // Streams start at their position; the name of the last file is forgotten.
  std::vector<uint8_t> padded(5, 0xEE);
  padded.insert(padded.end(), bmp.begin(), bmp.end());
  TMemoryStream stream(padded);
  stream.SetPosition(5);
  io.Params().SetImageIndex(3);
  EXPECT_TRUE(io.LoadFromStream(stream, ioUnknown));
  EXPECT_EQ(io.Params().FileType, ioBMP);
  EXPECT_EQ(io.Params().FileName, "");
  EXPECT_EQ(io.Params().ImageIndex(), 3);  // options survive the metadata reset
  EXPECT_EQ(io.Params().ImageCount(), 1);

  TMemoryStream junk(std::vector<uint8_t>(64, 0x11));
  EXPECT_FALSE(io.LoadFromStream(junk, ioUnknown));
  EXPECT_TRUE(io.Aborting());
  TMemoryStream again(bmp);
  EXPECT_FALSE(io.LoadFromStreamFormat(again, ioJP2));  // internal row without a stream loader
}

TEST(LoadDispatch, ZeroSizedImageLoadsWithoutTouchingTheBitmap) {
  TTempDir dir;
  TBmpSpec spec;
  spec.width = 0;
  spec.height = 5;
  const std::string file = dir.Write("zero.bmp", spec.Build());
  TQVBitmap target(2, 2, qv24RGB);
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);
  EXPECT_TRUE(io.LoadFromFile(file, true));
  EXPECT_EQ(io.Params().Width, 0);
  EXPECT_EQ(io.Params().Height, 5);
  EXPECT_EQ(target.Width(), 2);
  EXPECT_EQ(target.Height(), 2);
}

TEST(LoadDispatch, ResolutionBelowTwoBecomesTheDefault) {
  TTempDir dir;
  struct Case {
    int32_t ppm;
    int32_t dpi;
  };
  // 2835 ppm is 72.009 dpi; 39 ppm rounds to 1 dpi, which the component replaces; 79 ppm
  // rounds to 2, which stays.
  const Case cases[] = {{2835, 72}, {0, 300}, {39, 300}, {79, 2}, {3937, 100}};
  for (const Case& c : cases) {
    TBmpSpec spec;
    spec.width = 1;
    spec.height = 1;
    spec.ppmX = spec.ppmY = c.ppm;
    spec.pixels = iotest::Rows24(1, {{0}});
    const std::string file = dir.Write("dpi.bmp", spec.Build());
    TQuorvexIO io;
    ASSERT_TRUE(io.LoadFromFile(file, true)) << c.ppm;
    EXPECT_EQ(io.Params().DpiX(), c.dpi) << c.ppm;
    EXPECT_EQ(io.Params().DpiY(), c.dpi) << c.ppm;
  }
}

TEST(ParamsOnly, ReadsHeadersAndNeverRaises) {
  TTempDir dir;
  const std::string file = dir.Write("pic.bmp", SmallBmp());
  TQVBitmap target;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);
  TLoadCounter counter;
  counter.Attach(io);

  EXPECT_TRUE(io.ParamsFromFile(file, true));
  EXPECT_EQ(io.Params().FileType, ioBMP);
  EXPECT_EQ(io.Params().Width, 3);
  EXPECT_EQ(io.Params().Height, 2);
  EXPECT_EQ(io.Params().FileName, file);
  EXPECT_EQ(io.Params().GetFileTypeStr(), "Windows Bitmap (BMP) ver.3");
  EXPECT_TRUE(target.IsEmpty());  // pixels are not read

  EXPECT_NO_THROW(EXPECT_FALSE(io.ParamsFromFile(dir.Path() + "/missing.bmp", true)));
  EXPECT_EQ(io.Params().FileType, ioUnknown);
  EXPECT_NO_THROW(EXPECT_FALSE(io.ParamsFromFile(dir.Path() + "/missing.bmp", ioBMP)));
  EXPECT_FALSE(io.ParamsFromFile(dir.Write("junk.bin", std::vector<uint8_t>(40, 1)), false));
  EXPECT_EQ(counter.finishes, 4);

  TMemoryStream stream(SmallBmp());
  EXPECT_TRUE(io.ParamsFromStream(stream, ioUnknown));
  EXPECT_EQ(io.Params().Width, 3);
  EXPECT_TRUE(target.IsEmpty());
}

// A view stand-in that records what the component asks of it.
class TRecordingView : public TQVIOAttachment {
 public:
  TQVBitmap bitmap;
  std::mutex lock;
  std::vector<uint32_t> posted;
  int directUpdates = 0;
  TQVBitmap* IOTargetBitmap() override { return &bitmap; }
  void IOUpdate() override { ++directUpdates; }
  bool IOPostMessage(uint32_t msg, intptr_t) override {
    std::lock_guard<std::mutex> guard(lock);
    posted.push_back(msg);
    return true;
  }
};

TEST(AsyncLoads, WorkersReachTheViewOnlyThroughPostedMessages) {
  TTempDir dir;
  const std::string file = dir.Write("pic.bmp", SmallBmp());
  TRecordingView view;
  TQuorvexIO io;
  io.SetAttachedQuorvex(&view);
  io.SetAsyncMode(true);
  int finishedOnCaller = 0;
  io.OnFinishWork = [&](TObject*) { ++finishedOnCaller; };

  EXPECT_TRUE(io.LoadFromFile(file, ioBMP));
  io.WaitThreads(false);
  EXPECT_EQ(io.ThreadsCount(), 0);
  EXPECT_FALSE(io.Aborting());
  EXPECT_EQ(view.bitmap.Width(), 3);
  EXPECT_EQ(view.directUpdates, 0);
  EXPECT_EQ(finishedOnCaller, 0);
  ASSERT_FALSE(view.posted.empty());
  EXPECT_NE(std::find(view.posted.begin(), view.posted.end(), QV_MSG_IO_UPDATE), view.posted.end());
  EXPECT_NE(std::find(view.posted.begin(), view.posted.end(), QV_MSG_IO_PROGRESS), view.posted.end());
  EXPECT_EQ(view.posted.back(), QV_MSG_IO_FINISHWORK);

  // Synchronous loads update the view directly.
  io.SetAsyncMode(false);
  view.posted.clear();
  EXPECT_TRUE(io.LoadFromFile(file, ioBMP));
  EXPECT_EQ(view.directUpdates, 1);
  EXPECT_EQ(finishedOnCaller, 1);
  EXPECT_TRUE(view.posted.empty());
}

TEST(AsyncLoads, OwnBitmapLoadsSynchronouslyAndWorkerFailuresAbort) {
  TTempDir dir;
  const std::string file = dir.Write("pic.bmp", SmallBmp());
  TQuorvexIO io;  // its own bitmap: never asynchronous
  io.SetAsyncMode(true);
  EXPECT_TRUE(io.LoadFromFile(file, ioBMP));
  EXPECT_EQ(io.QVBitmap()->Width(), 3);

  // A worker whose open raises ends with Aborting set instead of an exception.
  TQVBitmap target;
  io.SetAttachedQVBitmap(&target);
  EXPECT_TRUE(io.LoadFromFileBMP(dir.Path() + "/missing.bmp"));
  io.WaitThreads(false);
  EXPECT_TRUE(io.Aborting());
  EXPECT_TRUE(target.IsEmpty());
}

TEST(Attachments, ViewDestructionDetaches) {
  TQuorvexIO io;
  TQVBitmap* own = io.QVBitmap();
  ASSERT_NE(own, nullptr);
  {
    TRecordingView view;
    io.SetAttachedQuorvex(&view);
    EXPECT_EQ(io.QVBitmap(), &view.bitmap);
  }
  EXPECT_EQ(io.AttachedQuorvex(), nullptr);
  ASSERT_NE(io.QVBitmap(), nullptr);  // a new own bitmap
  TQVBitmap bare;
  io.SetAttachedQVBitmap(&bare);
  EXPECT_EQ(io.QVBitmap(), &bare);
}

}  // namespace
