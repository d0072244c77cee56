// Scaled rendering speed into a 1920 x 1080 back buffer: render/<case>. The baselines
// (a memcpy of the drawn bytes, the plain integer "over" loop) run in the same program.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "raster/bitmap.h"

namespace {

void Randomize(TQVBitmap& b, uint32_t seed) {
  std::mt19937 rng(seed);
  const size_t bytes = static_cast<size_t>(b.BitCount() / 8) * b.Width();
  for (int32_t y = 0; y < b.Height(); ++y) {
    uint8_t* row = static_cast<uint8_t*>(b.Scanline(y));
    for (size_t i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(rng() >> 7);
  }
}

TQVBitmap& Buffer() {
  static TQVBitmap b(1920, 1080, qv24RGB);
  return b;
}

// A 6000 x 4000 photograph fitted into the buffer: zoom 1080 / 4000 = 27 %.
void BM_FitNearest(benchmark::State& state) {
  static TQVBitmap src(6000, 4000, qv24RGB);
  static bool filled = (Randomize(src, 1), true);
  (void)filled;
  TQVBitmap& dst = Buffer();
  std::vector<uint8_t*> rows;
  for (auto _ : state)
    src.RenderToTQVBitmap(&dst, &rows, nullptr, nullptr, nullptr, 150, 0, 1620, 1080, 0, 0, 6000, 4000, true,
                          true, 255, rfNone, true, qvlNormal, 1);
  state.SetItemsProcessed(state.iterations() * 1620 * 1080);
}
BENCHMARK(BM_FitNearest)->Name("render/fit_27pct_rfNone")->Unit(benchmark::kMillisecond);

void BM_OneToOne(benchmark::State& state) {
  static TQVBitmap src(1920, 1080, qv24RGB);
  static bool filled = (Randomize(src, 2), true);
  (void)filled;
  TQVBitmap& dst = Buffer();
  std::vector<uint8_t*> rows;
  for (auto _ : state)
    src.RenderToTQVBitmap(&dst, &rows, nullptr, nullptr, nullptr, 0, 0, 1920, 1080, 0, 0, 1920, 1080, true,
                          true, 255, rfNone, true, qvlNormal, 1);
  state.SetBytesProcessed(state.iterations() * 1920 * 1080 * 3);
}
BENCHMARK(BM_OneToOne)->Name("render/one_to_one")->Unit(benchmark::kMillisecond);

void BM_MemcpyBaseline(benchmark::State& state) {
  std::vector<uint8_t> a(1920 * 1080 * 3, 1), b(1920 * 1080 * 3);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(a.size()));
}
BENCHMARK(BM_MemcpyBaseline)->Name("render/one_to_one_memcpy_baseline")->Unit(benchmark::kMillisecond);

// A qv32RGB layer with an alpha channel over the buffer at Transparency 128.
void BM_AlphaLayer(benchmark::State& state) {
  static TQVBitmap src(1920, 1080, qv32RGB);
  static bool filled = (Randomize(src, 3), Randomize(*src.AlphaChannel(), 4), src.AlphaChannel()->SetFull(false), true);
  (void)filled;
  TQVBitmap& dst = Buffer();
  std::vector<uint8_t*> rows;
  for (auto _ : state)
    src.RenderToTQVBitmap(&dst, &rows, nullptr, nullptr, nullptr, 0, 0, 1920, 1080, 0, 0, 1920, 1080, true,
                          false, 128, rfNone, true, qvlNormal, 1);
  state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_AlphaLayer)->Name("render/alpha_layer_32RGB_T128")->Unit(benchmark::kMillisecond);

// The plain C loop the blended layer is measured against: d += a (s - d) / 256 with
// a = min(128, alpha), straight over contiguous B, G, R, A and alpha bytes.
__attribute__((optimize("O2"), noinline)) void OverLoop(uint8_t* d, const uint8_t* s, const uint8_t* alpha, int n) {
  for (int i = 0; i < n; ++i) {
    const int a = alpha[i] < 128 ? alpha[i] : 128;
    for (int c = 0; c < 3; ++c) d[3 * i + c] = uint8_t(d[3 * i + c] + ((a * (s[4 * i + c] - d[3 * i + c])) >> 8));
  }
}

void BM_OverBaseline(benchmark::State& state) {
  std::vector<uint8_t> d(1920 * 1080 * 3, 9), s(1920 * 1080 * 4, 200), a(1920 * 1080);
  for (size_t i = 0; i < a.size(); ++i) a[i] = uint8_t(i * 7);
  for (auto _ : state) {
    for (int y = 0; y < 1080; ++y)
      OverLoop(d.data() + y * 1920 * 3, s.data() + y * 1920 * 4, a.data() + y * 1920, 1920);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_OverBaseline)->Name("render/alpha_layer_over_loop_baseline")->Unit(benchmark::kMillisecond);

// Zoomed in 400 % on a solid background: row reuse copies repeated rows.
void BM_ZoomIn(benchmark::State& state) {
  static TQVBitmap src(480, 270, qv24RGB);
  static bool filled = (Randomize(src, 5), true);
  (void)filled;
  TQVBitmap& dst = Buffer();
  std::vector<uint8_t*> rows;
  for (auto _ : state)
    src.RenderToTQVBitmap(&dst, &rows, nullptr, nullptr, nullptr, 0, 0, 1920, 1080, 0, 0, 480, 270, true, true,
                          255, rfNone, true, qvlNormal, 1);
  state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_ZoomIn)->Name("render/zoom_400pct_rfNone")->Unit(benchmark::kMillisecond);

}  // namespace
