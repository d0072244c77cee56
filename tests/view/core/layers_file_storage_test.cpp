// The layers file and where layer bitmaps are kept: every pixel format and row alignment
// round trips through both block codes; a declared size the data cannot hold, data that
// stops half-way and memory that runs out half-way all leave the stack as it was; a save the
// disk cannot take leaves the old file whole while a device is written in place; and bitmaps kept
// in temporary files load, turn and save like bitmaps in memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "raster/bitmap.h"
#include "raster/settings.h"
#include "raster/storage.h"
#include "raster/stream.h"
#include "tests/raster/raster_test_util.h"
#include "tests/support/file_system_limits.h"
#include "tests/support/test_support.h"
#include "tests/view/core/layers_file_support.h"
#include "view/core/layer_stack.h"

namespace {

using namespace qvtest;
using rastertest::HasCoordinates;
using rastertest::PaintCoordinates;

// A bitmap whose row bytes, palette and alpha all encode their positions.
std::unique_ptr<TQVBitmap> CodedBitmap(int32_t w, int32_t h, TQVPixelFormat format,
                                       int32_t alignment, bool alpha) {
  auto b = std::make_unique<TQVBitmap>();
  b->SetBitAlignment(alignment);
  EXPECT_TRUE(b->Allocate(w, h, format));
  PaintCoordinates(*b);
  for (int32_t i = 0; i < b->PaletteLength(); ++i)
    b->SetPalette(i, TRGB{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                          static_cast<uint8_t>(i * 3)});
  if (alpha) PaintCoordinates(*b->AlphaChannel());
  return b;
}

::testing::AssertionResult SameBitmap(TQVBitmap& a, TQVBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat() ||
      a.BitAlignment() != b.BitAlignment())
    return ::testing::AssertionFailure() << "the shape differs";
  if (!HasCoordinates(b)) return ::testing::AssertionFailure() << "the rows differ";
  for (int32_t i = 0; i < a.PaletteLength(); ++i)
    if (!(a.Palette(i) == b.Palette(i)))
      return ::testing::AssertionFailure() << "palette entry " << i << " differs";
  if (a.HasAlphaChannel() != b.HasAlphaChannel())
    return ::testing::AssertionFailure() << "the alpha channel differs";
  if (b.HasAlphaChannel() && !HasCoordinates(*b.AlphaChannelOpt()))
    return ::testing::AssertionFailure() << "the alpha rows differ";
  return ::testing::AssertionSuccess();
}

Bytes SaveStack(TQVLayerStack& stack, int32_t code) {
  TMemoryStream s;
  stack.LayersSaveToStream(&s, code);
  return s.Data();
}

std::string Shape(TQVLayerStack& stack) {
  std::string s;
  for (int32_t i = 0; i < stack.LayersCount(); ++i) {
    TQVBitmap* b = stack.GetLayer(i)->Bitmap;
    s += std::to_string(b->Width()) + "x" + std::to_string(b->Height()) + ":" +
         QVPixelFormatName(b->PixelFormat()) + (HasCoordinates(*b) ? "" : "!") + " ";
  }
  return s;
}

// A one-layer stack over a coded 40 x 30 picture, the view every failed load must leave.
class LayersStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto picture = CodedBitmap(40, 30, qv24RGB, 32, false);
    stack.QVBitmap()->Assign(picture.get());
    before = Shape(stack);
  }
  void ExpectUnchanged() {
    EXPECT_EQ(stack.LayersCount(), 1);
    EXPECT_EQ(Shape(stack), before);
  }
  TQVLayerStack stack;
  std::string before;
};

TEST_F(LayersStorageTest, EveryFormatAndAlignmentRoundTripsThroughBothCodes) {
  for (int32_t code : {-1, -2}) {
    for (int f = 1; f < QV_PIXEL_FORMAT_COUNT; ++f) {
      const auto format = static_cast<TQVPixelFormat>(f);
      for (int32_t alignment : {8, 16, 32, 64}) {
        SCOPED_TRACE(std::string(QVPixelFormatName(format)) + " aligned " +
                     std::to_string(alignment) + " code " + std::to_string(code));
        TQVLayerStack source;
        auto stored = CodedBitmap(13, 5, format, alignment, f % 2 == 0);
        source.QVBitmap()->Assign(stored.get());
        source.LayersAdd(CodedBitmap(3, 2, format, alignment, f % 2 != 0).release(), false);
        TMemoryStream file(SaveStack(source, code));
        TQVLayerStack loaded;
        ASSERT_TRUE(loaded.LayersLoadFromStream(&file));
        ASSERT_EQ(loaded.LayersCount(), 2);
        EXPECT_TRUE(SameBitmap(*source.GetLayer(0)->Bitmap, *loaded.GetLayer(0)->Bitmap));
        EXPECT_TRUE(SameBitmap(*source.GetLayer(1)->Bitmap, *loaded.GetLayer(1)->Bitmap));
      }
    }
  }
  // A layer whose compressed rows span many input chunks and reads.
  TQVLayerStack source;
  auto big = CodedBitmap(1201, 700, qv24RGB, 32, true);
  source.QVBitmap()->Assign(big.get());
  TMemoryStream file(SaveStack(source, -1));
  ASSERT_TRUE(stack.LayersLoadFromStream(&file));
  EXPECT_TRUE(SameBitmap(*big, *stack.QVBitmap()));
}

