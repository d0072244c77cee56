// Scaled rendering into a qv24RGB destination: clipping, tables, alpha and opacity, formats,
// adjustments, row reuse, the filtered road and the wrappers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>
#include <cstring>
#include <random>
#include <vector>

#include "geometry/resample.h"
#include "geometry/rotate.h"
#include "geometry/virtual_rotated_bitmap.h"
#include "raster/bitmap.h"
#include "raster/settings.h"
#include "render/render_rows.h"
#include "tests/support/simd_tiers.h"

namespace {

void Randomize(TQVBitmap& b, uint32_t seed) {
  std::mt19937 rng(seed);
  const size_t bytes = static_cast<size_t>((int64_t{b.BitCount()} * b.Width() + 7) / 8);
  for (int32_t y = 0; y < b.Height(); ++y) {
    uint8_t* row = static_cast<uint8_t*>(b.Scanline(y));
    for (size_t i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(rng());
  }
}

std::vector<TRGB> Snapshot(TQVBitmap& b) {
  std::vector<TRGB> v;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) v.push_back(b.Pixels_qv24RGB(x, y));
  return v;
}

// The drawing as stated, pixel by pixel: geometry after clipping, source pixel by
// Trunc(offset * ratio + start), a = Trunc(opacity * min(transparency, alpha)),
// d += floor(a (s - d) / 256), with a = 255 (opaque) a copy. Written without the renderer's
// tables or shortcuts.
struct Geometry {
  int32_t xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc;
};

void ReferenceDraw(TQVBitmap& src, TQVBitmap& dst, Geometry g, bool enableAlpha, int32_t transparency,
                   double opacity) {
  const double zx = double(g.dxSrc) / g.dxDst, zy = double(g.dySrc) / g.dyDst;
  if (g.xDst < 0) {
    const long m = std::lrint(-g.xDst * zx);
    g.xSrc += m; g.dxSrc -= m; g.dxDst += g.xDst; g.xDst = 0;
  }
  if (g.yDst < 0) {
    const long m = std::lrint(-g.yDst * zy);
    g.ySrc += m; g.dySrc -= m; g.dyDst += g.yDst; g.yDst = 0;
  }
  const bool blend = transparency < 255 || opacity < 1 ||
                     (enableAlpha && src.HasAlphaChannel() && !src.AlphaChannel()->Full());
  for (int32_t y = g.yDst; y < std::min(g.yDst + g.dyDst, dst.Height()); ++y) {
    for (int32_t x = g.xDst; x < std::min(g.xDst + g.dxDst, dst.Width()); ++x) {
      const int32_t sx = std::clamp(int32_t(std::trunc((long double)(x - g.xDst) * zx + g.xSrc)), 0, src.Width() - 1);
      const int32_t sy = std::clamp(int32_t(std::trunc((long double)(y - g.yDst) * zy + g.ySrc)), 0, src.Height() - 1);
      const TRGB s = src.Pixels(sx, sy);
      TRGB d = dst.Pixels_qv24RGB(x, y);
      if (!blend) {
        d = s;
      } else {
        const int alpha = (enableAlpha && src.HasAlphaChannel() && !src.AlphaChannel()->Full()) ? src.Alpha(sx, sy) : transparency;
        const int a = int(std::trunc(opacity * std::min(transparency, alpha)));
        auto mix = [&](uint8_t dc, uint8_t sc) {
          return a == 255 ? sc : uint8_t(dc + std::floor(a * (sc - dc) / 256.0));
        };
        d = TRGB{mix(d.b, s.b), mix(d.g, s.g), mix(d.r, s.r)};
      }
      dst.SetPixels_qv24RGB(x, y, d);
    }
  }
}

TEST(Render, MatchesThePixelByPixelDefinition) {
  const Geometry geometries[] = {
      {0, 0, 37, 23, 0, 0, 37, 23},        // one to one
      {5, 3, 20, 15, 7, 2, 20, 15},        // one to one, offset
      {-50, -7, 200, 60, 0, 0, 100, 30},   // zoom 2, starting outside
      {3, 1, 11, 9, 0, 0, 37, 23},         // shrink
      {-3, 4, 90, 17, 10, 5, 17, 9},       // enlarge off-axis
      {30, 20, 50, 50, 0, 0, 37, 23},      // past the right and bottom edges
  };
  struct Mode {
    bool alpha;
    int32_t transparency;
    double opacity;
  };
  const Mode modes[] = {{false, 255, 1}, {true, 255, 1}, {false, 100, 1}, {true, 200, 0.7}, {false, 255, 0.5}};
  for (TQVPixelFormat format : {qv24RGB, qv32RGB, qv8g, qv16g, qv1g, qv48RGB, qv8p}) {
    TQVBitmap src(37, 23, format);
    Randomize(src, 1 + format);
    if (format == qv8p)
      for (int i = 0; i < 256; ++i) src.SetPalette(i, CreateRGB(uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)));
    Randomize(*src.AlphaChannel(), 99);
    src.AlphaChannel()->SetFull(false);
    for (const Geometry& g : geometries) {
      for (const Mode& m : modes) {
        TQVBitmap expect(40, 30, qv24RGB);
        Randomize(expect, 5);
        ReferenceDraw(src, expect, g, m.alpha, m.transparency, m.opacity);
        // The blending loops have an AVX2 road.
        qvtest::ForEachSimdTier([&](TQVSimdTier) {
          TQVBitmap dst(40, 30, qv24RGB);
          Randomize(dst, 5);
          src.RenderToTQVBitmapEx(&dst, g.xDst, g.yDst, g.dxDst, g.dyDst, g.xSrc, g.ySrc, g.dxSrc,
                                  g.dySrc, m.alpha, m.transparency, rfNone, qvlNormal, m.opacity);
          ASSERT_EQ(Snapshot(dst), Snapshot(expect))
              << "format " << int(format) << " geometry " << g.xDst << "," << g.yDst << " "
              << g.dxDst << "x" << g.dyDst << " alpha " << m.alpha << " T " << m.transparency
              << " O " << m.opacity;
        });
      }
    }
  }
}

