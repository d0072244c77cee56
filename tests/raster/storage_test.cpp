// Where rows are stored: one block, fragments, a temporary file, a platform bitmap; the
// row order and Origin; the choice of place at each allocation.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/platform_bitmap.h"
#include "raster/bitmap.h"
#include "raster/stream.h"
#include "tests/raster/raster_test_util.h"

using namespace rastertest;
namespace fs = std::filesystem;

namespace {

enum class Place { OneBlock, Fragments, File, Platform };

const char* Name(Place p) {
  switch (p) {
    case Place::OneBlock: return "one block";
    case Place::Fragments: return "fragments";
    case Place::File: return "temporary file";
    default: return "platform bitmap";
  }
}

// Allocates b in the given place (one-block allocations are refused for fragments, the
// file threshold is tiny for the file).
bool AllocateIn(TQVBitmap& b, Place place, int32_t w, int32_t h, TQVPixelFormat f) {
  if (place == Place::Fragments) QVSetOneBlockLimit(0);
  if (place == Place::File) b.SetMinFileSize(16);
  if (place == Place::Platform) b.SetLocation(qvTBitmap);
  const bool ok = b.Allocate(w, h, f);
  QVSetOneBlockLimit(-1);
  return ok;
}

// A folder of its own under the system's temporary folder, removed afterwards.
struct ScratchFolder {
  fs::path path;
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "qv-storage-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~ScratchFolder() { fs::remove_all(path); }
  size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(path), fs::directory_iterator())); }
};

}  // namespace

class StoragePlaces : public testing::TestWithParam<Place> {
 protected:
  SettingsGuard guard_;
};

TEST_P(StoragePlaces, ScanlineShowsTheSameImageInEveryPlaceAndAfterOriginFlips) {
  const Place place = GetParam();
  for (TQVPixelFormat format : {qv24RGB, qv8g, qv32RGB, qv1g}) {
    SCOPED_TRACE(QVPixelFormatName(format));
    TQVBitmap b;
    ASSERT_TRUE(AllocateIn(b, place, 37, 23, format));
    switch (place) {
      case Place::OneBlock: EXPECT_EQ(b.Location(), qvMemory); break;
      case Place::Fragments: EXPECT_EQ(b.Location(), qvMemory); break;
      case Place::File: EXPECT_EQ(b.Location(), qvFile); break;
      case Place::Platform: EXPECT_EQ(b.Location(), qvTBitmap); break;
    }
    PaintCoordinates(b);
    EXPECT_TRUE(HasCoordinates(b));
    b.SetOrigin(qvboTOPLEFT);
    EXPECT_TRUE(HasCoordinates(b));
    b.SetOrigin(qvboBOTTOMLEFT);
    EXPECT_TRUE(HasCoordinates(b));

    // A copy into ordinary memory and a raw stream round trip see the same rows.
    TQVBitmap copy(&b);
    EXPECT_TRUE(HasCoordinates(copy));
    TMemoryStream stream;
    b.SaveRAWToBufferOrStream(nullptr, &stream, true);
    stream.SetPosition(0);
    TQVBitmap loaded;
    ASSERT_TRUE(loaded.LoadRAWFromBufferOrStream(nullptr, &stream));
    EXPECT_TRUE(HasCoordinates(loaded));

    // Copies back into the place keep the rows too.
    TQVBitmap back;
    ASSERT_TRUE(AllocateIn(back, place, 1, 1, format));
    back.Assign(&copy);
    EXPECT_TRUE(HasCoordinates(back));
  }
}

TEST_P(StoragePlaces, SizeChangesKeepTheTopLeftContent) {
  const Place place = GetParam();
  TQVBitmap b;
  ASSERT_TRUE(AllocateIn(b, place, 30, 20, qv8g));
  PaintCoordinates(b);
  b.AlphaChannel()->SetPixels_qv8(4, 5, 9);
  b.SetWidth(12);
  b.SetHeight(25);
  EXPECT_EQ(b.Width(), 12);
  EXPECT_EQ(b.Height(), 25);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 12; ++x) ASSERT_EQ(b.Pixels_qv8(x, y), Code(x, y)) << x << "," << y;
  ASSERT_TRUE(b.HasAlphaChannel());
  EXPECT_EQ(b.AlphaChannelOpt()->Width(), 12);
  EXPECT_EQ(b.AlphaChannelOpt()->Height(), 25);
  EXPECT_EQ(b.Alpha(4, 5), 9);
}

