// Resampling speed on B, G, R images: resample/<filter>/<src>-><dst>/threads:<n>.
// bench/compare_resample.py runs the same operations with OpenCV and Pillow side by side.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_simd_tier.h"
#include "geometry/resample_fast_linear.h"
#include "geometry/resample_kernel.h"
#include "geometry/resample_quality.h"
#include "geometry/resample_stretch.h"

namespace {

// An interleaved image of three bytes per pixel, stored top row first with a stride of width*3
// bytes; table is handed to QVRowsOfBuffer on each Rows() call.
struct Plane {
  int32_t width, height;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t*> table;
  Plane(int32_t w, int32_t h) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 3) {}
  TQVRowsRef Rows() { return QVRowsOfBuffer(bytes.data(), int64_t{width} * 3, width, height, table); }
};

// A smooth gradient with noise, like a photograph.
Plane& Source(int32_t w, int32_t h) {
  // Sources are cached by size for the whole run, so each size is generated only once. unique_ptr
  // keeps each Plane at a fixed address as the vector grows, so returned references stay valid.
  static std::vector<std::unique_ptr<Plane>> cache;
  for (auto& p : cache)
    if (p->width == w && p->height == h) return *p;
  auto p = std::make_unique<Plane>(w, h);
  // A fixed seed gives the same pixels on every run. Each sample is a horizontal ramp that depends
  // on the channel, plus a vertical ramp, plus noise of 0 to 15, wrapped to a byte; e.g. x=70,
  // y=10, c=1 gives 70*2/7 + 10/5 = 22 before noise.
  std::mt19937 rng(1);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        p->bytes[(static_cast<size_t>(y) * w + x) * 3 + c] =
            static_cast<uint8_t>((x * (c + 1) / 7 + y / 5 + (rng() & 15)) & 255);
  cache.push_back(std::move(p));
  return *cache.back();
}

enum Method { kKernel, kQuality, kFastLinear, kNearest };

void Run(benchmark::State& state, Method method, TResampleFilter filter, int32_t sw, int32_t sh,
         int32_t dw, int32_t dh) {
  Plane& src = Source(sw, sh);
  // The destination is allocated once, outside the timed loop.
  Plane dst(dw, dh);
  // The thread count comes from the benchmark argument, which Register sets to 1 and then 2.
  const int32_t threads = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    switch (method) {
      case kKernel: QVKernelResample24(src.Rows(), dst.Rows(), filter, threads); break;
      // The flag is true only for rfBicubic, so rfBilinear runs the quality resampler with false.
      case kQuality: QVQualityResample(src.Rows(), dst.Rows(), 3, 1, filter == rfBicubic, nullptr, threads); break;
      case kFastLinear: QVFastLinearResample(src.Rows(), dst.Rows(), 3, TQVKernelImpl::Fast, threads); break;
      case kNearest: QVStretchRows(src.Rows(), dst.Rows(), 24, {}, nullptr, threads); break;
    }
    benchmark::DoNotOptimize(dst.bytes.data());
  }
  // Counted in destination pixels, so a 1500x1000 target counts 1.5 million items per iteration
  // whatever the source size.
  state.SetItemsProcessed(state.iterations() * int64_t{dw} * dh);
}

void Register(const char* filterName, Method method, TResampleFilter filter, int32_t sw, int32_t sh,
              int32_t dw, int32_t dh) {
  // For example "resample/rfLanczos3/6000x4000->1500x1000", to which ArgName adds "/threads:1" or
  // "/threads:2".
  const std::string name = std::string("resample/") + filterName + "/" + std::to_string(sw) + "x" +
                           std::to_string(sh) + "->" + std::to_string(dw) + "x" + std::to_string(dh);
  // The lambda captures every parameter by value because it runs after Register returns.
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { Run(s, method, filter, sw, sh, dw, dh); })
      ->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Runs during static initialization, so every case is registered before the benchmarks start; the
// first six downscale 6000x4000 to 1500x1000 and the last three upscale 1920x1080 to 3840x2160.
const bool kRegistered = [] {
  Register("rfLanczos3", kKernel, rfLanczos3, 6000, 4000, 1500, 1000);
  Register("rfTriangle", kKernel, rfTriangle, 6000, 4000, 1500, 1000);
  Register("rfBicubic", kQuality, rfBicubic, 6000, 4000, 1500, 1000);
  Register("rfBilinear", kQuality, rfBilinear, 6000, 4000, 1500, 1000);
  Register("rfFastLinear", kFastLinear, rfFastLinear, 6000, 4000, 1500, 1000);
  Register("rfNone", kNearest, rfNone, 6000, 4000, 1500, 1000);
  Register("rfNone", kNearest, rfNone, 1920, 1080, 3840, 2160);
  Register("rfLanczos3", kKernel, rfLanczos3, 1920, 1080, 3840, 2160);
  Register("rfBicubic", kQuality, rfBicubic, 1920, 1080, 3840, 2160);
  return true;
}();

}  // namespace
