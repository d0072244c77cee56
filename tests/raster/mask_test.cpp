// TQVMask: pixels, bounding box, fills, bottom-up rows, and copying into a bitmap.
#include <gtest/gtest.h>

#include "raster/bitmap.h"

TEST(Mask, PixelsOutsideAreIgnoredAndTheBoxGrowsWithSetPixels) {
  // Both depths run the same checks. A 1-bit mask stores any nonzero value as set, so (5, 7) reads
  // back as 255 instead of 200.
  for (int32_t bits : {1, 8}) {
    SCOPED_TRACE(bits);
    TQVMask m;
    m.AllocateBits(20, 10, bits);
    // Mask rows are padded to 32-bit alignment, so 20 one-bit pixels take one 4-byte row.
    EXPECT_EQ(m.Rowlen(), QVBitmapRowLen(20, bits, 32));
    EXPECT_TRUE(m.IsEmpty());
    // Writes outside 0..19 by 0..9 are dropped and leave the mask empty. Reads outside return 0.
    m.SetPixel(-1, 3, 255);
    m.SetPixel(20, 3, 255);
    m.SetPixel(4, 10, 255);
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(m.GetPixel(-1, 3), 0);
    m.SetPixel(5, 7, 200);
    m.SetPixel(12, 2, 255);
    m.SetPixel(3, 4, 0);  // zero does not grow the box
    EXPECT_FALSE(m.IsEmpty());
    // The box holds the inclusive bounds of the nonzero pixels set: x from 5 to 12 and y from 2 to
    // 7.
    EXPECT_EQ(m.X1, 5);
    EXPECT_EQ(m.Y1, 2);
    EXPECT_EQ(m.X2, 12);
    EXPECT_EQ(m.Y2, 7);
    EXPECT_EQ(m.GetPixel(5, 7), bits == 1 ? 255 : 200);
    EXPECT_EQ(m.GetPixel(6, 7), 0);
    // Row 0 is the top row; storage is bottom-up.
    EXPECT_EQ(m.GetScanLine(0) - m.GetScanLine(9), 9 * m.Rowlen());
    m.SetPixel(5, 7, 0);
    // Clearing a pixel does not shrink the box by itself. SyncRect recomputes it from the stored
    // pixels, leaving only (12, 2).
    m.SyncRect();
    EXPECT_EQ(m.X1, 12);
    EXPECT_EQ(m.Y2, 2);
    m.SetPixel(12, 2, 0);
    m.SyncRect();
    EXPECT_TRUE(m.IsEmpty());
  }
}

TEST(Mask, FillEmptyAndFull) {
  TQVMask bw;
  bw.AllocateBits(13, 3, 1);
  // Fill(1) on a 1-bit mask sets every pixel, marks the mask full and stretches the box to the
  // last column, 12.
  bw.Fill(1);
  EXPECT_TRUE(bw.Full());
  EXPECT_EQ(bw.GetPixel(12, 2), 255);
  EXPECT_EQ(bw.X2, 12);
  bw.Empty();
  EXPECT_TRUE(bw.IsEmpty());
  EXPECT_FALSE(bw.Full());
  EXPECT_EQ(bw.GetPixel(12, 2), 0);
  // Filling with nothing is not full.
  bw.Fill(0);
  EXPECT_FALSE(bw.Full());

  TQVMask grey;
  grey.AllocateBits(4, 2, 8);
  // An 8-bit mask is full only when every value is 255, so a fill with 128 is not full.
  grey.Fill(128);
  EXPECT_FALSE(grey.Full());
  grey.Fill(255);
  EXPECT_TRUE(grey.Full());
}

TEST(Mask, SyncFullLooksAtEveryPixelButNotThePadding) {
  TQVMask bw;
  // The five used bits of the second byte sit beside three padding bits. SyncFull must judge only
  // the 13 pixels.
  bw.AllocateBits(13, 2, 1);  // one whole byte and five bits a row
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 13; ++x) bw.SetPixel(x, y, 1);
  bw.SyncFull();
  EXPECT_TRUE(bw.Full());
  bw.SetPixel(12, 1, 0);
  bw.SyncFull();
  EXPECT_FALSE(bw.Full());
  TQVMask grey;
  grey.AllocateBits(3, 1, 8);
  grey.Fill(255);
  // One value of 254 among 255s is enough to clear Full.
  grey.SetPixel(2, 0, 254);
  grey.SyncFull();
  EXPECT_FALSE(grey.Full());
}

TEST(Mask, CopiedIntoABitmapAsAnAlphaChannel) {
  TQVMask bw;
  bw.AllocateBits(10, 3, 1);
  bw.SetPixel(9, 2, 1);
  TQVBitmap alpha;
  // Copying yields a qv8g bitmap of the mask's width. Set 1-bit pixels become 255 and clear ones
  // become 0.
  alpha.CopyFromTQVMask(&bw);
  EXPECT_EQ(alpha.PixelFormat(), qv8g);
  EXPECT_EQ(alpha.Width(), 10);
  EXPECT_EQ(alpha.Pixels_qv8(9, 2), 255);
  EXPECT_EQ(alpha.Pixels_qv8(8, 2), 0);
  EXPECT_FALSE(alpha.Full());
  TQVMask grey;
  grey.AllocateBits(10, 3, 8);
  grey.SetPixel(0, 0, 77);
  // An 8-bit mask copies its values unchanged, and the copy replaces the earlier contents, so (9,
  // 2) is 0 again.
  alpha.CopyFromTQVMask(&grey);
  EXPECT_EQ(alpha.Pixels_qv8(0, 0), 77);
  EXPECT_EQ(alpha.Pixels_qv8(9, 2), 0);
  // With no mask, every pixel becomes 255 and the bitmap is marked full.
  alpha.CopyFromTQVMask(nullptr);
  EXPECT_EQ(alpha.Pixels_qv8(0, 0), 255);
  EXPECT_TRUE(alpha.Full());
  // Full is whether every copied value is 255, the last pixel of the last row included.
  TQVMask opaque;
  opaque.AllocateBits(10, 3, 8);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 10; ++x) opaque.SetPixel(x, y, 255);
  alpha.CopyFromTQVMask(&opaque);
  EXPECT_TRUE(alpha.Full());
  opaque.SetPixel(9, 2, 254);
  alpha.CopyFromTQVMask(&opaque);
  EXPECT_FALSE(alpha.Full());
}
