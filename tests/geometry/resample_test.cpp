// The resampler's entry on TQVBitmap: dispatch by filter and format, alpha alongside, sizes,
// the processing component and the bitmap's own Resample.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "geometry/quorvex_proc.h"
#include "geometry/resample.h"
#include "raster/bitmap.h"
#include "raster/settings.h"

namespace {

constexpr TResampleFilter kAllFilters[] = {
    rfNone,     rfTriangle,  rfHermite,  rfBell,      rfBSpline,   rfLanczos3,
    rfMitchell, rfNearest,   rfLinear,   rfFastLinear, rfBilinear, rfBicubic,
    rfWICNearestNeighbor, rfWICLinear, rfWICCubic, rfWICFant};

// Pixels that encode their coordinates, so a wrong mapping shows.
void FillCoded(TQVBitmap& b, uint32_t seed = 0) {
  std::mt19937 rng(seed);
  const int32_t bytes = b.BitCount() * b.Width() / 8;
  for (int32_t y = 0; y < b.Height(); ++y) {
    uint8_t* row = static_cast<uint8_t*>(b.Scanline(y));
    for (int32_t i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(seed ? rng() : (i * 7 + y * 13));
  }
}

bool SamePixels(TQVBitmap& a, TQVBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) return false;
  const size_t bytes = static_cast<size_t>((int64_t{a.BitCount()} * a.Width() + 7) / 8);
  for (int32_t y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.Scanline(y), b.Scanline(y), bytes) != 0) return false;
  return true;
}

TEST(Resample, SameSizeGivesAnExactCopyForEveryFilter) {
  TQVBitmap src(13, 7, qv24RGB);
  FillCoded(src, 3);
  src.AlphaChannel()->Fill(90.0);
  for (TResampleFilter f : kAllFilters) {
    TQVBitmap dst(13, 7, qv24RGB);
    _QVResampleQVBitmap(&src, &dst, f);
    EXPECT_TRUE(SamePixels(src, dst)) << "filter " << f;
    ASSERT_TRUE(dst.HasAlphaChannel());
    EXPECT_EQ(dst.Alpha(12, 6), 90);
  }
}

TEST(Resample, OnePixelSourceFillsTheDestinationForEveryFilter) {
  for (TQVPixelFormat format : {qv24RGB, qv8g, qv16g, qv48RGB}) {
    TQVBitmap src(1, 1, format);
    FillCoded(src, 5);
    for (TResampleFilter f : kAllFilters) {
      TQVBitmap dst(10, 10, format);
      _QVResampleQVBitmap(&src, &dst, f);
      SCOPED_TRACE(testing::Message() << "format " << int(format) << " filter " << f);
      ASSERT_EQ(dst.Width(), 10);
      for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(dst.Pixels(x, y), src.Pixels(0, 0)) << x << "," << y;
    }
  }
}

TEST(Resample, ConstantImageStaysConstantUnderEveryFilter) {
  for (TQVPixelFormat format : {qv24RGB, qv8g}) {
    TQVBitmap src(37, 23, format);
    src.Fill(format == qv8g ? 77.0 : static_cast<double>(TRGB2TColor(CreateRGB(200, 31, 5))));
    for (TResampleFilter f : kAllFilters) {
      for (auto [w, h] : {std::pair{11, 5}, std::pair{90, 61}}) {
        TQVBitmap dst(w, h, format);
        _QVResampleQVBitmap(&src, &dst, f);
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x)
            ASSERT_EQ(dst.Pixels(x, y), src.Pixels(0, 0)) << "format " << int(format) << " filter " << f << " " << w << "x" << h;
      }
    }
  }
}