TEST_F(LayersStorageTest, ASizeTheBlockCannotHoldFailsCleanly) {
  // A raw form that declares a huge bitmap in a kilobyte. The size is checked against what
  // the block can hold (a kilobyte of zlib data inflates to a megabyte at most) before the
  // bitmap is allocated: 20000 x 20000 (1.2 GB) is a size the machine could give, so an
  // allocation made first would show in the system allocator's total.
  for (const int32_t side : {100000, 20000}) {
    TQVBitmap tiny(1, 1, qv24RGB);
    Bytes raw = RawForm(tiny);
    std::memcpy(raw.data() + 20, &side, 4);
    std::memcpy(raw.data() + 24, &side, 4);
    raw.resize(1024, 0);
    RawRecord r;
    const struct {
      int32_t code;
      Bytes block;
    } cases[] = {{-2, SizedBlock(raw)}, {-1, SizedBlock(Zlib(raw))}};
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(side) + " code " + std::to_string(c.code));
      TMemoryStream in(BuildFile(10, c.code, {r}, {c.block}));
      const int64_t allocated = QVSystemAllocatedTotal();
      EXPECT_THROW(stack.LayersLoadFromStream(&in), EQVException);
      EXPECT_EQ(QVSystemAllocatedTotal(), allocated) << "nothing was allocated";
      ExpectUnchanged();
    }
  }
}

TEST_F(LayersStorageTest, DataThatStopsHalfWayThroughABigLayerChangesNothing) {
  TQVLayerStack source;
  auto big = CodedBitmap(900, 600, qv24RGB, 32, false);
  source.QVBitmap()->Assign(big.get());
  source.LayersAdd(CodedBitmap(10, 10, qv8g, 32, true).release(), false);
  for (int32_t code : {-1, -2}) {
    SCOPED_TRACE(code);
    const Bytes whole = SaveStack(source, code);
    for (double part : {0.3, 0.6, 0.95}) {
      // The cut falls inside layer 0's rows (its block comes first and is most of the file).
      Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * part));
      TMemoryStream in(cut);
      EXPECT_THROW(stack.LayersLoadFromStream(&in), EQVException) << part;
      ExpectUnchanged();
    }
  }
}

TEST_F(LayersStorageTest, MemoryRunningOutHalfWayChangesNothing) {
  TQVLayerStack source;
  source.QVBitmap()->Assign(CodedBitmap(60, 40, qv24RGB, 32, false).get());
  source.LayersAdd(CodedBitmap(500, 400, qv24RGB, 32, true).release(), false);
  const Bytes file = SaveStack(source, -1);
  rastertest::SettingsGuard guard;
  QVGlobalSettings().AutoFragmentBitmap = false;
  QVGlobalSettings().AutoLocateOnDisk = false;
  // Layer 0 fits, layer 1 does not.
  QVSetOneBlockLimit(100000);
  TMemoryStream in(file);
  try {
    stack.LayersLoadFromStream(&in);
    ADD_FAILURE() << "a layer that could not be allocated loaded";
  } catch (const EQVException& e) {
    EXPECT_NE(std::string(e.what()).find("layer 1"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("not enough memory"), std::string::npos) << e.what();
  }
  ExpectUnchanged();
  QVSetOneBlockLimit(-1);
  TMemoryStream again(file);
  ASSERT_TRUE(stack.LayersLoadFromStream(&again));
  EXPECT_EQ(stack.LayersCount(), 2);
}

// A temporary folder of the test's own.
class TFolder {
 public:
  TFolder()
      : path_(std::filesystem::temp_directory_path() /
              ("qv-layers-" + std::to_string(::getpid()) + "-" +
               std::to_string(reinterpret_cast<uintptr_t>(this)))) {
    std::filesystem::create_directories(path_);
  }
  ~TFolder() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  size_t Entries() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(path_), {}));
  }

 private:
  std::filesystem::path path_;
};