TEST(Render, ZoomTwoFromOutsideStartsAtSourceColumn25) {
  TQVBitmap src(100, 100, qv8g);
  for (int32_t x = 0; x < 100; ++x)
    for (int32_t y = 0; y < 100; ++y) src.SetPixels_qv8(x, y, uint8_t(x));
  TQVBitmap dst(60, 10, qv24RGB);
  dst.Fill(0.0);
  src.RenderToTQVBitmapEx(&dst, -50, 0, 200, 200, 0, 0, 100, 100, false, 255, rfNone, qvlNormal, 1);
  EXPECT_EQ(dst.Pixels(0, 0).r, 25);  // Round(50 * 0.5)
  EXPECT_EQ(dst.Pixels(2, 0).r, 26);
}

TEST(Render, OpaqueAlphaDrawsLikeNoAlpha) {
  TQVBitmap src(16, 16, qv24RGB), plain(16, 16, qv24RGB), fullFlag(16, 16, qv24RGB), opaque(16, 16, qv24RGB);
  Randomize(src, 3);
  for (TQVBitmap* d : {&plain, &fullFlag, &opaque}) Randomize(*d, 4);
  // Opacity 0.5, no alpha: each channel moves floor(127 (s - d) / 256) toward the source.
  src.RenderToTQVBitmapEx(&plain, 0, 0, 16, 16, 0, 0, 16, 16, true, 255, rfNone, qvlNormal, 0.5);
  src.AlphaChannel()->Fill(255.0);  // Full is set: drawn as if there were none
  src.RenderToTQVBitmapEx(&fullFlag, 0, 0, 16, 16, 0, 0, 16, 16, true, 255, rfNone, qvlNormal, 0.5);
  src.AlphaChannel()->SetFull(false);  // read pixel by pixel, all 255
  src.RenderToTQVBitmapEx(&opaque, 0, 0, 16, 16, 0, 0, 16, 16, true, 255, rfNone, qvlNormal, 0.5);
  EXPECT_EQ(Snapshot(plain), Snapshot(fullFlag));
  EXPECT_EQ(Snapshot(plain), Snapshot(opaque));
  TQVBitmap before(16, 16, qv24RGB);
  Randomize(before, 4);
  const TRGB s = src.Pixels(3, 4), d = before.Pixels(3, 4), r = plain.Pixels(3, 4);
  EXPECT_EQ(r.g, uint8_t(d.g + std::floor(127 * (s.g - d.g) / 256.0)));
}