TEST(Resample, NearestStretchDoublesColumnsInOrder) {
  TQVBitmap src(4, 1, qv8g);
  for (int32_t x = 0; x < 4; ++x) src.SetPixels_qv8(x, 0, static_cast<uint8_t>(x * 10));
  TQVBitmap dst(8, 1, qv8g);
  _QVResampleQVBitmap(&src, &dst, rfNone);
  const uint8_t expect[8] = {0, 0, 10, 10, 20, 20, 30, 30};
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(dst.Pixels_qv8(x, 0), expect[x]);
  // Every format is copied whole, 1-bit ones bit by bit.
  TQVBitmap bits(3, 1, qv1g);
  bits.Fill(0.0);
  bits.SetPixels_qv1g(1, 0, true);
  TQVBitmap wide(9, 1, qv1g);
  _QVResampleQVBitmap(&bits, &wide, rfNone);
  for (int32_t x = 0; x < 9; ++x) EXPECT_EQ(wide.Pixels_qv1g(x, 0), x >= 3 && x < 6) << x;
}

TEST(Resample, FastLinearHalvingAveragesThreeColumns) {
  TQVBitmap src(8, 1, qv8g);
  const uint8_t v[8] = {0, 30, 60, 90, 120, 150, 180, 210};
  for (int32_t x = 0; x < 8; ++x) src.SetPixels_qv8(x, 0, v[x]);
  TQVBitmap dst(4, 1, qv8g);
  _QVResampleQVBitmap(&src, &dst, rfFastLinear);
  // Destination x covers 2x, 2x + 1, 2x + 2 (x = 3 stops at column Trunc(3 * 2 + 1e-10) = 6).
  EXPECT_EQ(dst.Pixels_qv8(0, 0), (0 + 30 + 60) / 3);
  EXPECT_EQ(dst.Pixels_qv8(1, 0), (60 + 90 + 120) / 3);
  EXPECT_EQ(dst.Pixels_qv8(2, 0), (120 + 150 + 180) / 3);
  EXPECT_EQ(dst.Pixels_qv8(3, 0), 180);

  // The word variant follows the same rules in 16-bit units.
  TQVBitmap words(8, 1, qv16g);
  for (int32_t x = 0; x < 8; ++x) words.SetPixels_qv16g(x, 0, static_cast<uint16_t>(x * 1000));
  TQVBitmap half(4, 1, qv16g);
  _QVResampleQVBitmap(&words, &half, rfFastLinear);
  EXPECT_EQ(half.Pixels_qv16g(0, 0), 1000);
  EXPECT_EQ(half.Pixels_qv16g(1, 0), 3000);
  EXPECT_EQ(half.Pixels_qv16g(3, 0), 6000);
}

TEST(Resample, ProjectionKeepsASingleWhitePixel) {
  TQVBitmap src(40, 40, qv24RGB);
  src.Fill(0.0);
  src.SetPixels(17, 29, CreateRGB(255, 255, 255));
  TQVBitmap dst(10, 10, qv24RGB);
  _QVResampleQVBitmap(&src, &dst, rfProjectWB);
  ASSERT_EQ(dst.PixelFormat(), qv1g);
  int32_t white = 0;
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) white += dst.Pixels_qv1g(x, y);
  EXPECT_EQ(white, 1);
  // Columns X[k-1]..X[k] = 4(k-1)..4k and rows likewise hold (17, 29) for k = 5, j = 8.
  EXPECT_TRUE(dst.Pixels_qv1g(5, 8));
  // The black-on-white projection of the same image is black wherever a window has black.
  TQVBitmap bw(10, 10, qv24RGB);
  _QVResampleQVBitmap(&src, &bw, rfProjectBW);
  EXPECT_FALSE(bw.Pixels_qv1g(5, 8));
}