INSTANTIATE_TEST_SUITE_P(, StoragePlaces, testing::Values(Place::OneBlock, Place::Fragments, Place::File, Place::Platform),
                         [](const testing::TestParamInfo<Place>& info) {
                           std::string name = Name(info.param);
                           for (char& c : name) c = c == ' ' ? '_' : c;
                           return name;
                         });

TEST(Storage, MinFileSizeDecidesBetweenMemoryAndFile) {
  TQVBitmap large;
  large.SetMinFileSize(1000);
  ASSERT_TRUE(large.Allocate(20, 20, qv24RGB));  // 60-byte rows, 1200 bytes
  EXPECT_EQ(large.Location(), qvFile);
  TQVBitmap small;
  small.SetMinFileSize(1000);
  ASSERT_TRUE(small.Allocate(10, 10, qv24RGB));  // 32-byte rows, 320 bytes
  EXPECT_EQ(small.Location(), qvMemory);
  // Every allocation decides again.
  ASSERT_TRUE(large.Allocate(10, 10, qv24RGB));
  EXPECT_EQ(large.Location(), qvMemory);
}

TEST(Storage, MinFileSizeComesFromTheSettingOrThePhysicalMemory) {
  SettingsGuard guard;
  QVGlobalSettings().DefMinFileSize = 12345;
  EXPECT_EQ(TQVBitmap().MinFileSize(), 12345);
  QVGlobalSettings().DefMinFileSize = -1;
  const int64_t memory = QVTotalPhysicalMemory();
  ASSERT_GT(memory, 0);
  EXPECT_EQ(TQVBitmap().MinFileSize(), static_cast<int64_t>(memory / 1.1));
}

TEST(Storage, FragmentsAreTopDownBlocksOfWholeRows) {
  SettingsGuard guard;
  TQVBitmap b;
  ASSERT_TRUE(AllocateIn(b, Place::Fragments, 8, 10, qv8g));
  // Four fragments of three rows: rows inside one fragment follow each other.
  auto* row0 = static_cast<uint8_t*>(b.Scanline(0));
  EXPECT_EQ(static_cast<uint8_t*>(b.Scanline(1)) - row0, b.RowLen());
  EXPECT_EQ(static_cast<uint8_t*>(b.Scanline(2)) - row0, 2 * b.RowLen());
  // Without fragments, a refused block ends in the file.
  QVGlobalSettings().AutoFragmentBitmap = false;
  QVSetOneBlockLimit(0);
  TQVBitmap onDisk;
  ASSERT_TRUE(onDisk.Allocate(8, 10, qv8g));
  EXPECT_EQ(onDisk.Location(), qvFile);
  // And with neither fragments nor the disk, the allocation fails cleanly.
  QVGlobalSettings().AutoLocateOnDisk = false;
  TQVBitmap nowhere;
  EXPECT_FALSE(nowhere.Allocate(8, 10, qv8g));
  EXPECT_TRUE(nowhere.IsEmpty());
}

TEST(Storage, TemporaryFileIsUnlinkedAtOnceAndFallsBackToMemoryWhenItCannotBeCreated) {
  SettingsGuard guard;
  ScratchFolder folder;
  QVGlobalSettings().DefTempPath = folder.path.string();
  {
    TQVBitmap b;
    b.SetMinFileSize(0);
    ASSERT_TRUE(b.Allocate(50, 40, qv24RGB));
    EXPECT_EQ(b.Location(), qvFile);
    // Nothing is left behind in the folder even while the file is in use.
    EXPECT_EQ(folder.Entries(), 0u);
    PaintCoordinates(b);
    EXPECT_TRUE(HasCoordinates(b));
  }
  QVGlobalSettings().DefTempPath = (folder.path / "missing" / "deeper").string();
  TQVBitmap fallback;
  fallback.SetMinFileSize(0);
  ASSERT_TRUE(fallback.Allocate(50, 40, qv24RGB));
  EXPECT_EQ(fallback.Location(), qvMemory);
}

