// The fast roads of the bulk operations against their plain forms: vector row conversions,
// copies and fills of images big enough to be written past the caches, and whole-image
// copies that keep the destination's storage.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "raster/bitmap.h"
#include "raster/convert.h"
#include "raster/stream_copy.h"
#include "tests/raster/raster_test_util.h"
#include "tests/support/simd_tiers.h"

using namespace rastertest;

namespace {

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Every width up to a few vector blocks (and the row ends inside and outside a block), the
// default weights, other weights within the exact division, and weights beyond it.
TEST(ConvertRowVector, EqualsPlainLoopsForEveryWidthAndWeights) {
  struct TPair {
    TQVPixelFormat from, to;
  } pairs[] = {{qv24RGB, qv32RGB}, {qv32RGB, qv24RGB}, {qv8g, qv24RGB}, {qv24RGB, qv8g}};
  struct TWeights {
    int32_t r, g, b;
  } weights[] = {{21, 71, 8}, {30, 59, 11}, {100, 0, 0}, {0, 0, 0}, {60, 60, 60}, {-5, 90, 15}};
  for (const TPair& pair : pairs) {
    const int32_t inBytes = QVPixelFormat2BitCount(pair.from) / 8, outBytes = QVPixelFormat2BitCount(pair.to) / 8;
    for (const TWeights& w : weights) {
      TQVConvertContext context;
      context.redCoef = w.r;
      context.greenCoef = w.g;
      context.blueCoef = w.b;
      qvtest::ForEachSimdTier([&](TQVSimdTier) {
        for (int32_t width = 1; width <= 70; ++width) {
          // The row sits at the very end of its buffer: reads past it would be caught by the
          // sanitizer build.
          const std::vector<uint8_t> in =
              Noise(static_cast<size_t>(width) * inBytes, static_cast<uint32_t>(width));
          std::vector<uint8_t> plain(static_cast<size_t>(width) * outBytes + 8, 0xA5), fast(plain);
          QVConvertRowPlain(pair.from, pair.to, in.data(), plain.data(), width, context);
          QVConvertRow(pair.from, pair.to, in.data(), fast.data(), width, context);
          ASSERT_EQ(plain, fast) << pair.from << "->" << pair.to << " width " << width
                                 << " weights " << w.r << "," << w.g << "," << w.b;
        }
      });
    }
  }
}

TEST(ConvertRowVector, GreyOfEveryChannelValue) {
  // Each channel swept alone and all together, so that every grey sum the default weights
  // make is met.
  const TQVConvertContext context;
  std::vector<uint8_t> in;
  for (int32_t v = 0; v < 256; ++v)
    for (int32_t c = 0; c < 4; ++c) {
      in.push_back(static_cast<uint8_t>(c == 0 || c == 3 ? v : 255 - v));
      in.push_back(static_cast<uint8_t>(c == 1 || c == 3 ? v : 0));
      in.push_back(static_cast<uint8_t>(c == 2 || c == 3 ? v : 255));
    }
  const int32_t width = static_cast<int32_t>(in.size() / 3);
  std::vector<uint8_t> plain(width), fast(width);
  QVConvertRowPlain(qv24RGB, qv8g, in.data(), plain.data(), width, context);
  QVConvertRow(qv24RGB, qv8g, in.data(), fast.data(), width, context);
  EXPECT_EQ(plain, fast);
}

TEST(StreamingCopy, CopiesEveryLengthAndAlignmentExactly) {
  const std::vector<uint8_t> src = Noise(600, 5);
  for (size_t offset = 0; offset < 20; ++offset)
    for (size_t n : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{63}, size_t{64},
                     size_t{65}, size_t{130}, size_t{511}}) {
      std::vector<uint8_t> dst(600, 0x11);
      QVStreamingCopy(dst.data() + offset, src.data() + 3, n);
      QVStreamingDone();
      for (size_t i = 0; i < dst.size(); ++i) {
        const bool inside = i >= offset && i < offset + n;
        ASSERT_EQ(dst[i], inside ? src[3 + i - offset] : 0x11) << "offset " << offset << " length " << n;
      }
    }
}