TEST(Render, TransparencyZeroAndEmptyRectanglesLeaveTheDestination) {
  TQVBitmap src(16, 16, qv24RGB), dst(20, 20, qv24RGB);
  Randomize(src, 3);
  Randomize(dst, 4);
  const auto before = Snapshot(dst);
  src.RenderToTQVBitmapEx(&dst, 0, 0, 16, 16, 0, 0, 16, 16, false, 0, rfNone, qvlNormal, 1);
  src.RenderToTQVBitmapEx(&dst, 0, 0, 0, 16, 0, 0, 16, 16, false, 255, rfNone, qvlNormal, 1);
  src.RenderToTQVBitmapEx(&dst, 0, 0, -5, 16, 0, 0, 16, 16, false, 255, rfNone, qvlNormal, 1);
  src.RenderToTQVBitmapEx(&dst, 20, 0, 16, 16, 0, 0, 16, 16, false, 255, rfNone, qvlNormal, 1);
  src.RenderToTQVBitmapEx(&dst, -100, 0, 16, 16, 0, 0, 16, 16, false, 255, rfNone, qvlNormal, 1);
  src.RenderToTQVBitmapEx(&dst, 0, 0, 16, 16, 500, 500, 16, 16, false, 255, rfLanczos3, qvlNormal, 1);
  EXPECT_EQ(Snapshot(dst), before);
}

TEST(Render, UpdateRectangleLimitsTheWrite) {
  TQVBitmap src(16, 16, qv24RGB), dst(16, 16, qv24RGB);
  Randomize(src, 3);
  Randomize(dst, 4);
  const auto before = Snapshot(dst);
  const TRect upd = Rect(4, 5, 9, 7);  // inclusive
  src.RenderToTQVBitmap(&dst, nullptr, nullptr, nullptr, &upd, 0, 0, 16, 16, 0, 0, 16, 16, false, false,
                        255, rfNone, true, qvlNormal, 1);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const bool inside = x >= 4 && x <= 9 && y >= 5 && y <= 7;
      EXPECT_EQ(dst.Pixels(x, y), inside ? src.Pixels(x, y) : before[size_t(y) * 16 + x]) << x << "," << y;
    }
}

TEST(Render, StereoEvenWritesOnlyEvenRows) {
  TQVBitmap src(8, 8, qv24RGB), dst(8, 8, qv24RGB);
  src.Fill(static_cast<double>(clWhite));
  dst.Fill(0.0);
  src.RenderToTQVBitmapEx(&dst, 0, 0, 8, 8, 0, 0, 8, 8, false, 255, rfNone, qvlStereoEven, 1);
  for (int32_t y = 0; y < 8; ++y) EXPECT_EQ(dst.Pixels(3, y).g, y % 2 == 0 ? 255 : 0) << y;
}

