// BMP decoding speed: bmp/<kind>/<width>x<height>. The 24-bit 6000 x 4000 case is the one
// bench/compare_bmp.py sets beside OpenCV and Pillow (through qvdump --bench on a file);
// here the reader runs on memory (decode only) and on a file through the I/O component
// (the window's road), with a plain copy of the same bytes as the floor.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "io/quorvex_io.h"
#include "io/bmp/read_bmp.h"
#include "raster/stream.h"
#include "tests/support/bmp_writer.h"

namespace {

using qvtest::Put16;
using qvtest::Put32;

// A BMP of a noisy gradient (like a photograph): 24 or 32 bits, or 8 bits with a grey
// palette; bottom-up rows.
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, int bits) {
  // Rows are padded to a multiple of 4 bytes: the bits of a row are rounded up to whole 32-bit
  // words, then counted in bytes. At 1920 pixels of 24 bits, (46080 + 31) / 32 * 4 = 5760 bytes,
  // with no padding. A width of 5 gives (120 + 31) / 32 * 4 = 16, one byte of padding.
  const int64_t rowSize = (int64_t{width} * bits + 31) / 32 * 4;
  // Only the 8-bit image carries a palette: 256 entries of 4 bytes.
  const uint32_t paletteBytes = bits == 8 ? 1024 : 0;
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(54 + paletteBytes + rowSize * height));
  // The 14-byte file header (signature, total size, reserved word, offset of the pixels) and the
  // 40-byte information header make the 54 bytes that come before any palette.
  out.push_back('B');
  out.push_back('M');
  Put32(out, static_cast<uint32_t>(54 + paletteBytes + rowSize * height));
  Put32(out, 0);
  Put32(out, 54 + paletteBytes);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width));
  // A positive height marks the rows as bottom-up. Then come one plane, the bit count, 0 for
  // uncompressed, the pixel byte count, 2835 pixels per metre each way, and zero colours used and
  // important.
  Put32(out, static_cast<uint32_t>(height));
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(bits));
  Put32(out, 0);
  Put32(out, static_cast<uint32_t>(rowSize * height));
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  // Entry i puts i in its blue, green and red bytes and 0 in the reserved byte, so entry 128 is
  // 0x808080, a grey.
  for (uint32_t i = 0; i < paletteBytes / 4; ++i) Put32(out, i * 0x010101);
  // A fixed seed makes every run build the same bytes.
  std::mt19937 rng(1);
  const size_t start = out.size();
  // The vector is zero-filled, so the padding after each row's pixels stays 0.
  out.resize(start + static_cast<size_t>(rowSize * height), 0);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = out.data() + start + static_cast<size_t>(rowSize * y);
    // Each byte is a ramp that depends on the channel, plus noise from 0 to 15, kept in a byte by
    // the mask. At x = 70, y = 50, c = 1 it is 140 / 7 + 10 + noise, so 30 to 45.
    const int bytes = bits / 8;
    for (int32_t x = 0; x < width; ++x)
      for (int c = 0; c < bytes; ++c)
        row[x * bytes + c] = static_cast<uint8_t>((x * (c + 1) / 7 + y / 5 + (rng() & 15)) & 255);
  }
  return out;
}

// Each image is built once per process and shared by every benchmark that asks for the same size
// and depth, so building is never timed. The entries are held through unique_ptr, so a returned
// reference stays valid when the vector grows.
const std::vector<uint8_t>& Cached(int32_t width, int32_t height, int bits) {
  static std::vector<std::pair<std::string, std::unique_ptr<std::vector<uint8_t>>>> cache;
  const std::string key = std::to_string(width) + "x" + std::to_string(height) + "@" + std::to_string(bits);
  for (auto& [k, v] : cache)
    if (k == key) return *v;
  cache.emplace_back(key, std::make_unique<std::vector<uint8_t>>(MakeBmp(width, height, bits)));
  return *cache.back().second;
}

void DecodeMemory(benchmark::State& state, int bits) {
  const int32_t width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
  const std::vector<uint8_t>& file = Cached(width, height, bits);
  // The stream, bitmap, parameters and progress record are made afresh each iteration, so each
  // pass decodes into a new bitmap.
  for (auto _ : state) {
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    TQVBitmap bitmap;
    TIOParams params;
    TQVStandaloneProgress progress;
    std::unique_ptr<TQVMask> alpha;
    BMPReadStream(stream, bitmap, 0, params, progress.rec, false, false, alpha, false);
    // An abort reported through the progress record marks the benchmark as skipped, with the
    // reader's message.
    if (progress.aborting) state.SkipWithError(progress.error.c_str());
    benchmark::DoNotOptimize(bitmap.Scanline(0));
  }
  // Throughput counts the whole file, headers and padding included.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

// The window's road: a file through LoadFromFile into a borrowed bitmap.
void LoadFile(benchmark::State& state, int bits) {
  const int32_t width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
  const std::vector<uint8_t>& bytes = Cached(width, height, bits);
  // The process id in the name keeps runs started at the same time from sharing one file. The file
  // is written once before timing and removed afterwards.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("qv-bmp-bench-" + std::to_string(::getpid()) + ".bmp")).string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  for (auto _ : state) {
    TQVBitmap target;
    TQuorvexIO io;
    io.SetAttachedQVBitmap(&target);
    io.Params().BMP_HandleTransparency = true;
    if (!io.LoadFromFile(path, true)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(target.Scanline(0));
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

// The floor: copying the pixel bytes once into fresh memory.
void CopyFloor(benchmark::State& state) {
  const int32_t width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
  const std::vector<uint8_t>& file = Cached(width, height, 24);
  for (auto _ : state) {
    // The buffer is allocated each iteration, so allocating it and writing to it for the first
    // time are timed too.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[file.size()]);
    std::memcpy(copy.get(), file.data(), file.size());
    benchmark::DoNotOptimize(copy.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

void Sizes(benchmark::internal::Benchmark* b) {
  // Every case runs at 6000 x 4000 and at 1920 x 1080, reported in milliseconds of wall time.
  b->Args({6000, 4000})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

// Name replaces the name the capture generates, and the two size arguments are appended to it, as
// in bmp/decode_memory/rgb24/6000/4000.
BENCHMARK_CAPTURE(DecodeMemory, rgb24, 24)->Name("bmp/decode_memory/rgb24")->Apply(Sizes);
BENCHMARK_CAPTURE(DecodeMemory, rgba32, 32)->Name("bmp/decode_memory/rgba32")->Apply(Sizes);
BENCHMARK_CAPTURE(DecodeMemory, pal8, 8)->Name("bmp/decode_memory/pal8")->Apply(Sizes);
BENCHMARK_CAPTURE(LoadFile, rgb24, 24)->Name("bmp/load_file/rgb24")->Apply(Sizes);
BENCHMARK(CopyFloor)->Name("bmp/memcpy_floor/rgb24")->Apply(Sizes);