TEST(Resample, FormatsKeptOrTurnedIntoRGB) {
  TQVBitmap g16(20, 10, qv16g);
  FillCoded(g16, 1);
  TQVBitmap d16(7, 9, qv16g);
  _QVResampleQVBitmap(&g16, &d16, rfLanczos3);
  EXPECT_EQ(d16.PixelFormat(), qv16g);

  TQVBitmap cmyk(20, 10, qvCMYK);
  FillCoded(cmyk, 2);
  TQVBitmap dc(7, 9, qvCMYK);
  _QVResampleQVBitmap(&cmyk, &dc, rfLanczos3);
  EXPECT_EQ(dc.PixelFormat(), qv24RGB);
  EXPECT_EQ(dc.Width(), 7);

  TQVBitmap bits(20, 10, qv1g);
  bits.Fill(1.0);
  TQVBitmap d1(5, 5, qv1g);
  _QVResampleQVBitmap(&bits, &d1, rfTriangle);
  EXPECT_EQ(d1.PixelFormat(), qv24RGB);
  EXPECT_EQ(d1.Pixels(4, 4), CreateRGB(255, 255, 255));

  // Quality filters on a pair they do not handle fall back to the default filter.
  TQVBitmap rgba(20, 10, qv32RGB);
  FillCoded(rgba, 4);
  TQVBitmap dq(7, 9, qv32RGB);
  _QVResampleQVBitmap(&rgba, &dq, rfBicubic);
  EXPECT_EQ(dq.PixelFormat(), qv24RGB);
}

TEST(Resample, AlphaIsResampledAlongsideAndKeepsItsFullFlag) {
  TQVBitmap src(30, 30, qv24RGB);
  src.Fill(0.0);
  TQVBitmap* a = src.AlphaChannel();
  a->Fill(0.0);
  a->FillRect(0, 0, 14, 29, 255);  // left half opaque
  a->SetFull(false);
  for (TResampleFilter f : {rfNone, rfTriangle, rfFastLinear, rfBicubic, rfWICFant}) {
    TQVBitmap dst(15, 15, qv24RGB);
    _QVResampleQVBitmap(&src, &dst, f);
    ASSERT_TRUE(dst.HasAlphaChannel()) << f;
    EXPECT_EQ(dst.Alpha(0, 7), 255) << f;
    EXPECT_EQ(dst.Alpha(14, 7), 0) << f;
    EXPECT_FALSE(dst.AlphaChannel()->Full()) << f;
  }
  // An alpha channel of another size than its image is not mapped: the result stays opaque.
  TQVBitmap odd(30, 30, qv24RGB);
  odd.Fill(0.0);
  odd.ReplaceAlphaChannel(new TQVBitmap(3, 3, qv8g));
  odd.AlphaChannel()->Fill(0.0);
  TQVBitmap dst(10, 10, qv24RGB);
  _QVResampleQVBitmap(&odd, &dst, rfTriangle);
  EXPECT_EQ(dst.Alpha(9, 9), 255);
}

TEST(Resample, QualityMethodInterpolatesAndAverages) {
  // Enlarging black | white with rfBilinear ramps monotonically.
  TQVBitmap src(2, 1, qv8g);
  src.SetPixels_qv8(0, 0, 0);
  src.SetPixels_qv8(1, 0, 255);
  TQVBitmap up(8, 1, qv8g);
  _QVResampleQVBitmap(&src, &up, rfBilinear);
  EXPECT_EQ(up.Pixels_qv8(0, 0), 0);
  EXPECT_EQ(up.Pixels_qv8(7, 0), 255);
  for (int32_t x = 1; x < 8; ++x) EXPECT_GE(up.Pixels_qv8(x, 0), up.Pixels_qv8(x - 1, 0));
  // Halving a column pattern 0, 200 averages each pair by coverage.
  TQVBitmap stripes(8, 2, qv8g);
  for (int32_t x = 0; x < 8; ++x)
    for (int32_t y = 0; y < 2; ++y) stripes.SetPixels_qv8(x, y, x % 2 ? 200 : 0);
  TQVBitmap half(4, 1, qv8g);
  _QVResampleQVBitmap(&stripes, &half, rfBicubic);
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(half.Pixels_qv8(x, 0), 100);
}