// Images over the size at which copies bypass the caches give the same bytes as small ones.
TEST(StreamingCopy, BigImagesFillCopyAndConvertLikeSmallOnes) {
  const int32_t w = 2500, h = 3400;  // 25.5 MB of qv24RGB
  ASSERT_GE(int64_t{w} * 3 * h, kQVStreamingBytes);
  TQVBitmap source(w, h, qv24RGB);
  PaintCoordinates(source);

  TQVBitmap copy(w, h, qv24RGB);
  source.CopyRectTo(&copy, 0, 0, 0, 0, w, h);
  EXPECT_TRUE(HasCoordinates(copy));

  TQVBitmap wide(w, h, qv32RGB);
  wide.CopyAndConvertFormat(&source);
  for (int32_t y : {0, 1, h / 2, h - 1}) {
    const auto* in = static_cast<const uint8_t*>(source.Scanline(y));
    const auto* out = static_cast<const uint8_t*>(wide.Scanline(y));
    for (int32_t x = 0; x < w; ++x)
      ASSERT_TRUE(out[4 * x] == in[3 * x] && out[4 * x + 1] == in[3 * x + 1] && out[4 * x + 2] == in[3 * x + 2] &&
                  out[4 * x + 3] == 255)
          << x << ", " << y;
  }

  copy.Fill(TRGBA{10, 20, 30, 255});
  for (int32_t y : {0, h / 3, h - 1}) {
    const auto* row = static_cast<const uint8_t*>(copy.Scanline(y));
    for (int32_t x = 0; x < w; ++x)
      ASSERT_TRUE(row[3 * x] == 10 && row[3 * x + 1] == 20 && row[3 * x + 2] == 30) << x << ", " << y;
  }
}

// Assign onto a bitmap of the same shape keeps its block but nothing of its old image;
// other shapes, alignments and storage places are rebuilt as before.
TEST(Bitmap, AssignOntoTheSameShapeShowsOnlyTheNewImage) {
  TQVBitmap source(37, 11, qv8p), dest(37, 11, qv8p);
  PaintCoordinates(source);
  source.SetPalette(3, CreateRGB(1, 2, 3));
  dest.Fill(200.0);
  for (int32_t i = 0; i < 256; ++i) dest.SetPalette(i, CreateRGB(9, 9, 9));
  dest.SetFull(true);
  dest.Assign(&source);
  EXPECT_TRUE(HasCoordinates(dest));
  EXPECT_EQ(dest.GetPalette(3), CreateRGB(1, 2, 3));
  EXPECT_EQ(dest.GetPalette(200), source.GetPalette(200));
  EXPECT_EQ(dest.Full(), source.Full());

  // A different row alignment cannot keep the rows.
  TQVBitmap aligned;
  aligned.SetBitAlignment(8);
  ASSERT_TRUE(aligned.Allocate(37, 11, qv24RGB));
  TQVBitmap target(37, 11, qv24RGB);
  PaintCoordinates(aligned);
  target.Assign(&aligned);
  EXPECT_EQ(target.RowLen(), aligned.RowLen());
  EXPECT_TRUE(HasCoordinates(target));

  // AssignImage keeps the destination's alpha channel while its block takes the new image.
  TQVBitmap withAlpha(37, 11, qv24RGB), plain(37, 11, qv24RGB);
  withAlpha.AlphaChannel()->Fill(77.0);
  PaintCoordinates(plain);
  withAlpha.AssignImage(&plain);
  EXPECT_TRUE(HasCoordinates(withAlpha));
  ASSERT_TRUE(withAlpha.HasAlphaChannel());
  EXPECT_EQ(withAlpha.Alpha(5, 5), 77);
}

}  // namespace