TEST(Render, OperationsAndAdjustmentsApplyPerFormat) {
  // Contrast 10 doubles the distance from 128: A = Trunc(2 * 65536).
  TQVBitmap src(2, 1, qv24RGB), dst(2, 1, qv24RGB);
  src.SetPixels(0, 0, CreateRGB(150, 100, 10));
  src.SetPixels(1, 0, CreateRGB(128, 0, 255));
  src.Contrast = 10;
  dst.Fill(0.0);
  src.DrawToTQVBitmap(&dst, 0, 0);
  EXPECT_EQ(dst.Pixels(0, 0), CreateRGB(172, 72, 0));
  EXPECT_EQ(dst.Pixels(1, 0), CreateRGB(128, 0, 255));
  // Offsets are added before the contrast; the operation then mixes with the destination.
  src.Contrast = 0;
  src.EnableChannelOffset = true;
  src.ChannelOffset[0] = 20;
  dst.Fill(static_cast<double>(TRGB2TColor(CreateRGB(100, 100, 100))));
  src.RenderToTQVBitmapEx(&dst, 0, 0, 2, 1, 0, 0, 2, 1, false, 255, rfNone, qvlAdd, 1);
  EXPECT_EQ(dst.Pixels(0, 0), CreateRGB(255, 200, 110));
  // Negative contrast: A = Trunc((1 - sqrt(25) / 10) * 65536) halves the distance.
  EXPECT_EQ(QVContrastFactor(-25), 32768);

  // A grey image with black/white 50..150 stretches 100 to 127; operations are not applied.
  TQVBitmap g(1, 1, qv8g);
  g.SetPixels_qv8(0, 0, 100);
  g.BlackValue = 50;
  g.WhiteValue = 150;
  TQVBitmap out(1, 1, qv24RGB);
  out.Fill(0.0);
  g.RenderToTQVBitmapEx(&out, 0, 0, 1, 1, 0, 0, 1, 1, false, 255, rfNone, qvlAdd, 1);
  EXPECT_EQ(out.Pixels(0, 0), CreateRGB(127, 127, 127));

  // Outside the adjustments mask the plain source pixel is drawn.
  TQVMask mask;
  mask.AllocateBits(2, 1, 8);
  mask.Fill(0);
  mask.SetPixel(1, 0, 255);
  TQVBitmap two(2, 1, qv24RGB);
  two.SetPixels(0, 0, CreateRGB(150, 150, 150));
  two.SetPixels(1, 0, CreateRGB(150, 150, 150));
  two.Contrast = 10;
  two.AdjustmentsMask = &mask;
  TQVBitmap o2(2, 1, qv24RGB);
  two.DrawToTQVBitmap(&o2, 0, 0);
  EXPECT_EQ(o2.Pixels(0, 0), CreateRGB(150, 150, 150));
  EXPECT_EQ(o2.Pixels(1, 0), CreateRGB(172, 172, 172));
}

TEST(Render, RowReuseWithSolidBackgroundChangesNothing) {
  TQVBitmap src(10, 6, qv24RGB);
  Randomize(src, 8);
  src.AlphaChannel();
  Randomize(*src.AlphaChannel(), 2);
  src.AlphaChannel()->SetFull(false);
  for (bool alpha : {false, true}) {
    TQVBitmap a(50, 40, qv24RGB), b(50, 40, qv24RGB);
    a.Fill(static_cast<double>(clSilver));
    b.Fill(static_cast<double>(clSilver));
    src.RenderToTQVBitmap(&a, nullptr, nullptr, nullptr, nullptr, 2, 1, 45, 37, 0, 0, 10, 6, alpha, true, 180,
                          rfNone, true, qvlNormal, 1);
    src.RenderToTQVBitmap(&b, nullptr, nullptr, nullptr, nullptr, 2, 1, 45, 37, 0, 0, 10, 6, alpha, false, 180,
                          rfNone, true, qvlNormal, 1);
    EXPECT_EQ(Snapshot(a), Snapshot(b));
  }
}

