// Loading 6000 x 4000 RGB TIFF files (uncompressed, LZW and Deflate with predictor 2,
// PackBits, JPEG) and a 5100 x 6600 Group 4 fax page the way "Open Image" does: the I/O
// component's file load, extension first. bench/compare_tiff.py writes the files (with
// Pillow and libtiff's tiffcp) and puts these beside Pillow and OpenCV.
//
// BM_TiffDecode runs the reader alone on bytes in memory into a bitmap kept from one load to
// the next (what the decoding itself costs).
//
// The files are taken from QV_BENCH_DIR (default /tmp/qv_tiff_bench): none.tif, lzw.tif,
// zip.tif, packbits.tif, jpeg.tif, g4.tif. A missing file skips its benchmark.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "io/quorvex_io.h"
#include "io/tiff/read_tiff.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

namespace {

std::string BenchFile(const std::string& name) {
  const char* dir = std::getenv("QV_BENCH_DIR");
  return std::string(dir != nullptr ? dir : "/tmp/qv_tiff_bench") + "/" + name;
}

void BM_TiffFile(benchmark::State& state, const char* name) {
  const std::string path = BenchFile(name);
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("the file is missing; run bench/compare_tiff.py first");
    return;
  }
  TQVBitmap target;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);
  for (auto _ : state) {
    if (!io.LoadFromFile(path, true)) state.SkipWithError(io.LastError().c_str());
    benchmark::DoNotOptimize(target.Scanline(0));
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
}

// The reader alone on the file's bytes in memory, into a bitmap kept from one load to the
// next: the decoding without the file reads and without fresh pages for each image.
void BM_TiffDecode(benchmark::State& state, const char* name) {
  const std::string path = BenchFile(name);
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.empty()) {
    state.SkipWithError("the file is missing; run bench/compare_tiff.py first");
    return;
  }
  TQVBitmap bitmap;
  for (auto _ : state) {
    TReadOnlyMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    TIOParams params;
    TQVStandaloneProgress progress;
    std::unique_ptr<TQVMask> alpha;
    int32_t pages = 0;
    TIFFReadStream(bitmap, stream, pages, params, progress.rec, false, alpha, true, false, false,
                   false, nullptr);
    if (progress.aborting) state.SkipWithError(progress.error.c_str());
    benchmark::DoNotOptimize(bitmap.Scanline(0));
  }
}

BENCHMARK_CAPTURE(BM_TiffDecode, none, "none.tif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TiffDecode, packbits, "packbits.tif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TiffDecode, jpeg, "jpeg.tif")->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_TiffFile, none, "none.tif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TiffFile, lzw, "lzw.tif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TiffFile, zip, "zip.tif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TiffFile, packbits, "packbits.tif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TiffFile, jpeg, "jpeg.tif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TiffFile, g4, "g4.tif")->Unit(benchmark::kMillisecond);

}  // namespace