TEST(Storage, FileTheDiskCannotHoldFailsQuicklyAndLeavesNothing) {
  SettingsGuard guard;
  ScratchFolder folder;
  struct statvfs info {};
  ASSERT_EQ(statvfs(folder.path.c_str(), &info), 0);
  const long double freeBytes = static_cast<long double>(info.f_bavail) * info.f_frsize;
  // One and a half times the free space, with memory ruled out.
  const int32_t width = 1000000;
  const auto height = static_cast<int32_t>(std::min<long double>(freeBytes * 1.5 / width + 1, 2e9));
  QVGlobalSettings().DefTempPath = folder.path.string();
  QVGlobalSettings().AutoFragmentBitmap = false;
  QVSetOneBlockLimit(0);
  TQVBitmap b;
  b.SetMinFileSize(0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(b.Allocate(width, height, qv8g));
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(folder.Entries(), 0u);
}

TEST(Storage, FileBackedBitmapsCopyFileToFileAndKeepPendingRows) {
  SettingsGuard guard;
  TQVBitmap a;
  a.SetMinFileSize(0);
  ASSERT_TRUE(a.Allocate(33, 17, qv24RGB));
  PaintCoordinates(a);
  // The last row written is still the working row when the copy starts.
  TQVBitmap b;
  b.SetMinFileSize(0);
  ASSERT_TRUE(b.Allocate(5, 5, qv24RGB));
  b.SetPixels_qv24RGB(0, 0, CreateRGB(1, 2, 3));  // a pending row the copy must not write back
  b.Assign(&a);
  EXPECT_EQ(b.Location(), qvFile);
  EXPECT_TRUE(HasCoordinates(b));
  // Rows written with write access survive later read-only requests.
  a.SetPixels_qv24RGB(3, 4, CreateRGB(9, 9, 9));
  a.Access = {qvdRead};
  a.Scanline(0);
  a.Access = {qvdRead, qvdWrite};
  EXPECT_EQ(a.Pixels_qv24RGB(3, 4), CreateRGB(9, 9, 9));
}

TEST(Storage, LocationMovesKeepPixelsPaletteAndAlpha) {
  TQVBitmap b(9, 7, qv8p);
  PaintCoordinates(b);
  b.SetPalette(200, CreateRGB(5, 6, 7));
  b.AlphaChannel()->SetPixels_qv8(8, 6, 33);
  b.SetLocation(qvTBitmap);
  EXPECT_EQ(b.Location(), qvTBitmap);
  EXPECT_TRUE(HasCoordinates(b));
  EXPECT_EQ(b.Palette(200), CreateRGB(5, 6, 7));
  EXPECT_EQ(b.Alpha(8, 6), 33);
  ASSERT_NE(b.VclBitmap(), nullptr);
  EXPECT_EQ(b.VclBitmap()->ColorTable()[200].rgbRed, 5);
  EXPECT_EQ(b.VclBitmap()->ColorTable()[200].rgbBlue, 7);
  b.SetLocation(qvMemory);
  EXPECT_EQ(b.Location(), qvMemory);
  EXPECT_TRUE(HasCoordinates(b));
  EXPECT_EQ(b.Alpha(8, 6), 33);
  // Asking for the file with a size under the threshold keeps the rows where they are.
  b.SetLocation(qvFile);
  EXPECT_EQ(b.Location(), qvMemory);
}

TEST(PlatformLocation, HoldsOnlyFormatsThePlatformKnows) {
  struct Case {
    TQVPixelFormat requested, held;
  } cases[] = {{qv1g, qv1g},     {qv8p, qv8p},       {qv8g, qv8g},     {qv16g, qv8g},     {qv24RGB, qv24RGB},
               {qv32RGB, qv32RGB}, {qv32f, qvnull},  {qvCMYK, qvnull}, {qv48RGB, qvnull}, {qvCIELab, qvnull}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QVPixelFormatName(c.requested));
    TQVBitmap b;
    b.SetLocation(qvTBitmap);
    const bool ok = b.Allocate(6, 4, c.requested);
    EXPECT_EQ(ok, c.held != qvnull);
    if (ok) {
      EXPECT_EQ(b.PixelFormat(), c.held);
      EXPECT_EQ(b.VclBitmap()->Width(), 6);
    } else {
      EXPECT_EQ(b.Width(), 0);
      EXPECT_EQ(b.Height(), 0);
    }
  }
}