TEST_F(LayersStorageTest, ASaveTheDiskCannotTakeLeavesTheOldFileWhole) {
  TFolder folder;
  const std::string path = folder / "kept.lyr";
  stack.LayersSaveToFile(path, -2);
  ::chmod(path.c_str(), 0640);
  const Bytes old = ReadFileBytes(path);
  stack.LayersAdd(CodedBitmap(800, 500, qv24RGB, 32, true).release(), false);

  std::string message;
  {
    // Files may grow to 64 KiB only, as on a nearly full disk.
    TFileSizeLimit limit(65536);
    try {
      stack.LayersSaveToFile(path, -2);
    } catch (const EQVException& e) {
      message = e.what();
    }
  }

  EXPECT_EQ(message,
            "Cannot write the bitmap (File too large); \"" + path + "\" is left as it was");
  EXPECT_TRUE(ReadFileBytes(path) == old) << "the old file is whole";
  EXPECT_EQ(folder.Entries(), 1u) << "no temporary file is left behind";

  // A save that succeeds replaces the file and keeps its permissions.
  stack.LayersSaveToFile(path, -1);
  TQVLayerStack loaded;
  ASSERT_TRUE(loaded.LayersLoadFromFile(path));
  EXPECT_EQ(Shape(loaded), Shape(stack));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(folder.Entries(), 1u);
}

TEST_F(LayersStorageTest, ANameThatCannotTakeTheFileIsRefusedBeforeAnythingIsWritten) {
  TFolder folder;
  const std::string kept = folder / "kept.lyr";
  stack.LayersSaveToFile(kept, -1);
  const Bytes old = ReadFileBytes(kept);
  ASSERT_EQ(::chmod(kept.c_str(), 0444), 0);
  const std::string locked = folder / "locked";
  std::filesystem::create_directories(locked);
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  std::filesystem::create_directories(folder / "a folder.lyr");
  struct Case {
    std::string name;
    int error;
  } cases[] = {
      {kept, EACCES},                            // a read-only file
      {locked + "/x.lyr", EACCES},               // a folder that cannot be written
      {folder / "gone/x.lyr", ENOENT},           // a folder that is not there
      {folder / "a folder.lyr", EISDIR},         // a name that is a folder
  };
  {
    // As for any user, also when the tests run as root.
    TPermissionsEnforced enforced;
    for (const Case& c : cases) {
      std::string message;
      try {
        stack.LayersSaveToFile(c.name, -1);
      } catch (const EFCreateError& e) {
        message = e.what();
      }
      EXPECT_EQ(message, QVFileCreateErrorMessage(c.name, c.error)) << c.name;
    }
  }
  ::chmod(locked.c_str(), 0755);
  EXPECT_TRUE(ReadFileBytes(kept) == old) << "the read-only file is whole";
  EXPECT_EQ(folder.Entries(), 3u) << "nothing was written beside them";
  EXPECT_TRUE(std::filesystem::is_empty(locked));
  EXPECT_TRUE(std::filesystem::is_empty(folder / "a folder.lyr"));
}

TEST_F(LayersStorageTest, ASaveReportsItsProgressOnceAPercentUpTo100) {
  stack.QVBitmap()->Assign(CodedBitmap(300, 200, qv24RGB, 32, false).get());
  stack.LayersAdd(CodedBitmap(100, 100, qv24RGB, 32, true).release(), false);
  const int64_t raw = stack.LayersRawSize();
  EXPECT_EQ(raw, stack.GetLayer(0)->Bitmap->CalcRAWSize() + stack.GetLayer(1)->Bitmap->CalcRAWSize());
  for (int32_t code : {-1, -2}) {
    std::vector<int32_t> steps;
    stack.OnSaveProgress = [&](TObject*, int32_t percent) { steps.push_back(percent); };
    const Bytes written = SaveStack(stack, code);
    stack.OnSaveProgress = nullptr;
    // Rows go out one at a time, each far below a percent of the whole: every percent is
    // reported, once, in order.
    std::vector<int32_t> everyPercent(101);
    std::iota(everyPercent.begin(), everyPercent.end(), 0);
    EXPECT_EQ(steps, everyPercent) << code;
    EXPECT_TRUE(written == SaveStack(stack, code)) << "listening changes nothing written";
  }
}

TEST_F(LayersStorageTest, ADeviceIsWrittenInPlaceAndAPipeRefused) {
  // The null device takes the file as it is and stays a device.
  stack.LayersSaveToFile("/dev/null", -1);
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  // A pipe cannot go back to fill in the block offsets: refused, and left a pipe.
  TFolder folder;
  const std::string path = folder / "pipe.lyr";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::string message;
  try {
    stack.LayersSaveToFile(path, -1);
  } catch (const EFCreateError& e) {
    message = e.what();
  }
  EXPECT_EQ(message, QVFileCreateErrorMessage(path, ESPIPE));
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is still a pipe";
  EXPECT_EQ(folder.Entries(), 1u) << "no temporary file is left beside it";
}

