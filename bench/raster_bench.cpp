// Bulk bitmap operations on a 6000 x 4000 image, each beside a plain memcpy of the same bytes,
// which is the ceiling any copy can reach. Names: raster/<operation>/6000x4000.
// Throughput is reported as bytes per second of the destination written.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "raster/bitmap.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

// A source bitmap with photo-like content, built once per format.
TQVBitmap& Source(TQVPixelFormat format) {
  static TQVBitmap rgb24, rgb32, grey8;
  TQVBitmap& b = format == qv24RGB ? rgb24 : format == qv32RGB ? rgb32 : grey8;
  if (b.IsEmpty()) {
    b.Allocate(kWidth, kHeight, format);
    for (int32_t y = 0; y < kHeight; ++y) {
      auto* row = static_cast<uint8_t*>(b.Scanline(y));
      for (int64_t i = 0; i < b.RowLen(); ++i) row[i] = static_cast<uint8_t>((i * 7 + y * 3) >> 2);
    }
  }
  return b;
}

int64_t ImageBytes(TQVPixelFormat format) {
  TQVBitmap& b = Source(format);
  return b.RowLen() * b.Height();
}

void Memcpy(benchmark::State& state, TQVPixelFormat format) {
  const int64_t bytes = ImageBytes(format);
  std::vector<uint8_t> src(bytes, 1), dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void Fill(benchmark::State& state) {
  TQVBitmap dst;
  dst.Allocate(kWidth, kHeight, qv24RGB);
  for (auto _ : state) {
    dst.Fill(TRGBA{10, 20, 30, 255});
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * ImageBytes(qv24RGB));
}

void Assign(benchmark::State& state) {
  TQVBitmap& src = Source(qv24RGB);
  TQVBitmap dst;
  dst.Assign(&src);  // the first assignment allocates; the timed ones reuse the block
  for (auto _ : state) {
    dst.Assign(&src);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * ImageBytes(qv24RGB));
}

void CopyRect(benchmark::State& state) {
  TQVBitmap& src = Source(qv24RGB);
  TQVBitmap dst;
  dst.Allocate(kWidth, kHeight, qv24RGB);
  for (auto _ : state) {
    src.CopyRectTo(&dst, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * ImageBytes(qv24RGB));
}

// Conversion into a bitmap of the target format; the destination's bytes are counted.
void Convert(benchmark::State& state, TQVPixelFormat from, TQVPixelFormat to) {
  TQVBitmap& src = Source(from);
  TQVBitmap dst;
  dst.Allocate(kWidth, kHeight, to);
  for (auto _ : state) {
    dst.CopyAndConvertFormat(&src);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * ImageBytes(to));
}

const bool kRegistered = [] {
  auto add = [](const char* name, auto fn) {
    benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime();
  };
  add("raster/memcpy24/6000x4000", [](benchmark::State& s) { Memcpy(s, qv24RGB); });
  add("raster/memcpy32/6000x4000", [](benchmark::State& s) { Memcpy(s, qv32RGB); });
  add("raster/memcpy8/6000x4000", [](benchmark::State& s) { Memcpy(s, qv8g); });
  add("raster/fill/6000x4000", Fill);
  add("raster/assign/6000x4000", Assign);
  add("raster/copyrect/6000x4000", CopyRect);
  add("raster/convert24to32/6000x4000",
      [](benchmark::State& s) { Convert(s, qv24RGB, qv32RGB); });
  add("raster/convert32to24/6000x4000",
      [](benchmark::State& s) { Convert(s, qv32RGB, qv24RGB); });
  add("raster/convert24to8g/6000x4000", [](benchmark::State& s) { Convert(s, qv24RGB, qv8g); });
  add("raster/convert8gto24/6000x4000", [](benchmark::State& s) { Convert(s, qv8g, qv24RGB); });
  return true;
}();

}  // namespace
