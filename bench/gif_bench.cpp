// GIF decoding and composition speed:
//   gif/decode_memory/6000x4000   one 256-colour photograph-like frame, reader only, to 24 bits
//   gif/load_file/6000x4000       the same through LoadFromFile (the window's road)
//   gif/compose_last/300          frame 299 of a 300-frame 480 x 270 animation, fresh component
//   gif/walk_all/300              frames 0 to 299 in order through one component
//   gif/walk_plain/30             frames 0 to 29 composed from the start each time (the cost
//                                 the kept canvas saves)
// bench/compare_gif.py sets these beside Pillow and giflib on the same files: it names them
// in QV_BENCH_GIF_PHOTO and QV_BENCH_GIF_ANIMATION; without those the files are made here.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "io/gif/gif_compose.h"
#include "io/gif/read_gif.h"
#include "io/quorvex_io.h"
#include "raster/stream.h"
#include "tests/support/gif_writer.h"

namespace {

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A 6 x 7 x 6 colour cube plus four greys.
std::vector<uint8_t> CubePalette() {
  std::vector<uint8_t> table;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 7; ++g)
      for (int b = 0; b < 6; ++b)
        table.insert(table.end(), {uint8_t(r * 51), uint8_t(g * 42), uint8_t(b * 51)});
  for (int i = 0; i < 4; ++i)
    table.insert(table.end(), {uint8_t(40 + i * 50), uint8_t(40 + i * 50), uint8_t(40 + i * 50)});
  return table;
}

// Smooth ramps with a little noise, mapped into the cube, as a photograph quantised to 256
// colours looks to LZW.
uint8_t PhotoIndex(int x, int y, uint32_t noise) {
  const int r = ((x / 7 + y / 13) + static_cast<int>(noise & 7)) % 256;
  const int g = ((x / 11 + y / 5) + static_cast<int>((noise >> 3) & 7)) % 256;
  const int b = ((y / 9 + 128) + static_cast<int>((noise >> 6) & 7)) % 256;
  return static_cast<uint8_t>((r * 6 / 256) * 42 + (g * 7 / 256) * 6 + b * 6 / 256);
}

const std::vector<uint8_t>& Photo() {
  static const std::vector<uint8_t> bytes = [] {
    if (const char* path = std::getenv("QV_BENCH_GIF_PHOTO")) return ReadFile(path);
    qvtest::TGifFile file;
    file.width = 6000;
    file.height = 4000;
    file.globalTable = CubePalette();
    qvtest::TGifFrame frame;
    frame.width = file.width;
    frame.height = file.height;
    frame.indices.resize(size_t{6000} * 4000);
    std::mt19937 rng(1);
    for (int y = 0; y < 4000; ++y)
      for (int x = 0; x < 6000; ++x) frame.indices[size_t{6000} * y + x] = PhotoIndex(x, y, rng());
    file.frames.push_back(std::move(frame));
    return file.Build();
  }();
  return bytes;
}

// 300 frames of 480 x 270: a full first frame, then a moving box drawn over what is there
// (transparent where nothing changed), a full frame every 50, and every disposal method.
const std::vector<uint8_t>& Animation() {
  static const std::vector<uint8_t> bytes = [] {
    if (const char* path = std::getenv("QV_BENCH_GIF_ANIMATION")) return ReadFile(path);
    qvtest::TGifFile file;
    file.width = 480;
    file.height = 270;
    file.globalTable = CubePalette();
    std::mt19937 rng(2);
    for (int i = 0; i < 300; ++i) {
      qvtest::TGifFrame f;
      const bool full = i % 50 == 0;
      f.width = full ? 480 : 160;
      f.height = full ? 270 : 120;
      f.left = full ? 0 : (i * 7) % 320;
      f.top = full ? 0 : (i * 3) % 150;
      f.control = true;
      f.delay = 4;
      f.disposal = full ? 1 : 1 + i % 3;
      f.transparent = !full;
      f.transparentIndex = 255;
      f.indices.resize(static_cast<size_t>(f.width) * f.height);
      for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
          f.indices[static_cast<size_t>(y) * f.width + x] =
              !full && ((x + y + i) % 9 < 3) ? 255
                                             : PhotoIndex(x + f.left + i * 3, y + f.top, rng());
      file.frames.push_back(std::move(f));
    }
    return file.Build();
  }();
  return bytes;
}

void DecodeMemory(benchmark::State& state) {
  const std::vector<uint8_t>& file = Photo();
  for (auto _ : state) {
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    TQVBitmap bitmap;
    TIOParams params;
    TQVStandaloneProgress progress;
    std::unique_ptr<TQVMask> mask;
    int32_t frames = 0;
    ReadGIFStream(stream, bitmap, frames, params, progress.rec, false, mask, false);
    if (progress.aborting) state.SkipWithError(progress.error.c_str());
    benchmark::DoNotOptimize(bitmap.Scanline(0));
  }
  state.SetItemsProcessed(state.iterations() * 6000 * 4000);
}

void LoadFile(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = Photo();
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("qv-gif-bench-" + std::to_string(::getpid()) + ".gif"))
                               .string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  for (auto _ : state) {
    TQVBitmap target;
    TQuorvexIO io;
    io.SetAttachedQVBitmap(&target);
    if (!io.LoadFromFile(path, true)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(target.Scanline(0));
  }
  std::filesystem::remove(path);
}

void ComposeLast(benchmark::State& state) {
  const std::vector<uint8_t>& file = Animation();
  for (auto _ : state) {
    TQVBitmap target;
    TQuorvexIO io;
    io.SetAttachedQVBitmap(&target);
    io.Params().SetImageIndex(299);
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    if (io.LoadFromStreamGIF(stream) != 300) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(target.Scanline(0));
  }
}

void WalkAll(benchmark::State& state) {
  const std::vector<uint8_t>& file = Animation();
  for (auto _ : state) {
    TQVBitmap target;
    TQuorvexIO io;
    io.SetAttachedQVBitmap(&target);
    for (int32_t i = 0; i < 300; ++i) {
      io.Params().SetImageIndex(i);
      TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
      if (io.LoadFromStreamGIF(stream) != 300) state.SkipWithError("load failed");
    }
    benchmark::DoNotOptimize(target.Scanline(0));
  }
  state.SetItemsProcessed(state.iterations() * 300);
}

void WalkPlain(benchmark::State& state) {
  const std::vector<uint8_t>& file = Animation();
  for (auto _ : state) {
    for (int32_t i = 0; i < 30; ++i) {
      TQVGIFComposer composer;
      composer.UsePlainPath = true;
      TIOParams params;
      params.SetImageIndex(i);
      TQVStandaloneProgress progress;
      TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
      TQVBitmap out;
      composer.Read(stream, params, progress.rec, out);
      benchmark::DoNotOptimize(out.Scanline(0));
    }
  }
  state.SetItemsProcessed(state.iterations() * 30);
}

}  // namespace

BENCHMARK(DecodeMemory)->Name("gif/decode_memory/6000x4000")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadFile)->Name("gif/load_file/6000x4000")->Unit(benchmark::kMillisecond);
BENCHMARK(ComposeLast)->Name("gif/compose_last/300")->Unit(benchmark::kMillisecond);
BENCHMARK(WalkAll)->Name("gif/walk_all/300")->Unit(benchmark::kMillisecond);
BENCHMARK(WalkPlain)->Name("gif/walk_plain/30")->Unit(benchmark::kMillisecond);
