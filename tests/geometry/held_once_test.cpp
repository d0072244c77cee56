// Operations that replace a bitmap's image (cropping, rotation, resampling) allocate their
// result once and take it over: a large result is never copied a second time.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "geometry/quorvex_proc.h"
#include "raster/bitmap.h"
#include "raster/storage.h"
#include "tests/raster/raster_test_util.h"

namespace {

// Bytes of the image and alpha rows the bitmap holds.
int64_t HeldBytes(TQVBitmap& b) {
  int64_t bytes = b.RowLen() * b.Height();
  if (TQVBitmap* alpha = b.AlphaChannelOpt()) bytes += alpha->RowLen() * alpha->Height();
  return bytes;
}

TEST(HeldOnce, CropRotateAndResampleAllocateTheirResultOnce) {
  const struct {
    const char* what;
    std::function<void(TQVBitmap&)> run;
  } cases[] = {
      {"crop",
       [](TQVBitmap& b) {
         TQuorvexProc proc(nullptr);
         proc.AutoUndo = false;
         proc.SetAttachedBitmap(&b);
         proc.Crop(10, 0, b.Width() - 1, b.Height() - 21);
       }},
      {"crop to the visible area",
       [](TQVBitmap& b) {
         b.AlphaChannelOpt()->FillRect(0, 0, 29, b.Height() - 1, 0);
         TQuorvexProc proc(nullptr);
         proc.AutoUndo = false;
         proc.SetAttachedBitmap(&b);
         proc.CropTransparentBorder();
       }},
      {"nearest rotation", [](TQVBitmap& b) { ASSERT_TRUE(b.RotateEx(30, qvrNone, clBlack)); }},
      {"bilinear rotation",
       [](TQVBitmap& b) { ASSERT_TRUE(b.RotateEx(-20, qvrBilinear, clBlack)); }},
      {"resampling",
       [](TQVBitmap& b) {
         TQuorvexProc proc(nullptr);
         proc.AutoUndo = false;
         proc.SetAttachedBitmap(&b);
         proc.Resample(1400, 950, false, rfTriangle);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TQVBitmap b(1500, 1000, qv24RGB);
    rastertest::PaintCoordinates(b);
    b.AlphaChannel();
    const int64_t before = QVSystemAllocatedTotal();
    const int64_t oldBytes = HeldBytes(b);
    c.run(b);
    const int64_t allocated = QVSystemAllocatedTotal() - before;
    ASSERT_NE(HeldBytes(b), oldBytes) << "the image changed";
    // The result's rows and alpha, rounded up to whole pages per block.
    EXPECT_GE(allocated, HeldBytes(b));
    EXPECT_LE(allocated, HeldBytes(b) + 2 * 4096 * 2)
        << "allocated " << allocated << " for " << HeldBytes(b);
  }
}

}  // namespace