TEST(Render, TablesHandedBackAreReusable) {
  TQVBitmap src(30, 20, qv24RGB), first(64, 48, qv24RGB), second(64, 48, qv24RGB);
  Randomize(src, 11);
  std::vector<uint8_t*> rows;
  std::vector<int32_t> xlut, ylut;
  src.RenderToTQVBitmap(&first, &rows, &xlut, &ylut, nullptr, 3, 2, 57, 41, 0, 0, 30, 20, false, false, 255,
                        rfNone, false, qvlNormal, 1);
  ASSERT_EQ(xlut.size(), 57u);
  ASSERT_EQ(rows.size(), 48u);
  src.RenderToTQVBitmap(&second, nullptr, &xlut, &ylut, nullptr, 3, 2, 57, 41, 0, 0, 30, 20, false, false, 255,
                        rfNone, true, qvlNormal, 1);
  EXPECT_EQ(Snapshot(first), Snapshot(second));
  // Entries at or past the source size drop their columns.
  std::vector<int32_t> shortX = {0, 1, 30, 2};
  TQVBitmap third(8, 8, qv24RGB);
  third.Fill(0.0);
  src.RenderToTQVBitmap(&third, nullptr, &shortX, nullptr, nullptr, 0, 0, 4, 4, 0, 0, 4, 4, false, false, 255,
                        rfNone, true, qvlNormal, 1);
  EXPECT_EQ(third.Pixels(1, 0), src.Pixels(1, 0));
  EXPECT_EQ(third.Pixels(2, 0), CreateRGB(0, 0, 0));
}

TEST(Render, FilteredDrawingResamplesTheVisibleRectangle) {
  TQVBitmap src(40, 30, qv24RGB);
  Randomize(src, 12);
  for (TResampleFilter f : {rfTriangle, rfLanczos3, rfFastLinear, rfBicubic}) {
    TQVBitmap dst(70, 50, qv24RGB);
    dst.Fill(0.0);
    src.RenderToTQVBitmapEx(&dst, 5, 4, 60, 45, 10, 5, 20, 15, false, 255, f, qvlNormal, 1);
    // The same by hand: the rectangle resampled to 60 x 45, drawn one to one.
    TQVBitmap part(&src, Rect(10, 5, 29, 19)), scaled(60, 45, qv24RGB), expect(70, 50, qv24RGB);
    _QVResampleQVBitmap(&part, &scaled, f);
    expect.Fill(0.0);
    scaled.DrawToTQVBitmap(&expect, 5, 4);
    EXPECT_EQ(Snapshot(dst), Snapshot(expect)) << "filter " << f;
  }
  // A 1-bit image shrunk with a filter is reduced to grey.
  TQVBitmap bits(40, 40, qv1g);
  bits.Fill(0.0);
  for (int32_t x = 0; x < 40; x += 2)
    for (int32_t y = 0; y < 40; ++y) bits.SetPixels_qv1g(x, y, true);
  TQVBitmap grey(10, 10, qv24RGB);
  bits.RenderToTQVBitmapEx(&grey, 0, 0, 10, 10, 0, 0, 40, 40, false, 255, rfTriangle, qvlNormal, 1);
  EXPECT_GT(grey.Pixels(5, 5).g, 80);
  EXPECT_LT(grey.Pixels(5, 5).g, 180);
}

TEST(Render, VirtualSourcesAreAskedPixelByPixel) {
  TQVBitmap v(20, 10, qv24RGB);
  int calls = 0;
  v.OnRenderVirtualPixel = [&](TObject*, int32_t x, int32_t y, void* p) {
    ++calls;
    const TRGB c = CreateRGB(uint8_t(x * 10), uint8_t(y * 20), 7);
    std::memcpy(p, &c, 3);
  };
  ASSERT_TRUE(v.IsVirtual());
  TQVBitmap dst(20, 10, qv24RGB);
  dst.Fill(0.0);
  v.RenderToTQVBitmapEx(&dst, 0, 0, 20, 10, 0, 0, 20, 10, false, 255, rfNone, qvlNormal, 1);
  EXPECT_EQ(dst.Pixels(3, 4), CreateRGB(30, 80, 7));
  EXPECT_EQ(calls, 200);
}

