// Every reader on the same pictures that bench/compare_readers.py writes into QV_BENCH_DIR
// (default /tmp/qv_readers_bench): a flat synthetic picture and a photograph-like one, each
// as TIFF (uncompressed, LZW and Deflate with predictor, PackBits, JPEG), Targa, P6, GIF and
// PCX. For each file:
//   readers/memory_fresh/F   the I/O component reads the file's bytes from memory into a
//                            fresh bitmap (the work a peer's in-memory decode does)
//   readers/memory_reused/F  the same into a bitmap kept from one read to the next (the
//                            decoding alone, without the kernel's work on fresh pages)
//   readers/file/F           the window's road from the file: a fresh component and bitmap
//   floor/memory/F           one pass over the bytes and one over a fresh bitmap of the
//                            picture's size: what no in-memory decode can go below
//   floor/file/F             the file read through the page cache, and one pass over a
//                            fresh bitmap: what no whole load can go below
// Files the folder does not hold are not registered.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "io/quorvex_io.h"
#include "io/registry.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

namespace {

std::string BenchDir() {
  const char* dir = std::getenv("QV_BENCH_DIR");
  return dir != nullptr ? dir : "/tmp/qv_readers_bench";
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// What a load of the file gives: size and format of the picture, and whether it has alpha.
struct TShape {
  int32_t width = 0, height = 0;
  TQVPixelFormat format = qvnull;
  bool alpha = false;
};

bool LoadFrom(TQuorvexIO& io, const std::vector<uint8_t>& bytes, TIOFileType type) {
  TReadOnlyMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
  return io.LoadFromStream(stream, type);
}

void MemoryFresh(benchmark::State& state, const std::string& path) {
  const std::vector<uint8_t> bytes = FileBytes(path);
  const TIOFileType type = QVFilenameToFileFormat(path);
  for (auto _ : state) {
    TQVBitmap target;
    TQuorvexIO io;
    io.SetAttachedQVBitmap(&target);
    if (!LoadFrom(io, bytes, type)) state.SkipWithError(io.LastError().c_str());
    benchmark::DoNotOptimize(target.Scanline(0));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void MemoryReused(benchmark::State& state, const std::string& path) {
  const std::vector<uint8_t> bytes = FileBytes(path);
  const TIOFileType type = QVFilenameToFileFormat(path);
  TQVBitmap target;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);
  for (auto _ : state) {
    if (!LoadFrom(io, bytes, type)) state.SkipWithError(io.LastError().c_str());
    benchmark::DoNotOptimize(target.Scanline(0));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void File(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    TQVBitmap target;
    TQuorvexIO io;
    io.SetAttachedQVBitmap(&target);
    if (!io.LoadFromFile(path, true)) state.SkipWithError(io.LastError().c_str());
    benchmark::DoNotOptimize(target.Scanline(0));
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
}

TShape ShapeOf(const std::string& path) {
  TQVBitmap target;
  TQuorvexIO io;
  io.SetAttachedQVBitmap(&target);
  TShape shape;
  if (!io.LoadFromFile(path, true)) return shape;
  shape = {target.Width(), target.Height(), target.PixelFormat(), target.HasAlphaChannel()};
  return shape;
}

// One pass writing every row of a fresh bitmap of the picture's shape (and its alpha).
void WriteFreshBitmap(const TShape& shape, uint8_t value) {
  TQVBitmap bitmap;
  bitmap.Allocate(shape.width, shape.height, shape.format);
  if (shape.alpha) bitmap.AlphaChannel();
  const size_t rowLen = static_cast<size_t>(bitmap.RowLen());
  for (int32_t y = 0; y < shape.height; ++y) std::memset(bitmap.Scanline(y), value, rowLen);
  if (shape.alpha) {
    TQVBitmap* alpha = bitmap.AlphaChannel();
    const size_t alphaLen = static_cast<size_t>(alpha->RowLen());
    for (int32_t y = 0; y < shape.height; ++y) std::memset(alpha->Scanline(y), value, alphaLen);
  }
  benchmark::DoNotOptimize(bitmap.Scanline(0));
}

void FloorMemory(benchmark::State& state, const std::string& path) {
  const std::vector<uint8_t> bytes = FileBytes(path);
  const TShape shape = ShapeOf(path);
  for (auto _ : state) {
    // Reading every byte once: their sum decides what the bitmap is filled with.
    uint8_t sum = 0;
    for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
    WriteFreshBitmap(shape, sum);
  }
}

void FloorFile(benchmark::State& state, const std::string& path) {
  const TShape shape = ShapeOf(path);
  std::vector<uint8_t> buffer(size_t{1} << 20);
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDONLY);
    uint8_t last = 0;
    for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0;) last = buffer[0];
    close(fd);
    WriteFreshBitmap(shape, last);
  }
}

// The pictures and forms compare_readers.py writes.
const char* const kPictures[] = {"flat", "photo"};
const char* const kForms[] = {"tiff_none.tif", "tiff_lzw.tif", "tiff_zip.tif",  "tiff_packbits.tif",
                              "tiff_jpeg.tif", "tga32.tga",    "tga32_top.tga", "p6.ppm",
                              "gif256.gif",    "pcx24.pcx"};

const bool kRegistered = [] {
  for (const char* picture : kPictures) {
    for (const char* form : kForms) {
      const std::string name = std::string(picture) + "_" + form;
      const std::string path = BenchDir() + "/" + name;
      if (!std::filesystem::exists(path)) continue;
      auto add = [&](const char* group, void (*fn)(benchmark::State&, const std::string&)) {
        benchmark::RegisterBenchmark((std::string(group) + "/" + name).c_str(),
                                     [fn, path](benchmark::State& s) { fn(s, path); })
            ->Unit(benchmark::kMillisecond);
      };
      add("readers/memory_fresh", MemoryFresh);
      add("readers/memory_reused", MemoryReused);
      add("readers/file", File);
      add("floor/memory", FloorMemory);
      add("floor/file", FloorFile);
    }
  }
  return true;
}();

}  // namespace
