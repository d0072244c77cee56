// Frame time of the painting pipeline in a 1920 x 1080 view: a fitted 6000 x 4000 layer 0
// plus a 1500 x 1000 layer with alpha turned by 30 degrees, drawn through the virtual
// rotation as during a drag. Beside it: the same recomposition without the turned layer,
// a paint with nothing stale (only the copy of the buffer), and a memcpy of one buffer's
// bytes as the floor of that copy.
// Names: paint/recompose_rotated, paint/recompose_background, paint/not_stale, paint/memcpy.
// Report the median (8 ms target for paint/recompose_rotated on one core).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/application.h"
#include "raster/bitmap.h"
#include "view/quorvex_vect.h"

namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;

void FillPhotoLike(TQVBitmap& b, int seed) {
  for (int32_t y = 0; y < b.Height(); ++y) {
    auto* row = static_cast<uint8_t*>(b.Scanline(y));
    for (int32_t x = 0; x < b.Width(); ++x)
      for (int k = 0; k < 3; ++k)
        row[3 * x + k] = static_cast<uint8_t>((x * (k + 1) + y * (3 - k)) / 40 + ((x * 7 + y * 13 + seed) & 15));
  }
}

TQuorvexVect& View(bool withRotatedLayer) {
  static TQuorvexVect* views[2] = {nullptr, nullptr};
  TQuorvexVect*& v = views[withRotatedLayer ? 1 : 0];
  if (v) return *v;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application->Initialize();
  v = new TQuorvexVect();
  v->SetOffScreenPaint(true);
  v->SetBounds(0, 0, kWidth, kHeight);
  v->QVBitmap()->Allocate(6000, 4000, qv24RGB);
  FillPhotoLike(*v->QVBitmap(), 0);
  if (withRotatedLayer) {
    auto* b = new TQVBitmap(1500, 1000, qv24RGB);
    FillPhotoLike(*b, 1);
    // A soft-edged alpha channel: opaque inside, fading over the outer 40 pixels.
    TQVBitmap* alpha = b->AlphaChannel();
    for (int32_t y = 0; y < 1000; ++y) {
      auto* row = static_cast<uint8_t*>(alpha->Scanline(y));
      for (int32_t x = 0; x < 1500; ++x) {
        const int32_t edge = std::min(std::min(x, 1499 - x), std::min(y, 999 - y));
        row[x] = static_cast<uint8_t>(std::min(255, edge * 255 / 40));
      }
    }
    alpha->SetFull(false);
    const int32_t idx = v->LayersAdd(b, false);
    v->GetLayer(idx)->SetPosX(2000);
    v->GetLayer(idx)->SetPosY(1200);
    v->GetLayer(idx)->SetRotate(30);
  }
  v->Fit(true);
  // As during a drag: the delay counter runs, so filters wait and the rotation is virtual.
  v->ZoomFilter = rfFastLinear;
  v->SetDelayStable(1 << 30);
  return *v;
}

void Recompose(benchmark::State& state, bool withRotatedLayer) {
  TQuorvexVect& v = View(withRotatedLayer);
  const TRect client = Rect(0, 0, kWidth, kHeight);
  v.PaintRect(client);
  for (auto _ : state) {
    v.UpdateRect(client);
    v.PaintRect(client);
    benchmark::DoNotOptimize(v.BackBufferBitmap()->Scanline(kHeight / 2));
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

void RecomposeRotated(benchmark::State& state) {
  Recompose(state, true);
}
void RecomposeBackground(benchmark::State& state) {
  Recompose(state, false);
}

// Exposure with nothing stale: no composition, only the copy to the window.
void NotStale(benchmark::State& state) {
  TQuorvexVect& v = View(true);
  const TRect client = Rect(0, 0, kWidth, kHeight);
  v.PaintRect(client);
  for (auto _ : state) {
    v.PaintRect(client);
    benchmark::DoNotOptimize(v.BackBufferStale());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

void Memcpy(benchmark::State& state) {
  std::vector<uint8_t> a(size_t{kWidth} * kHeight * 3, 7), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

}  // namespace

BENCHMARK(RecomposeRotated)->Name("paint/recompose_rotated")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(RecomposeBackground)->Name("paint/recompose_background")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(NotStale)->Name("paint/not_stale")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(Memcpy)->Name("paint/memcpy")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