TEST(Render, StretchRectToCopiesPixelsAndWritesAlpha) {
  TQVBitmap src(4, 4, qv1g), dst(8, 8, qv24RGB);
  src.Fill(0.0);
  src.SetPixels_qv1g(1, 1, true);
  dst.Fill(static_cast<double>(clRed));
  src.StretchRectTo(&dst, 0, 0, 8, 8, 0, 0, 4, 4, rfNone, 200, 0.5);
  EXPECT_EQ(dst.Pixels(2, 2), CreateRGB(255, 255, 255));
  EXPECT_EQ(dst.Pixels(0, 0), CreateRGB(0, 0, 0));
  EXPECT_EQ(dst.Alpha(5, 5), 100);  // Trunc(0.5 * 200) over the whole rectangle
}

TEST(Render, RotatedVirtualBitmapDrawsLikeItsRotatedCopy) {
  // Small and larger than the bands of rows and tiles of columns the virtual bitmap renders;
  // alpha of every value, or opaque (the turned alpha then only says where the image lies).
  for (auto [sw, sh, opaque] : {std::tuple{50, 30, false}, std::tuple{230, 110, false}, std::tuple{230, 110, true}}) {
    TQVBitmap src(sw, sh, qv24RGB);
    Randomize(src, 21);
    if (opaque) {
      src.AlphaChannel()->Fill(255.0);
    } else {
      Randomize(*src.AlphaChannel(), 22);
    }
    src.AlphaChannel()->SetFull(opaque);
    // What the view does while a layer is dragged round: two virtual rotations, one of the
    // image and one of its alpha, against the rotated copies made once.
    auto* shown = new TQVVirtualRotatedBitmap(&src, 30, 0, false);
    auto* shownAlpha = new TQVVirtualRotatedBitmap(src.AlphaChannel(), 30, 0, false);
    std::unique_ptr<TQVBitmap> owner(shown);
    shown->ReplaceAlphaChannel(shownAlpha);
    shownAlpha->SetFull(false);
    TQVBitmap rotated, rotatedAlpha;
    ASSERT_TRUE(QVGRotateTo(&src, &rotated, 30, 0));
    ASSERT_TRUE(QVGRotateTo(src.AlphaChannel(), &rotatedAlpha, 30, 0));
    auto* alphaCopy = new TQVBitmap(&rotatedAlpha);
    rotated.ReplaceAlphaChannel(alphaCopy);
    alphaCopy->SetFull(false);
    ASSERT_EQ(shown->Width(), rotated.Width());
    ASSERT_EQ(shown->Height(), rotated.Height());
    const int32_t w = rotated.Width(), h = rotated.Height();
    struct TCase {
      int32_t dw, dh;
      bool alpha;
      int32_t transparency;
      TQVRenderOperation op;
    } cases[] = {{w, h, true, 255, qvlNormal},       {w / 2, h / 3, true, 200, qvlNormal},
                 {w * 2, h * 2, true, 255, qvlAdd},   {w, h, false, 255, qvlNormal},
                 {w / 3, h * 2, false, 255, qvlNormal}, {w, h, false, 90, qvlNormal},
                 {w, h, false, 0, qvlNormal}};
    for (const TCase& c : cases) {
      TQVBitmap a(300, 200, qv24RGB), b(300, 200, qv24RGB);
      Randomize(a, 3);
      Randomize(b, 3);
      shown->RenderToTQVBitmapEx(&a, -4, 2, c.dw, c.dh, 0, 0, w, h, c.alpha, c.transparency, rfNone, c.op, 1);
      rotated.RenderToTQVBitmapEx(&b, -4, 2, c.dw, c.dh, 0, 0, w, h, c.alpha, c.transparency, rfNone, c.op, 1);
      EXPECT_EQ(Snapshot(a), Snapshot(b)) << sw << "x" << sh << " drawn " << c.dw << "x" << c.dh << " alpha "
                                          << c.alpha << " transparency " << c.transparency;
    }
  }
}

