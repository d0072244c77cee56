// Rotation of TQVBitmap: sizes of every path, exact right angles for every pixel format,
// the alpha channel, the virtual rotated bitmap, bad input and the processing component.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "geometry/quorvex_proc.h"
#include "geometry/rotate.h"
#include "geometry/rotate_reference.h"
#include "geometry/virtual_rotated_bitmap.h"
#include "raster/bitmap.h"
#include "raster/settings.h"
#include "raster/storage.h"
#include "tests/geometry/rotate_plane_helpers.h"

namespace {

using qvtest::PlaneDifference;

// Fills each scanline's pixel bytes from a generator seeded with `seed`, so a given size, format
// and seed always yield the same image. The tests pass different seeds, or the format itself as
// the seed, to keep their images apart.
std::unique_ptr<TQVBitmap> NoiseBitmap(int32_t w, int32_t h, TQVPixelFormat format, uint32_t seed) {
  auto bitmap = std::make_unique<TQVBitmap>(w, h, format);
  std::mt19937 rng(seed);
  // Bytes per row round partial bytes up. For example, 13 pixels at 1 bit need (13 + 7) / 8 = 2
  // bytes, and the 3 spare bits of the last byte get random values as well.
  const int64_t bytes = (int64_t{w} * bitmap->BitCount() + 7) / 8;
  for (int32_t y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(bitmap->Scanline(y));
    for (int64_t i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(rng());
  }
  // An 8-bit palette image gets a palette in which index i is (i, 255 - i, 7). Every entry is
  // distinct, so a wrong index shows up as a wrong colour.
  if (format == qv8p)
    for (int32_t i = 0; i < 256; ++i)
      bitmap->SetPalette(i, CreateRGB(static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7));
  return bitmap;
}

// The pixels of a bitmap as a plane (rows borrowed, the bitmap in memory).
struct TBitmapPlane {
  // Scanline pointers of the bitmap, one per row. The plane below points into this vector's
  // storage, so it is valid only while this object lives and the bitmap keeps its rows.
  std::vector<uint8_t*> rows;
  TQVPlane plane;
  explicit TBitmapPlane(TQVBitmap* b) {
    for (int32_t y = 0; y < b->Height(); ++y) rows.push_back(static_cast<uint8_t*>(b->Scanline(y)));
    // The plane is built only after every row has been pushed, because a push_back can reallocate
    // the vector and move rows.data().
    plane = TQVPlane{rows.data(), b->Width(), b->Height(), b->BitCount()};
  }
};

// An empty string means equal. A pixel-format mismatch is reported before any pixel is compared.
// The temporary TBitmapPlane objects live until the end of the full expression, so their planes
// stay valid for the call.
std::string Difference(TQVBitmap* a, TQVBitmap* b) {
  if (a->PixelFormat() != b->PixelFormat()) return "formats differ";
  return PlaneDifference(TBitmapPlane(a).plane, TBitmapPlane(b).plane);
}

// Compares a bitmap with a reference result held in a plane buffer. No format check is made here,
// only the planes are compared.
std::string Difference(TQVBitmap* a, const TQVPlaneBuffer& b) {
  return PlaneDifference(TBitmapPlane(a).plane, b.Plane());
}

// Expected (width, height) for each rotation path. nearest is from QVGRotateTo and the virtual
// view, quality from bilinear QVQRotateTo, shear from _RotateEx, and coarse from _rotate1bitEx on
// a 1-bit image.
struct TSizeRow {
  int32_t w, h;
  double angle;
  int32_t nearest[2], quality[2], shear[2], coarse[2];
};

// Worked out independently of the code, in 40-digit arithmetic, away from halves where
// the precision of the arithmetic would decide the rounding.
const TSizeRow kSizeTable[] = {
    {100, 50, 0, {100, 50}, {99, 49}, {100, 50}, {100, 50}},
    {100, 50, 0.001, {100, 50}, {99, 49}, {102, 51}, {99, 49}},
    {100, 50, 30, {112, 93}, {110, 92}, {112, 94}, {111, 93}},
    {100, 50, 45, {106, 106}, {105, 105}, {108, 105}, {106, 106}},
    {100, 50, 89.9995, {50, 100}, {49, 99}, {52, 101}, {49, 99}},
    {100, 50, 90, {50, 100}, {49, 99}, {50, 100}, {50, 100}},
    {100, 50, -90, {50, 100}, {49, 99}, {50, 100}, {50, 100}},
    {100, 50, 180, {100, 50}, {99, 49}, {100, 50}, {100, 50}},
    {100, 50, 270, {50, 100}, {49, 99}, {50, 100}, {50, 100}},
    {100, 50, 359.999, {100, 50}, {99, 49}, {102, 51}, {99, 49}},
    {100, 50, -720.5, {100, 51}, {99, 50}, {102, 52}, {100, 50}},
    {41, 27, 0.001, {41, 27}, {40, 26}, {43, 28}, {40, 26}},
    {41, 27, 33, {49, 45}, {48, 44}, {50, 45}, {49, 44}},
    {41, 27, 45, {48, 48}, {47, 47}, {50, 49}, {48, 48}},
    {41, 27, 52.5, {46, 49}, {45, 48}, {48, 50}, {46, 48}},
    {41, 27, 89.9995, {27, 41}, {26, 40}, {29, 42}, {26, 40}},
    {41, 27, 270, {27, 41}, {26, 40}, {27, 41}, {27, 41}},
    {41, 27, -17.25, {47, 38}, {46, 37}, {49, 40}, {47, 37}},
    {41, 27, -720.5, {41, 27}, {40, 26}, {43, 28}, {41, 27}},
};

// Worked example for 100 x 50 at 30 degrees: 100 cos 30 + 50 sin 30 = 111.6, giving 112, and 100
// sin 30 + 50 cos 30 = 93.3, giving 93. At -720.5, that is -0.5 degrees, the values are 100.43 and
// 50.87, giving 100 x 51.
TEST(RotateBitmap, SizeTableOfEveryPath) {
  for (const TSizeRow& row : kSizeTable) {
    const std::string where = std::to_string(row.w) + "x" + std::to_string(row.h) + " at " +
                              std::to_string(row.angle);
    // The colour paths take a 24-bit image. The coarse path at 492 gets its own 1-bit image,
    // because it works on 1-bit pixels.
    auto image = NoiseBitmap(row.w, row.h, qv24RGB, 1);
    TQVBitmap nearest, quality;
    ASSERT_TRUE(QVGRotateTo(image.get(), &nearest, row.angle, clBlack)) << where;
    EXPECT_EQ(nearest.Width(), row.nearest[0]) << where;
    EXPECT_EQ(nearest.Height(), row.nearest[1]) << where;
    // The last argument false leaves the source owned by the caller; the ownership test further
    // down frees its source with the view.
    TQVVirtualRotatedBitmap view(image.get(), row.angle, clBlack, false);
    EXPECT_EQ(view.Width(), row.nearest[0]) << where;
    EXPECT_EQ(view.Height(), row.nearest[1]) << where;
    ASSERT_TRUE(QVQRotateTo(image.get(), &quality, row.angle, clBlack, qvrBilinear)) << where;
    EXPECT_EQ(quality.Width(), row.quality[0]) << where;
    EXPECT_EQ(quality.Height(), row.quality[1]) << where;
    // Copy of the source that _RotateEx turns in place, so that image stays unchanged for the
    // 1-bit steps that follow.
    TQVBitmap sheared(image.get());
    _RotateEx(&sheared, row.angle, true, TRGB{0, 0, 0});
    EXPECT_EQ(sheared.Width(), row.shear[0]) << where;
    EXPECT_EQ(sheared.Height(), row.shear[1]) << where;
    auto bits = NoiseBitmap(row.w, row.h, qv1g, 2);
    _rotate1bitEx(bits.get(), row.angle, false);
    EXPECT_EQ(bits->Width(), row.coarse[0]) << where;
    EXPECT_EQ(bits->Height(), row.coarse[1]) << where;
  }
}

// Turning 90 degrees swaps width and height. The pixel at (99, 0), the top right corner of 100 x
// 50, must land at (0, 0) of the 50 x 100 result.
TEST(RotateBitmap, QuarterTurnMovesTheTopRightPixelToTheTopLeft) {
  TQVBitmap image(100, 50, qv24RGB);
  image.Fill(clBlack);
  image.SetPixels_qv24RGB(99, 0, CreateRGB(200, 100, 50));
  ASSERT_TRUE(image.RotateEx(90, qvrNone, clBlack));
  EXPECT_EQ(image.Width(), 50);
  EXPECT_EQ(image.Height(), 100);
  EXPECT_EQ(image.Pixels_qv24RGB(0, 0), CreateRGB(200, 100, 50));
}

// Every listed pixel format is turned four times by 90 degrees. Each step is checked against the
// reference applied to the untouched original at the cumulative angle, so an error cannot be
// hidden by a later turn.
TEST(RotateBitmap, QuarterTurnsAreExactForEveryPixelFormat) {
  for (TQVPixelFormat format : {qv1g, qv8p, qv8g, qv16g, qv24RGB, qv32f, qvCMYK, qv48RGB,
                                qvCIELab, qv32RGB}) {
    auto original = NoiseBitmap(13, 7, format, format);
    TBitmapPlane source(original.get());
    // Rotation works on this copy. The original, and the plane borrowed from its rows, stay valid
    // for the reference calls.
    TQVBitmap turned(original.get());
    for (int32_t turn = 1; turn <= 4; ++turn) {
      ASSERT_TRUE(QVGRotate(&turned, 90, clWhite)) << QVPixelFormatName(format);
      ASSERT_EQ(turned.PixelFormat(), format);
      // Each turn agrees with the forward pixel moves of the reference.
      TQVPlaneBuffer expected;
      // The reference gets a null background, while the turn itself is given white.
      ASSERT_TRUE(QVRefNearestRotate(source.plane, 90.0 * turn, nullptr, expected));
      EXPECT_EQ(Difference(&turned, expected), "") << QVPixelFormatName(format) << " turn " << turn;
    }
    // Four turns are the identity, palette included.
    EXPECT_EQ(Difference(&turned, original.get()), "") << QVPixelFormatName(format);
    // Difference compares only the index plane, so one palette entry is checked separately to show
    // the palette went through the turns.
    if (format == qv8p) {
      EXPECT_EQ(turned.Palette(10), original->Palette(10));
    }
    // A half turn and its opposite, and the clockwise turn, are exact as well.
    TQVBitmap half(original.get());
    ASSERT_TRUE(QVGRotate(&half, 180, clWhite));
    ASSERT_TRUE(QVGRotate(&half, -180, clWhite));
    EXPECT_EQ(Difference(&half, original.get()), "") << QVPixelFormatName(format);
    TQVBitmap back(original.get());
    ASSERT_TRUE(QVGRotate(&back, 270, clWhite));
    ASSERT_TRUE(QVGRotate(&back, -270, clWhite));
    EXPECT_EQ(Difference(&back, original.get()), "") << QVPixelFormatName(format);
  }
}

// At exactly 90 degrees every antialias mode must give the same pixels as plain nearest rotation.
// A full turn must give back the original.
TEST(RotateBitmap, EveryModeKeepsRightAnglesExact) {
  auto original = NoiseBitmap(31, 17, qv24RGB, 4);
  TQVBitmap byNearest(original.get());
  ASSERT_TRUE(QVGRotate(&byNearest, 90, clBlack));
  for (TQVAntialiasMode mode : {qvrNone, qvrFast, qvrBilinear, qvrBicubic}) {
    TQVBitmap image(original.get());
    ASSERT_TRUE(image.RotateEx(90 + 0.0, mode, clBlack)) << mode;
    EXPECT_EQ(Difference(&image, &byNearest), "") << "mode " << mode;
    // A full turn leaves the image as it was.
    TQVBitmap full(original.get());
    // The return value of the full turn is not checked; only the pixels are.
    full.RotateEx(360, mode, clBlack);
    EXPECT_EQ(Difference(&full, original.get()), "") << "mode " << mode;
  }
}

// At angles that are not right angles, each production path must match its own reference byte for
// byte. The black array is the reference's form of clBlack.
TEST(RotateBitmap, PathsEqualTheirReferences) {
  const uint8_t black[3] = {0, 0, 0};
  auto image = NoiseBitmap(61, 43, qv24RGB, 5);
  TBitmapPlane source(image.get());
  for (double angle : {30.0, -47.5, 133.0}) {
    TQVBitmap nearest, bilinear, bicubic;
    TQVPlaneBuffer expected;
    ASSERT_TRUE(QVGRotateTo(image.get(), &nearest, angle, clBlack));
    ASSERT_TRUE(QVRefNearestRotate(source.plane, angle, black, expected));
    EXPECT_EQ(Difference(&nearest, expected), "") << angle;
    ASSERT_TRUE(QVQRotateTo(image.get(), &bilinear, angle, clBlack, qvrBilinear));
    ASSERT_TRUE(QVRefQualityRotate(source.plane, angle, black, qvrBilinear, expected));
    EXPECT_EQ(Difference(&bilinear, expected), "") << angle;
    ASSERT_TRUE(QVQRotateTo(image.get(), &bicubic, angle, clBlack, qvrBicubic));
    ASSERT_TRUE(QVRefQualityRotate(source.plane, angle, black, qvrBicubic, expected));
    EXPECT_EQ(Difference(&bicubic, expected), "") << angle;
    TQVBitmap sheared(image.get());
    ASSERT_TRUE(_RotateEx(&sheared, angle, true, TRGB{0, 0, 0}));
    ASSERT_TRUE(QVRefShearRotate(source.plane, angle, true, black, expected));
    EXPECT_EQ(Difference(&sheared, expected), "") << angle;
  }
  auto bits = NoiseBitmap(45, 29, qv1g, 6);
  TBitmapPlane bitPlane(bits.get());
  TQVPlaneBuffer expected;
  // The reference must be taken before the in-place rotation below, because bitPlane borrows the
  // rows of bits, which RotateEx replaces. The 1 passed is the background bit that matches the
  // clWhite given to RotateEx.
  ASSERT_TRUE(QVRefCoarseRotate(bitPlane.plane, 30, 1, expected));
  // A white background sets the uncovered bits.
  ASSERT_TRUE(bits->RotateEx(30, qvrFast, clWhite));
  EXPECT_EQ(bits->PixelFormat(), qv1g);
  EXPECT_EQ(Difference(bits.get(), expected), "");
}

// An opaque white image is turned by 30 degrees, and its four canvas corners fall outside the
// turned rectangle. They must get the red background and alpha 0. The centre must keep white and
// alpha 255.
TEST(RotateBitmap, UncoveredCornersTakeTheBackgroundAndAlphaZero) {
  for (TQVAntialiasMode mode : {qvrNone, qvrFast, qvrBilinear, qvrBicubic}) {
    TQVBitmap image(40, 30, qv24RGB);
    image.Fill(clWhite);
    image.AlphaChannel()->Fill(255);
    ASSERT_TRUE(image.RotateEx(30, mode, clRed)) << mode;
    ASSERT_TRUE(image.HasAlphaChannel());
    TQVBitmap* alpha = image.AlphaChannelOpt();
    ASSERT_EQ(alpha->Width(), image.Width());
    ASSERT_EQ(alpha->Height(), image.Height());
    const int32_t w = image.Width(), h = image.Height();
    for (TPoint corner : {Point(0, 0), Point(w - 1, 0), Point(0, h - 1), Point(w - 1, h - 1)}) {
      EXPECT_EQ(image.Pixels_qv24RGB(corner.X, corner.Y), CreateRGB(255, 0, 0)) << "mode " << mode;
      EXPECT_EQ(alpha->Pixels_qv8(corner.X, corner.Y), 0) << "mode " << mode;
    }
    EXPECT_EQ(image.Pixels_qv24RGB(w / 2, h / 2), CreateRGB(255, 255, 255)) << "mode " << mode;
    EXPECT_EQ(alpha->Pixels_qv8(w / 2, h / 2), 255) << "mode " << mode;
    // Some alpha is now 0, so the channel must no longer report itself as full.
    EXPECT_FALSE(alpha->Full()) << "mode " << mode;
  }
}

// A smooth image is turned 30 degrees and back with bicubic. The middle half of the result must
// stay close to the original.
TEST(RotateBitmap, BicubicThereAndBackKeepsTheCentreOfASmoothImage) {
  const int32_t w = 160, h = 120;
  TQVBitmap image(w, h, qv24RGB);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      image.SetPixels_qv24RGB(x, y, CreateRGB(static_cast<uint8_t>(128 + 100 * std::sin(x / 9.0)),
                                              static_cast<uint8_t>(128 + 100 * std::cos(y / 7.0)),
                                              static_cast<uint8_t>((x + y) / 2)));
  TQVBitmap turned(&image);
  ASSERT_TRUE(turned.RotateEx(30, qvrBicubic, clBlack));
  ASSERT_TRUE(turned.RotateEx(-30, qvrBicubic, clBlack));
  // The centres coincide; compare the middle half of the image.
  const int32_t ox = (turned.Width() - w) / 2, oy = (turned.Height() - h) / 2;
  // Squared channel differences over pixels from w/4 to 3w/4 and h/4 to 3h/4, which is 80 x 60
  // pixels here, offset into the grown canvas by ox and oy.
  double squared = 0;
  int64_t count = 0;
  for (int32_t y = h / 4; y < 3 * h / 4; ++y)
    for (int32_t x = w / 4; x < 3 * w / 4; ++x) {
      const TRGB a = image.Pixels_qv24RGB(x, y), b = turned.Pixels_qv24RGB(x + ox, y + oy);
      for (int32_t d : {a.r - b.r, a.g - b.g, a.b - b.b}) squared += d * d;
      count += 3;
    }
  // PSNR = 10 log10(255^2 / mean squared error). Above 35 dB means a mean squared error below
  // 65025 / 10^3.5, about 20.6 per channel sample.
  const double psnr = 10 * std::log10(255.0 * 255.0 / (squared / count));
  EXPECT_GT(psnr, 35) << "canvas " << turned.Width() << "x" << turned.Height();
}

// The virtual view must reproduce nearest rotation exactly, for near-zero, right, odd and
// beyond-a-turn angles. It is checked both by whole scanlines and by segments.
TEST(RotateBitmap, VirtualRotatedBitmapShowsWhatNearestRotationProduces) {
  auto image = NoiseBitmap(57, 39, qv24RGB, 8);
  for (double angle : {0.0, 1e-3, 30.0, 45.0, 90.0, -90.0, 180.0, 211.7, -359.25}) {
    TQVBitmap rotated;
    ASSERT_TRUE(QVGRotateTo(image.get(), &rotated, angle, clBlue));
    TQVVirtualRotatedBitmap view(image.get(), angle, clBlue, false);
    ASSERT_TRUE(view.IsVirtual());
    ASSERT_EQ(view.PixelFormat(), qv24RGB);
    ASSERT_EQ(view.Width(), rotated.Width()) << angle;
    ASSERT_EQ(view.Height(), rotated.Height()) << angle;
    for (int32_t y = 0; y < view.Height(); ++y) {
      const auto* want = static_cast<const uint8_t*>(rotated.Scanline(y));
      const auto* row = static_cast<const uint8_t*>(view.Scanline(y));
      ASSERT_EQ(std::memcmp(row, want, 3 * view.Width()), 0) << angle << " row " << y;
      // Segments render just the pixels asked for, at the start of the row buffer.
      const int32_t col = y % view.Width(), width = std::min(view.Width() - col, 11);
      // The segment starts at column y mod width and covers at most 11 pixels, clipped to the
      // row's end. The rows therefore test different starting columns, and the segment must land
      // at the start of the returned buffer.
      const auto* segment = static_cast<const uint8_t*>(view.GetSegment(y, col, width));
      ASSERT_EQ(std::memcmp(segment, want + 3 * col, 3 * width), 0) << angle << " row " << y;
    }
  }
}

// Alpha, full-marked alpha, palette and single-pixel sources through the virtual rotated view.
TEST(RotateBitmap, VirtualRotatedBitmapOfAlphaAndOtherFormats) {
  // An alpha channel is shown as alpha with the background's low byte outside.
  TQVBitmap image(20, 10, qv24RGB);
  image.Fill(clBlack);
  TQVBitmap* alpha = image.AlphaChannel();
  alpha->Fill(200);
  // A background of 0 makes the uncovered corners of the alpha view 0, while the covered centre
  // keeps the channel's 200.
  TQVVirtualRotatedBitmap alphaView(alpha, 30, 0, false);
  EXPECT_EQ(alphaView.PixelFormat(), qv8g);
  EXPECT_TRUE(alphaView.IsAlpha());
  EXPECT_EQ(static_cast<const uint8_t*>(alphaView.Scanline(0))[0], 0);
  const int32_t cy = alphaView.Height() / 2;
  EXPECT_EQ(static_cast<const uint8_t*>(alphaView.Scanline(cy))[alphaView.Width() / 2], 200);
  // An alpha channel marked full is shown from the turned image's coverage without being
  // read: the same bytes as an all-255 channel that is not marked.
  TQVBitmap opaque(37, 23, qv8g), unmarked(37, 23, qv8g);
  // Both channels hold only 255 bytes. Only the full flag differs, so any difference in output
  // comes from rendering full-marked alpha by coverage.
  opaque.Fill(255);
  unmarked.Fill(255);
  opaque.SetIsAlpha(true);
  unmarked.SetIsAlpha(true);
  opaque.SetFull(true);
  unmarked.SetFull(false);
  for (double angle : {30.0, -72.5, 90.0, 200.0}) {
    TQVVirtualRotatedBitmap byCoverage(&opaque, angle, 0, false), byBytes(&unmarked, angle, 0, false);
    ASSERT_EQ(byCoverage.Width(), byBytes.Width());
    ASSERT_EQ(byCoverage.Height(), byBytes.Height());
    const int32_t w = byCoverage.Width(), h = byCoverage.Height();
    std::vector<int32_t> xs(static_cast<size_t>(w)), ys(static_cast<size_t>(h));
    for (int32_t x = 0; x < w; ++x) xs[x] = x;
    for (int32_t y = 0; y < h; ++y) ys[y] = y;
    // a starts at 0 and b at 7, so a pixel that either render leaves unwritten makes the two
    // buffers differ.
    std::vector<uint8_t> a(static_cast<size_t>(w) * h), b(a.size(), 7);
    std::vector<uint8_t*> rowsA, rowsB;
    for (int32_t y = 0; y < h; ++y) {
      rowsA.push_back(a.data() + static_cast<size_t>(y) * w);
      rowsB.push_back(b.data() + static_cast<size_t>(y) * w);
    }
    // Bands of rows as the renderer asks them.
    for (int32_t y = 0; y < h; y += 32) {
      // Rows are rendered in bands of at most 32, each band getting its own slice of the row
      // indices and the destination row pointers.
      const int32_t n = std::min(32, h - y);
      ASSERT_TRUE(byCoverage.RenderVirtualPixels(xs.data(), w, ys.data() + y, n, rowsA.data() + y));
      ASSERT_TRUE(byBytes.RenderVirtualPixels(xs.data(), w, ys.data() + y, n, rowsB.data() + y));
    }
    EXPECT_EQ(a, b) << angle;
  }
  // A palette image is shown in colour through its palette.
  auto indexed = NoiseBitmap(9, 5, qv8p, 3);
  // The view of a palette image is 24-bit colour. Its centre pixel must equal the colour that
  // nearest rotation of the same image gives at that spot.
  TQVVirtualRotatedBitmap colourView(indexed.get(), 45, clWhite, false);
  EXPECT_EQ(colourView.PixelFormat(), qv24RGB);
  const auto* row = static_cast<const uint8_t*>(colourView.Scanline(colourView.Height() / 2));
  const int32_t x = colourView.Width() / 2;
  const TRGB shown{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
  TQVBitmap byNearest;
  ASSERT_TRUE(QVGRotateTo(indexed.get(), &byNearest, 45, clWhite));
  EXPECT_EQ(shown, byNearest.Pixels(x, colourView.Height() / 2));
  // A 1 x 1 source at 45 degrees is 1 x 1 and shows its pixel.
  TQVBitmap dot(1, 1, qv24RGB);
  // 1 x 1 at 45 degrees is cos 45 + sin 45 = 1.41 wide, which rounds to 1, so the single covered
  // pixel must show the red fill.
  dot.Fill(clRed);
  TQVVirtualRotatedBitmap dotView(&dot, 45, clBlack, false);
  ASSERT_EQ(dotView.Width(), 1);
  ASSERT_EQ(dotView.Height(), 1);
  EXPECT_EQ(static_cast<const uint8_t*>(dotView.Scanline(0))[2], 255);
  // An owned source is freed with the view (the leak checker sees the rest).
  auto* owned = new TQVBitmap(4, 4, qv24RGB);
  { TQVVirtualRotatedBitmap ownerView(owned, 10, clBlack, true); }
}

// NaN and both infinities must be refused. RotateEx returns false in every mode and leaves the
// pixels unchanged, QVGRotateTo returns false, and the view comes out empty.
TEST(RotateBitmap, BadAnglesLeaveTheBitmapUnchanged) {
  auto original = NoiseBitmap(12, 9, qv24RGB, 9);
  for (double angle : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    for (TQVAntialiasMode mode : {qvrNone, qvrFast, qvrBilinear, qvrBicubic}) {
      TQVBitmap image(original.get());
      EXPECT_FALSE(image.RotateEx(angle, mode, clBlack));
      EXPECT_EQ(Difference(&image, original.get()), "");
    }
    TQVBitmap dest;
    EXPECT_FALSE(QVGRotateTo(original.get(), &dest, angle, clBlack));
    TQVVirtualRotatedBitmap view(original.get(), angle, clBlack, false);
    EXPECT_TRUE(view.IsEmpty());
  }
}

// An empty bitmap must refuse rotation and stay empty. Single pixels in three formats, rotated at
// right, near-right and odd angles, must never come out empty and must keep their alpha channel
// the same size as the image.
TEST(RotateBitmap, EmptyAndSinglePixelBitmapsRotateWithoutFault) {
  for (TQVAntialiasMode mode : {qvrNone, qvrFast, qvrBilinear, qvrBicubic}) {
    for (double angle : {30.0, 45.0, 90.0, 89.999, -0.001}) {
      TQVBitmap empty;
      EXPECT_FALSE(empty.RotateEx(angle, mode, clBlack));
      EXPECT_TRUE(empty.IsEmpty());
      for (TQVPixelFormat format : {qv24RGB, qv1g, qv8g}) {
        TQVBitmap dot(1, 1, format);
        dot.Fill(format == qv24RGB ? clWhite : 255);
        dot.AlphaChannel()->Fill(255);
        // Only the size and the alpha channel are checked afterwards, so the return value is not.
        dot.RotateEx(angle, mode, clBlack);
        // Never empty; the alpha channel keeps the image's size.
        ASSERT_FALSE(dot.IsEmpty()) << mode << " " << angle;
        ASSERT_TRUE(dot.HasAlphaChannel());
        EXPECT_EQ(dot.AlphaChannelOpt()->Width(), dot.Width());
        EXPECT_EQ(dot.AlphaChannelOpt()->Height(), dot.Height());
      }
    }
  }
}

// The global storage settings are saved here and put back at the end, because the test changes
// state shared by every bitmap.
TEST(RotateBitmap, CanvasThatCannotBeAllocatedKeepsTheOriginal) {
  TQVGlobalSettings& settings = QVGlobalSettings();
  const bool onDisk = settings.AutoLocateOnDisk, fragments = settings.AutoFragmentBitmap;
  auto original = NoiseBitmap(300, 1, qv24RGB, 10);
  original->AlphaChannel()->Fill(255);
  // Allow the 900-byte image, refuse anything a rotated canvas (at least 212 x 212) needs.
  settings.AutoLocateOnDisk = false;
  settings.AutoFragmentBitmap = false;
  // A 300 x 1 image at 45 degrees needs a canvas of at least 212 x 212. That is 134832 bytes at 24
  // bits, and even its 8-bit alpha needs 44944, both over the 20000-byte limit, while the 900-byte
  // original fits.
  QVSetOneBlockLimit(20000);
  for (TQVAntialiasMode mode : {qvrNone, qvrFast, qvrBilinear, qvrBicubic}) {
    TQVBitmap image(original.get());
    EXPECT_FALSE(image.RotateEx(45, mode, clBlack)) << mode;
    EXPECT_EQ(Difference(&image, original.get()), "") << mode;
    ASSERT_TRUE(image.HasAlphaChannel());
    EXPECT_EQ(image.AlphaChannelOpt()->Width(), 300);
  }
  // The limit is put back to -1 before the saved settings are restored.
  QVSetOneBlockLimit(-1);
  settings.AutoLocateOnDisk = onDisk;
  settings.AutoFragmentBitmap = fragments;
}

// Bitmaps stored in a file must rotate to the same pixels as bitmaps in memory, in every mode,
// both in place and as destinations.
TEST(RotateBitmap, FileBackedBitmapsRotateLikeMemoryOnes) {
  auto memory = NoiseBitmap(70, 40, qv24RGB, 11);
  for (TQVAntialiasMode mode : {qvrNone, qvrFast, qvrBilinear, qvrBicubic}) {
    TQVBitmap inMemory(memory.get());
    ASSERT_TRUE(inMemory.RotateEx(33, mode, clGray));
    TQVBitmap onDisk;
    // A minimum file size of 100 bytes puts the 70 x 40 copy in a file, as the next assertion
    // requires.
    onDisk.SetMinFileSize(100);
    onDisk.Assign(memory.get());
    ASSERT_EQ(onDisk.Location(), qvFile);
    ASSERT_TRUE(onDisk.RotateEx(33, mode, clGray)) << mode;
    EXPECT_EQ(onDisk.Location(), qvFile);
    // Compared in memory, where every row has an address of its own.
    TQVBitmap back(&onDisk);
    ASSERT_EQ(back.Location(), qvMemory);
    EXPECT_EQ(Difference(&back, &inMemory), "") << "mode " << mode;
  }
  // Destinations in a file are written row after row.
  for (TQVAntialiasMode mode : {qvrNone, qvrBilinear, qvrBicubic}) {
    TQVBitmap inMemory, onDisk;
    onDisk.SetMinFileSize(100);
    // Nearest rotation writes through QVGRotateTo, and the other modes through QVQRotateTo.
    if (mode == qvrNone) {
      ASSERT_TRUE(QVGRotateTo(memory.get(), &inMemory, 200, clGray));
      ASSERT_TRUE(QVGRotateTo(memory.get(), &onDisk, 200, clGray));
    } else {
      ASSERT_TRUE(QVQRotateTo(memory.get(), &inMemory, 200, clGray, mode));
      ASSERT_TRUE(QVQRotateTo(memory.get(), &onDisk, 200, clGray, mode));
    }
    ASSERT_EQ(onDisk.Location(), qvFile);
    TQVBitmap back(&onDisk);
    EXPECT_EQ(Difference(&back, &inMemory), "") << "mode " << mode;
  }
}

TEST(RotatePoints, TurnAroundTheCentreCounterClockwiseOnScreen) {
  TPoint points[] = {{110, 50}, {100, 50}, {100, 40}};
  // The count argument 2 changes all three points, so it is the last index. (110, 50) turned 90
  // degrees about (100, 50) goes to (100, 40): y falls, which is counterclockwise on a screen
  // whose y grows downward.
  QVRotatePoints(points, 2, 100, 50, 90);
  EXPECT_EQ(points[0], Point(100, 40));
  EXPECT_EQ(points[1], Point(100, 50));
  EXPECT_EQ(points[2], Point(90, 50));
  // Truncation toward zero: 10 at 30 degrees gives (8.66, -5).
  TPoint p[] = {{10, 0}};
  // The last index 0 turns only the one point, about the origin.
  QVRotatePoints(p, 0, 0, 0, 30);
  EXPECT_EQ(p[0], Point(8, -5));
}

// The component must rotate the attached bitmap in place, record one undo step per real change,
// raise one update, and report progress that rises strictly to 100.
TEST(RotateProc, RotatesTheAttachedBitmapWithAnUndoStepAndProgress) {
  TQVBitmap image(64, 48, qv24RGB);
  image.Fill(clWhite);
  TQuorvexProc proc;
  proc.SetAttachedBitmap(&image);
  proc.Background = clBlue;
  std::vector<int32_t> percents;
  proc.OnProgress = [&](TObject* sender, int32_t percent) {
    EXPECT_EQ(sender, &proc);
    percents.push_back(percent);
  };
  int32_t updates = 0;
  proc.OnAttachedUpdate = [&] { ++updates; };

  // A zero angle must leave both the undo store and the update count untouched.
  proc.Rotate(0, qvrFast);
  EXPECT_EQ(proc.UndoStore().Count(), 0);
  EXPECT_EQ(updates, 0);

  proc.Rotate(30, qvrNone);
  EXPECT_EQ(proc.UndoStore().Count(), 1);
  EXPECT_EQ(proc.UndoStore().LastName(), "Rotate 30.000000");
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(image.Width(), 79);  // Round(64 cos 30 + 48 sin 30) = Round(79.43)
  EXPECT_EQ(image.Height(), 74);  // Round(64 sin 30 + 48 cos 30) = Round(73.57)
  // The component's background fills the corners when -1 is given.
  EXPECT_EQ(image.Pixels_qv24RGB(0, 0), CreateRGB(0, 0, 255));
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  // Each reported percent must be strictly above the one before it.
  for (size_t i = 1; i < percents.size(); ++i) EXPECT_GT(percents[i], percents[i - 1]);
}

}  // namespace