TEST(Resample, FantScalerAveragesAreasExactly) {
  TQVBitmap src(4, 2, qv24RGB);
  const uint8_t v[4] = {10, 20, 100, 200};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) src.SetPixels(x, y, CreateRGB(v[x], v[x], v[x]));
  TQVBitmap dst(2, 1, qv24RGB);
  _QVResampleQVBitmap(&src, &dst, rfWICFant);
  EXPECT_EQ(dst.Pixels(0, 0).r, 15);
  EXPECT_EQ(dst.Pixels(1, 0).r, 150);
}

TEST(Resample, ThreadedAndSingleThreadedResultsAreIdentical) {
  TQVBitmap src(400, 300, qv24RGB);
  FillCoded(src, 9);
  TQVGlobalSettings& settings = QVGlobalSettings();
  const int32_t saved = settings.ImageProcMaxThreads;
  for (TResampleFilter f : {rfLanczos3, rfMitchell, rfBicubic, rfFastLinear}) {
    settings.ImageProcMaxThreads = 1;
    TQVBitmap one(123, 77, qv24RGB);
    _QVResampleQVBitmap(&src, &one, f);
    settings.ImageProcMaxThreads = 4;
    settings.DefaultCoresCount = 3;  // three bands, the last one with the remainder
    TQVBitmap many(123, 77, qv24RGB);
    _QVResampleQVBitmap(&src, &many, f);
    settings.DefaultCoresCount = -1;
    EXPECT_TRUE(SamePixels(one, many)) << "filter " << f;
  }
  settings.ImageProcMaxThreads = saved;
  // With 2 cores, 4 threads allowed and 1000 x 1000 pixels: two threads.
  settings.DefaultCoresCount = 2;
  EXPECT_EQ(QVGetRequiredThreads(1000, 1000), 2);
  settings.DefaultCoresCount = -1;
}

TEST(Resample, AdjustDimensions) {
  struct Case {
    int32_t w, h, ow, oh;
    bool keep;
    int32_t ew, eh;
  };
  const Case cases[] = {
      {-1, 50, 200, 100, false, 100, 50},   // width from the height's ratio
      {80, -1, 200, 100, false, 80, 40},    // height from the adjusted width
      {0, 30, 200, 100, false, 200, 30},    // 0 keeps the old value
      {-30, 40, 200, 100, false, 30, 40},   // other negatives: absolute value
      {-1, 0, 3, 1000, false, 3, 1000},
      {-1, 1, 3, 1000, false, 1, 1},        // results below 1 become 1
      {-5, -7, 200, 100, false, 200, 100},  // neither side given: unchanged
      {100, 100, 200, 100, true, 100, 50},  // fitted into the box
      {100, 100, 100, 200, true, 50, 100},
      {1000, 1, 3000, 100, true, 30, 1},
      {-1, 50, 200, 100, true, 100, 50},    // a non-positive side switches fitting off
  };
  for (const Case& c : cases) {
    int32_t w = c.w, h = c.h;
    _QVAdjustResampleDimensions(w, h, c.ow, c.oh, c.keep);
    EXPECT_EQ(w, c.ew) << c.w << "," << c.h << " of " << c.ow << "x" << c.oh;
    EXPECT_EQ(h, c.eh) << c.w << "," << c.h << " of " << c.ow << "x" << c.oh;
  }
}

TEST(Resample, BadSizesAndSourcesDoNothing) {
  TQVBitmap src(20, 20, qv24RGB);
  FillCoded(src, 2);
  TQVBitmap empty;
  TQVBitmap dst(5, 5, qv24RGB);
  dst.Fill(0.0);
  _QVResampleQVBitmap(&empty, &dst, rfLanczos3);
  _QVResampleQVBitmap(&src, &empty, rfLanczos3);
  _QVResampleQVBitmap(nullptr, &dst, rfLanczos3);
  EXPECT_EQ(dst.Pixels(4, 4), CreateRGB(0, 0, 0));
  // An absurd target cannot be allocated and leaves the bitmap as it was.
  TQVBitmap b(20, 20, qv24RGB);
  FillCoded(b, 2);
  b.Resample(2000000000, 2000000000, rfTriangle);
  EXPECT_EQ(b.Width(), 20);
  EXPECT_TRUE(SamePixels(b, src));
  b.Resample(0, 0, rfTriangle);  // unchanged size
  EXPECT_TRUE(SamePixels(b, src));
}