// Large areas are drawn by several threads, a band of rows each: every source kind the view
// draws gives the pixels of one thread (plain and shrunk, blended by alpha and by opacity,
// turned through the virtual rotation with its alpha, with repeated rows, a palette, plain
// pixels over a turned alpha).
TEST(Render, BandsOfThreadsDrawThePixelsOfOneThread) {
  TQVGlobalSettings& settings = QVGlobalSettings();
  const int32_t savedThreads = settings.ImageProcMaxThreads, savedMin = settings.ImageProcThreadsMinSize;
  TQVBitmap plain(700, 500, qv24RGB), palette(300, 200, qv8p);
  Randomize(plain, 31);
  Randomize(*plain.AlphaChannel(), 32);
  plain.AlphaChannel()->SetFull(false);
  Randomize(palette, 33);
  for (int i = 0; i < 256; ++i) palette.SetPalette(i, CreateRGB(uint8_t(i), uint8_t(i * 7), uint8_t(255 - i)));
  auto* turned = new TQVVirtualRotatedBitmap(&plain, 23, 0, false);
  std::unique_ptr<TQVBitmap> owner(turned);
  auto* turnedAlpha = new TQVVirtualRotatedBitmap(plain.AlphaChannel(), 23, 0, false);
  turned->ReplaceAlphaChannel(turnedAlpha);
  turnedAlpha->SetFull(false);
  // Plain pixels over a turned alpha: that alpha renders its rows into one buffer of its own.
  TQVBitmap overTurned(turnedAlpha->Width(), turnedAlpha->Height(), qv24RGB);
  Randomize(overTurned, 34);
  auto* overTurnedAlpha = new TQVVirtualRotatedBitmap(plain.AlphaChannel(), 23, 0, false);
  overTurned.ReplaceAlphaChannel(overTurnedAlpha);
  overTurnedAlpha->SetFull(false);
  // Threads that share a buffer do not always meet: such a case is drawn several times.
  struct Case {
    TQVBitmap* source;
    int32_t dw, dh;
    bool alpha;
    double opacity;
    int draws;
  } cases[] = {{&plain, 480, 333, false, 1, 1},  {&plain, 500, 390, true, 1, 1},
               {&plain, 640, 410, false, 0.6, 1}, {turned, 515, 397, true, 1, 1},
               {turned, 300, 250, false, 1, 1},   {&palette, 520, 395, false, 1, 1},
               {&overTurned, 515, 397, true, 1, 12}};
  for (const Case& c : cases) {
    TQVBitmap one(520, 400, qv24RGB), many(520, 400, qv24RGB);
    Randomize(one, 7);
    const int32_t w = c.source->Width(), h = c.source->Height();
    settings.ImageProcMaxThreads = 1;
    c.source->RenderToTQVBitmapEx(&one, 3, -5, c.dw, c.dh, 0, 0, w, h, c.alpha, 255, rfNone, qvlNormal, c.opacity);
    settings.ImageProcMaxThreads = 4;
    settings.ImageProcThreadsMinSize = 1000;
    for (int k = 0; k < c.draws; ++k) {
      Randomize(many, 7);
      c.source->RenderToTQVBitmapEx(&many, 3, -5, c.dw, c.dh, 0, 0, w, h, c.alpha, 255, rfNone, qvlNormal, c.opacity);
      EXPECT_EQ(Snapshot(many), Snapshot(one)) << w << "x" << h << " drawn " << c.dw << "x" << c.dh << " draw " << k;
    }
    settings.ImageProcThreadsMinSize = savedMin;
  }
  settings.ImageProcMaxThreads = savedThreads;
}

}  // namespace