TEST(PlatformLocation, ChangesMadeThroughThePlatformAreReadBack) {
  TQVBitmap b;
  b.SetLocation(qvTBitmap);
  ASSERT_TRUE(b.Allocate(6, 4, qv24RGB));
  b.AlphaChannel()->Fill(255);
  TPlatformBitmap* platform = b.VclBitmap();
  platform->SetSize(10, 3);
  EXPECT_EQ(b.Width(), 10);
  EXPECT_EQ(b.Height(), 3);
  EXPECT_EQ(b.RowLen(), 32);
  EXPECT_EQ(b.AlphaChannelOpt()->Width(), 10);
  EXPECT_EQ(b.Scanline(2), platform->ScanLine(2));
  platform->SetPixelFormat(pf32bit);
  EXPECT_EQ(b.PixelFormat(), qv32RGB);
  platform->SetPixelFormat(pf8bit);  // a fresh 8-bit table is the grey ramp
  EXPECT_EQ(b.PixelFormat(), qv8g);
}

TEST(PlatformLocation, EncapsulatedBitmapIsAdoptedWithoutCopyAndNeverFreed) {
  TPlatformBitmap platform;
  platform.SetPixelFormat(pf8bit);
  platform.SetSize(5, 3);
  platform.SetColorTableEntry(4, TRGBQuad{1, 2, 3, 0});
  platform.ScanLine(1)[2] = 4;
  {
    TQVBitmap b;
    b.EncapsulateTBitmap(&platform, true);
    EXPECT_TRUE(b.EncapsulatedFromTBitmap());
    EXPECT_EQ(b.Location(), qvTBitmap);
    EXPECT_EQ(b.PixelFormat(), qv8p);
    EXPECT_EQ(b.Palette(4), CreateRGB(3, 2, 1));
    EXPECT_EQ(b.Pixels(2, 1), CreateRGB(3, 2, 1));
    EXPECT_EQ(b.Scanline(1), platform.ScanLine(1));
    // Reshaping happens in the adopted bitmap.
    ASSERT_TRUE(b.Allocate(7, 2, qv24RGB));
    EXPECT_EQ(platform.Width(), 7);
    EXPECT_EQ(platform.BitsPerPixel(), 24);
  }
  EXPECT_EQ(platform.Width(), 7);  // still alive after the bitmap went
}

TEST(PlatformLocation, CopiesToAndFromPlatformBitmaps) {
  TQVBitmap source(5, 4, qv16g);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) source.SetPixels_qv16g(x, y, static_cast<uint16_t>(Code(x, y) << 8));
  TPlatformBitmap platform;
  source.CopyToTBitmap(&platform);
  EXPECT_EQ(platform.BitsPerPixel(), 8);
  EXPECT_EQ(platform.ScanLine(3)[4], Code(4, 3));
  TQVBitmap back;
  back.CopyFromTBitmap(&platform);
  EXPECT_EQ(back.PixelFormat(), qv8p);
  EXPECT_EQ(back.Pixels_qv8(4, 3), Code(4, 3));
  EXPECT_EQ(back.Palette(7), CreateRGB(7, 7, 7));
}
