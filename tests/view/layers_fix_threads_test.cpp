// Baking a large layer resizes and turns it on worker threads: the bands must give what one
// thread gives, pixels and alpha alike. This is also the view's road onto the worker threads
// that a thread-checker build of these tests goes over.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "raster/bitmap.h"
#include "raster/settings.h"
#include "view/quorvex_vect.h"

namespace {

struct TBakeCase {
  bool antialias;
  TQVAntialiasMode filter;
  TResampleFilter resize;
};

// A 400 x 300 layer (past the size where work is split into bands) resized to 330 x 250
// and turned 30 degrees, baked; the layer's bitmap afterwards.
std::unique_ptr<TQVBitmap> Bake(const TBakeCase& c) {
  TQuorvexVect view;
  view.SetLegacyBitmap(false);
  EXPECT_TRUE(view.QVBitmap()->Allocate(600, 500, qv24RGB));
  view.QVBitmap()->Fill(0.0);
  auto* bitmap = new TQVBitmap(400, 300, qv24RGB);
  for (int32_t y = 0; y < 300; ++y)
    for (int32_t x = 0; x < 400; ++x)
      bitmap->SetPixels_qv24RGB(
          x, y, TRGB{static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(y * 5), 200});
  const int32_t idx = view.LayersAdd(bitmap, false);
  TQVLayer* layer = view.GetLayer(idx);
  layer->SetPosX(50);
  layer->SetPosY(40);
  layer->SetResizedWidth(330);
  layer->SetResizedHeight(250);
  layer->UseResampleFilter = true;
  layer->ResampleFilter = c.resize;
  layer->SetRotate(30);
  view.LayersRotationAntialias = c.antialias;
  view.LayersRotationFilter = c.filter;
  view.LayersFixRotations(idx);
  auto baked = std::make_unique<TQVBitmap>();
  baked->Assign(view.GetLayer(idx)->Bitmap);
  return baked;
}

// Pixels and alpha, byte for byte; a difference names the first row that differs.
void ExpectSame(TQVBitmap& a, TQVBitmap& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  ASSERT_EQ(a.PixelFormat(), b.PixelFormat());
  ASSERT_EQ(a.HasAlphaChannel(), b.HasAlphaChannel());
  const size_t bytes = static_cast<size_t>(a.Width()) * 3;
  for (int32_t y = 0; y < a.Height(); ++y) {
    ASSERT_EQ(std::memcmp(a.Scanline(y), b.Scanline(y), bytes), 0) << "row " << y;
    if (!a.HasAlphaChannel()) continue;
    for (int32_t x = 0; x < a.Width(); ++x) {
      ASSERT_EQ(a.Alpha(x, y), b.Alpha(x, y)) << "alpha at (" << x << ", " << y << ")";
    }
  }
}

TEST(LayersFixThreads, BandsOnWorkerThreadsBakeWhatOneThreadBakes) {
  TQVGlobalSettings& settings = QVGlobalSettings();
  const TQVGlobalSettings saved = settings;
  const TBakeCase cases[] = {
      {false, qvrNone, rfNone},  // nearest turn, nearest stretch
      {true, qvrFast, rfLanczos3},
      {true, qvrBilinear, rfFastLinear},
      {true, qvrBicubic, rfMitchell},
  };
  for (const TBakeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "filter " << c.filter << ", resize " << c.resize);
    settings.ImageProcMaxThreads = 1;
    const std::unique_ptr<TQVBitmap> one = Bake(c);
    settings.ImageProcMaxThreads = 4;
    settings.DefaultCoresCount = 3;  // three bands whatever this machine has
    const std::unique_ptr<TQVBitmap> many = Bake(c);
    ASSERT_FALSE(one->IsEmpty());
    EXPECT_GT(one->Width(), 330) << "the turn widens the layer";
    ExpectSame(*one, *many);
    settings = saved;
  }
  settings = saved;
}

}  // namespace
