// Free rotation: every quality on a 6000 x 4000 RGB image at 30 degrees, the canvas
// enlarged to the rotated bounding box, on one and on two threads.
// Names: rotate/<quality>/<angle>/<WxH>/threads:<n>.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "bench/bench_simd_tier.h"
#include "geometry/rotate_plane_ops.h"
#include "geometry/virtual_rotated_bitmap.h"

namespace {

const uint8_t kBackground[3] = {0, 0, 0};

TQVPlaneBuffer& Source(int32_t w, int32_t h) {
  static TQVPlaneBuffer plane;
  if (plane.Width() != w || plane.Height() != h) {
    plane.Allocate(w, h, 24);
    std::mt19937 rng(7);
    // A smooth gradient with noise, like a photograph, rather than pure noise.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        for (int32_t k = 0; k < 3; ++k)
          plane.Row(y)[3 * x + k] = static_cast<uint8_t>((x * (k + 1) + y * (3 - k)) / 40 + (rng() & 15));
  }
  return plane;
}

// An 8-bit alpha plane with soft edges, as layers carry beside their image.
TQVPlaneBuffer& AlphaSource(int32_t w, int32_t h) {
  static TQVPlaneBuffer plane;
  if (plane.Width() != w || plane.Height() != h) {
    plane.Allocate(w, h, 8);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) plane.Row(y)[x] = static_cast<uint8_t>((x * 7 + y * 3) / 50);
  }
  return plane;
}

void Run(benchmark::State& state, const std::string& quality, double angle, int32_t w, int32_t h,
         int32_t threads, bool alpha = false) {
  const TQVPlane src = alpha ? AlphaSource(w, h).Plane() : Source(w, h).Plane();
  for (auto _ : state) {
    TQVPlaneBuffer out;
    bool ok = false;
    if (quality == "nearest")
      ok = QVNearestRotatePlane(src, angle, kBackground, out, threads);
    else if (quality == "fast")
      ok = QVShearRotatePlane(src, angle, true, kBackground, out, threads);
    else if (quality == "bilinear")
      ok = QVQualityRotatePlane(src, angle, kBackground, qvrBilinear, out, threads);
    else
      ok = QVQualityRotatePlane(src, angle, kBackground, qvrBicubic, out, threads);
    if (!ok) state.SkipWithError("rotation failed");
    benchmark::DoNotOptimize(out.Data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{w} * h);
}

// The view's drag path: a 6000 x 4000 layer rotated by 30 degrees through the virtual rotated
// bitmap, drawn one to one and opaque into a 1920 x 1080 back buffer from the middle of the
// rotated canvas. With `alpha`, the layer's alpha channel is shown through a second virtual
// rotated bitmap and blended, as layer compositing does.
void VirtualRotatedToBackBuffer(benchmark::State& state, bool alpha) {
  static TQVBitmap source;
  if (source.IsEmpty()) {
    TQVPlaneBuffer& plane = Source(6000, 4000);
    source.Allocate(6000, 4000, qv24RGB);
    for (int32_t y = 0; y < 4000; ++y)
      std::memcpy(source.Scanline(y), plane.Row(y), 3 * 6000);
    TQVBitmap* mask = source.AlphaChannel();
    for (int32_t y = 0; y < 4000; ++y) {
      auto* row = static_cast<uint8_t*>(mask->Scanline(y));
      for (int32_t x = 0; x < 6000; ++x) row[x] = static_cast<uint8_t>(x * 7 + y * 3);
    }
    mask->SetFull(false);
  }
  TQVBitmap back;
  back.Allocate(1920, 1080, qv24RGB);
  TQVVirtualRotatedBitmap rotated(&source, 30, clBlack, false);
  if (alpha) {
    auto* rotatedAlpha = new TQVVirtualRotatedBitmap(source.AlphaChannel(), 30, 0, false);
    rotated.ReplaceAlphaChannel(rotatedAlpha);
    rotatedAlpha->SetFull(false);
  }
  const int32_t x0 = (rotated.Width() - 1920) / 2, y0 = (rotated.Height() - 1080) / 2;
  for (auto _ : state) {
    rotated.RenderToTQVBitmap(&back, nullptr, nullptr, nullptr, nullptr, 0, 0, 1920, 1080, x0, y0,
                              1920, 1080, alpha, false, 255, rfNone, true, qvlNormal, 1.0);
    benchmark::ClobberMemory();
  }
}

const bool kRegistered = [] {
  benchmark::RegisterBenchmark("rotate/virtual/30/6000x4000->1920x1080/threads:1",
                               VirtualRotatedToBackBuffer, false)
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("rotate/virtual+alpha/30/6000x4000->1920x1080/threads:1",
                               VirtualRotatedToBackBuffer, true)
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  for (const char* quality : {"nearest", "fast", "bilinear", "bicubic"})
    for (int32_t threads : {1, 2}) {
      const std::string name = std::string("rotate/") + quality + "/30/6000x4000/threads:" +
                               std::to_string(threads);
      benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
        Run(s, quality, 30, 6000, 4000, threads);
      })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
    }
  // The alpha channel of a layer rotated with a filter.
  for (const char* quality : {"bilinear", "bicubic"}) {
    const std::string name = std::string("rotate/") + quality + "-alpha/30/6000x4000/threads:1";
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
      Run(s, quality, 30, 6000, 4000, 1, true);
    })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
  }
  // Beyond 45 degrees the three-shear path turns the image a quarter first.
  benchmark::RegisterBenchmark("rotate/fast/60/6000x4000/threads:1", [](benchmark::State& s) {
    Run(s, "fast", 60, 6000, 4000, 1);
  })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
  return true;
}();

}  // namespace
