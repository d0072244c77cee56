// Drawing a bitmap onto a platform canvas: what arrives, where, and with which gamma.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/core/canvas.h"
#include "platform/core/platform_bitmap.h"
#include "raster/bitmap.h"

namespace {

// Records the bitmaps drawn on it; everything else is a no-op.
class RecordingCanvas : public TCanvas {
 public:
  // Records one Draw call: where it went, its size, and its pixels copied out row by row.
  struct Drawn {
    int32_t x, y, width, height;
    std::vector<TRGB> pixels;
  };
  std::vector<Drawn> drawn;

  // Reads three bytes per pixel into each TRGB, so the drawn bitmap is taken as 24-bit. The pixels
  // are copied, so the record outlives b.
  void Draw(int32_t x, int32_t y, TPlatformBitmap* b) override {
    Drawn d{x, y, b->Width(), b->Height(), {}};
    for (int32_t r = 0; r < b->Height(); ++r)
      for (int32_t c = 0; c < b->Width(); ++c) {
        TRGB p;
        std::memcpy(&p, b->ScanLine(r) + 3 * c, 3);
        d.pixels.push_back(p);
      }
    drawn.push_back(d);
  }
  // The picture as drawn, row by row (strips stacked).
  TRGB At(int32_t x, int32_t y) const {
    // Returns the first recorded drawing that covers the point, indexing its pixels as (y - d.y) *
    // width + (x - d.x); overlapping drawings are not merged.
    for (const Drawn& d : drawn)
      if (y >= d.y && y < d.y + d.height && x >= d.x && x < d.x + d.width)
        return d.pixels[size_t(y - d.y) * d.width + (x - d.x)];
    // No test expects this value, so a point outside every drawing fails the comparison.
    return TRGB{1, 2, 3};
  }

  void FillRect(const TRect&) override {}
  void FrameRect(const TRect&) override {}
  void MoveTo(int32_t, int32_t) override {}
  void LineTo(int32_t, int32_t) override {}
  void Rectangle(int32_t, int32_t, int32_t, int32_t) override {}
  void Ellipse(int32_t, int32_t, int32_t, int32_t) override {}
  void Polygon(const std::vector<TPoint>&) override {}
  void Polyline(const std::vector<TPoint>&) override {}
  void TextOut(int32_t, int32_t, const std::string&) override {}
  TSize TextExtent(const std::string&) override { return {}; }
  void SetTextBackgroundOpaque(bool) override {}
  void StretchDraw(const TRect&, TPlatformBitmap*) override {}
  void BitBlt(int32_t, int32_t, int32_t, int32_t, TPlatformBitmap*, int32_t, int32_t) override {}
  void StretchBlt(const TRect&, TPlatformBitmap*, const TRect&, bool) override {}
  void StretchDIBits(const TRect&, const TRect&, const uint8_t*, int64_t, int32_t, int32_t, int32_t, bool) override {}
  void CopyRect(const TRect&, TCanvas*, const TRect&) override {}
  void DrawEdge(const TRect&, uint32_t, uint32_t) override {}
  TColor Pixel(int32_t, int32_t) override { return 0; }
  void SetPixel(int32_t, int32_t, TColor) override {}
  void IntersectClipRect(const TRect&) override {}
  void ExcludeClipRect(const TRect&) override {}
  void ClearClipRegion() override {}
  TRect ClipRect() override { return {}; }
  void SetWorldTransform(double, double, double, double, double, double) override {}
  void ResetWorldTransform() override {}
};

// Pixel (x, y) holds 10 x + 50 y, so the pixel at (3, 2) is 130 and is drawn at (10, 11) after the
// offset (7, 9).
TEST(RenderCanvas, DrawsThePixelsAtTheirPlace) {
  TQVBitmap src(5, 4, qv8g);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) src.SetPixels_qv8(x, y, uint8_t(10 * x + 50 * y));
  RecordingCanvas canvas;
  src.DrawToCanvas(&canvas, 7, 9);
  // Only the first drawing's position is checked, since the bitmap may arrive in several strips.
  ASSERT_FALSE(canvas.drawn.empty());
  EXPECT_EQ(canvas.drawn[0].x, 7);
  EXPECT_EQ(canvas.drawn[0].y, 9);
  EXPECT_EQ(canvas.At(7 + 3, 9 + 2), CreateRGB(130, 130, 130));
}

TEST(RenderCanvas, ScalesAndAppliesGamma) {
  TQVBitmap src(2, 2, qv24RGB);
  src.Fill(static_cast<double>(TRGB2TColor(CreateRGB(64, 0, 255))));
  RecordingCanvas canvas;
  // The 2 by 2 image is stretched to 6 by 4, so At(5, 3) reads the last stretched pixel.
  src.RenderToCanvas(&canvas, 0, 0, 6, 4, rfNone, 2.0);
  // (64 / 255) ^ (1 / 2) * 255 = 127.75, rounded to 128; 0 and 255 stay.
  EXPECT_EQ(canvas.At(5, 3), CreateRGB(128, 0, 255));
  // This drawing sits at y 10, below the first 4 rows, so At(2, 12) reads only it. A uniform image
  // under a triangle filter with gamma 1 keeps its colour.
  src.RenderToCanvas(&canvas, 0, 10, 6, 4, rfTriangle, 1.0);
  EXPECT_EQ(canvas.At(2, 12), CreateRGB(64, 0, 255));
  // Nothing for an empty size or no canvas.
  const size_t before = canvas.drawn.size();
  // Zero width and a null canvas must both return without any Draw call.
  src.RenderToCanvas(&canvas, 0, 0, 0, 4, rfNone, 1);
  src.RenderToCanvas(nullptr, 0, 0, 6, 4, rfNone, 1);
  EXPECT_EQ(canvas.drawn.size(), before);
}

}  // namespace