// A layers file reached through a symbolic link (in another folder, relative or absolute,
// through a chain of links, or a link whose file is not there yet): the save writes the file
// the link names and the link stays a link, with nothing left beside either.
TEST_F(LayersStorageTest, ASaveThroughASymbolicLinkReplacesTheFileItNamesAndKeepsTheLink) {
  namespace fs = std::filesystem;
  TFolder links, files;
  ASSERT_EQ(::mkdir((files / "sub").c_str(), 0755), 0);
  const std::string real = files / "sub/real.lyr";
  stack.LayersSaveToFile(real, -1);
  ::chmod(real.c_str(), 0640);
  stack.LayersAdd(CodedBitmap(12, 9, qv8g, 8, false).release(), false);
  const std::string saved = Shape(stack);
  const std::string filesFolder = fs::path(files / "x").parent_path().filename().string();

  struct TCase {
    const char* what;
    std::string link, points, file;
  } cases[] = {
      {"absolute link", links / "absolute.lyr", real, real},
      {"relative link", files / "relative.lyr", "sub/real.lyr", real},
      {"link to a link", links / "chain.lyr", links / "absolute.lyr", real},
      {"link to a file not there yet", links / "dangling.lyr", "../" + filesFolder + "/new.lyr",
       files / "new.lyr"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(::symlink(c.points.c_str(), c.link.c_str()), 0);
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    stack.LayersSaveToFile(c.link, -1);
    EXPECT_TRUE(fs::is_symlink(c.link)) << "the link is still a link";
    EXPECT_EQ(fs::read_symlink(c.link).string(), c.points);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.file)));
    TQVLayerStack loaded;
    ASSERT_TRUE(loaded.LayersLoadFromFile(c.file));
    EXPECT_EQ(Shape(loaded), saved);
  }
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the file keeps its permissions";
  // A loop of links names no file: the create error, and the links stay as they were.
  ASSERT_EQ(::symlink((links / "loop-b.lyr").c_str(), (links / "loop-a.lyr").c_str()), 0);
  ASSERT_EQ(::symlink((links / "loop-a.lyr").c_str(), (links / "loop-b.lyr").c_str()), 0);
  std::string message;
  try {
    stack.LayersSaveToFile(links / "loop-a.lyr", -1);
  } catch (const EFCreateError& e) {
    message = e.what();
  }
  EXPECT_EQ(message, QVFileCreateErrorMessage(links / "loop-a.lyr", ELOOP));
  EXPECT_TRUE(fs::is_symlink(links / "loop-a.lyr"));
  EXPECT_EQ(links.Entries(), 5u) << "five links and no temporary file";
  EXPECT_EQ(files.Entries(), 3u) << "sub, the relative link and the new file";
}

TEST_F(LayersStorageTest, BitmapsInTemporaryFilesLoadTurnAndSaveLikeBitmapsInMemory) {
  TQVLayerStack source;
  source.QVBitmap()->Assign(CodedBitmap(300, 200, qv24RGB, 32, false).get());
  source.LayersAdd(CodedBitmap(70, 50, qv24RGB, 32, true).release(), false);
  const Bytes inMemory = SaveStack(source, -1);

  rastertest::SettingsGuard guard;
  // Every bitmap of more than 4 KiB is kept in a temporary file.
  QVGlobalSettings().DefMinFileSize = 4096;
  TQVLayerStack onDisk;
  TMemoryStream in(inMemory);
  ASSERT_TRUE(onDisk.LayersLoadFromStream(&in));
  for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(onDisk.GetLayer(i)->Bitmap->Location(), qvFile) << i;
  EXPECT_EQ(Shape(onDisk), Shape(source));
  EXPECT_TRUE(SaveStack(onDisk, -1) == inMemory) << "the same file is written from temporary files";
  EXPECT_TRUE(SaveStack(onDisk, -2) == SaveStack(source, -2));

  // A layer turned over the file-backed background, and the background itself.
  for (TQVLayerStack* s : {&source, &onDisk}) {
    for (int32_t i : {1, 0})
      ASSERT_TRUE(s->GetLayer(i)->Bitmap->RotateEx(30, qvrBilinear, clBlack));
  }
  for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(onDisk.GetLayer(i)->Bitmap->Location(), qvFile) << i;
  EXPECT_TRUE(SaveStack(onDisk, -2) == SaveStack(source, -2)) << "the turned layers are the same";
}

}  // namespace