TEST(Resample, BitmapResampleAndScale) {
  TQVBitmap b(40, 20, qv24RGB);
  FillCoded(b, 8);
  b.Resample(-1, 10, rfLanczos3);
  EXPECT_EQ(b.Width(), 20);
  EXPECT_EQ(b.Height(), 10);
  b.Resample(1.5, rfFastLinear);
  EXPECT_EQ(b.Width(), 30);
  EXPECT_EQ(b.Height(), 15);
  b.Resample(0.0, rfFastLinear);
  EXPECT_EQ(b.Width(), 30);
}

TEST(Resample, ProcessingComponentRecordsAnUndoStepAndUpdates) {
  TQVBitmap b(40, 20, qv8p);
  FillCoded(b, 8);
  b.SetPalette(5, CreateRGB(1, 2, 3));
  b.Contrast = 12;
  TQuorvexProc proc;
  proc.SetAttachedBitmap(&b);
  int updates = 0;
  proc.OnAttachedUpdate = [&] { ++updates; };
  proc.Resample(10, 7, false, rfNone);
  EXPECT_EQ(b.Width(), 10);
  EXPECT_EQ(b.Height(), 7);
  EXPECT_EQ(b.PixelFormat(), qv8p);
  EXPECT_EQ(b.Palette(5), CreateRGB(1, 2, 3));
  EXPECT_EQ(b.Contrast, 12);  // display adjustments survive
  EXPECT_EQ(updates, 1);
  ASSERT_EQ(proc.UndoStore().Count(), 1);
  EXPECT_EQ(proc.UndoStore().LastName(), "Resample 10, 7");
  ASSERT_NE(proc.UndoStore().Step(0).Snapshot, nullptr);
  EXPECT_EQ(proc.UndoStore().Step(0).Snapshot->Width(), 40);
  // The same size again does nothing; with AutoUndo off nothing is recorded.
  proc.Resample(10, 7, false, rfNone);
  EXPECT_EQ(updates, 1);
  proc.AutoUndo = false;
  proc.Resample(20, 14, false, rfNone);
  EXPECT_EQ(proc.UndoStore().Count(), 1);
  // ResampleTo leaves the attached bitmap (now 20 x 14) alone; -1 keeps the ratio.
  TQVBitmap target;
  proc.ResampleTo(&target, 5, -1, false, rfTriangle);
  EXPECT_EQ(target.Width(), 5);
  EXPECT_EQ(target.Height(), 14 * 5 / 20);
  EXPECT_EQ(b.Width(), 20);
}

TEST(Resample, UndoStoreKeepsWithinItsLimit) {
  TQVBitmap b(10, 10, qv24RGB);
  const int64_t one = QVBitmapFootprint(&b);
  EXPECT_EQ(one, 10 * 32);  // rows of 30 bytes padded to 32
  TQVUndoStore store(2 * one + one / 2);
  for (int i = 0; i < 5; ++i) store.Push(UndoStepName("Rotate %f", i * 1.5), &b);
  EXPECT_EQ(store.Count(), 2);
  EXPECT_LE(store.Bytes(), 2 * one + one / 2);
  EXPECT_EQ(store.LastName(), "Rotate 6.000000");
  // A snapshot larger than the whole limit keeps its step, without the copy.
  TQVBitmap big(100, 100, qv24RGB);
  EXPECT_FALSE(store.Push("Crop 0, 0, 9, 9", &big));
  EXPECT_EQ(store.LastName(), "Crop 0, 0, 9, 9");
  EXPECT_EQ(store.Step(store.Count() - 1).Snapshot, nullptr);
  store.SetMaxBytes(0);
  EXPECT_EQ(store.Count(), 1);
}

}  // namespace
