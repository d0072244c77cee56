// Decoding 6000 x 4000 images of the simple formats: a 24-bit run-length Targa, a 32-bit
// uncompressed Targa, a binary P6 of 8 and of 16 bits, an 8-bit and a 24-bit PCX. Each is read
// from memory by its reader (decode only) and from a file through the I/O component (the
// window's road), with a copy of the file's bytes as the floor. bench/compare_simple_formats.py
// sets the file loads beside Pillow and OpenCV.
//
// The files are taken from QV_BENCH_DIR (default /tmp/qv_simple_bench) when
// compare_simple_formats.py has written them there, and made here otherwise: rgb24_rle.tga,
// rgba32.tga, rgb8.ppm, rgb16.ppm, pal8.pcx, rgb24.pcx.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "io/pcx/read_pcx.h"
#include "io/pnm/read_pxm.h"
#include "io/quorvex_io.h"
#include "io/tga/read_tga.h"
#include "raster/stream.h"

namespace {

// Every generated file has these dimensions, and the writers below put them in their headers.
constexpr int kWidth = 6000, kHeight = 4000;

std::string BenchDir() {
  const char* dir = std::getenv("QV_BENCH_DIR");
  return dir != nullptr ? dir : "/tmp/qv_simple_bench";
}

// A noisy gradient, like a photograph: sample c of pixel (x, y), red first.
std::vector<uint8_t> Photo() {
  // Interleaved R, G, B with a fixed seed, so generated files are the same on every run: a
  // horizontal ramp per channel, a vertical ramp and noise of 0 to 15, wrapped into a byte.
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  std::mt19937 rng(1);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c)
        rgb[(static_cast<size_t>(y) * kWidth + x) * 3 + c] =
            static_cast<uint8_t>((x * (c + 1) / 7 + y / 5 + (rng() & 15)) & 255);
  return rgb;
}

// Appends the low 16 bits of v, low byte first; any higher bits are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// An 18-byte header: twelve bytes of which only the third, the type, is set, then width and height
// as two bytes each, the depth and a descriptor byte.
std::vector<uint8_t> TgaHeader(uint8_t type, uint8_t depth) {
  std::vector<uint8_t> out = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(out, kWidth);
  Put16(out, kHeight);
  out.push_back(depth);
  out.push_back(depth == 32 ? 0x28 : 0x20);  // top-down
  return out;
}

// Runs of equal pixels, raw packets of up to 128 otherwise.
std::vector<uint8_t> TgaRle24(const std::vector<uint8_t>& rgb) {
  // Pixels are written B, G, R, the reverse of their order in rgb.
  std::vector<uint8_t> out = TgaHeader(10, 24);
  const size_t n = rgb.size() / 3;
  auto same = [&](size_t a, size_t b) { return std::memcmp(&rgb[3 * a], &rgb[3 * b], 3) == 0; };
  auto putPixel = [&](size_t i) {
    out.insert(out.end(), {rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i]});
  };
  for (size_t i = 0; i < n;) {
    // A run packet is used when at least two pixels in a row match. It covers up to 128 pixels
    // with a header of 0x80 | (count-1), so a full run gives 0xFF.
    size_t run = 1;
    while (i + run < n && run < 128 && same(i, i + run)) ++run;
    if (run > 1) {
      out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      putPixel(i);
      i += run;
      continue;
    }
    // Otherwise a raw packet grows until it holds 128 pixels or the next two pixels are equal,
    // leaving that pair to start a run; e.g. pixels A B C C give a raw packet of A and B (header
    // 1) followed by a run of C C (header 0x81).
    size_t raw = 1;
    while (i + raw < n && raw < 128 && !(i + raw + 1 < n && same(i + raw, i + raw + 1))) ++raw;
    out.push_back(static_cast<uint8_t>(raw - 1));
    for (size_t k = 0; k < raw; ++k) putPixel(i + k);
    i += raw;
  }
  return out;
}

// Uncompressed pixels as B, G, R with alpha fixed at 255.
std::vector<uint8_t> Tga32(const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> out = TgaHeader(2, 32);
  for (size_t i = 0; i < rgb.size(); i += 3)
    out.insert(out.end(), {rgb[i + 2], rgb[i + 1], rgb[i], 255});
  return out;
}

// With wide, each sample becomes two bytes: the original value first, then the value XORed with
// 0x5A, so the pixel data is twice the size of the 8-bit file's.
std::vector<uint8_t> Ppm(const std::vector<uint8_t>& rgb, bool wide) {
  const std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) +
                             "\n" + (wide ? "65535" : "255") + "\n";
  std::vector<uint8_t> out(header.begin(), header.end());
  for (uint8_t v : rgb) {
    out.push_back(v);
    if (wide) out.push_back(static_cast<uint8_t>(v ^ 0x5A));
  }
  return out;
}

// Runs are capped at 62 bytes and written as a count byte 192 | run before the value. A single
// byte below 192 is written bare, but a single byte of 192 or more gets a count byte of 193 so it
// is not read as a count; e.g. a lone 200 becomes 0xC1 0xC8.
std::vector<uint8_t> PcxRle(const uint8_t* data, size_t n) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < n;) {
    size_t run = 1;
    while (i + run < n && run < 63 && data[i + run] == data[i]) ++run;
    if (run > 1 || data[i] >= 192) out.push_back(static_cast<uint8_t>(192 | run));
    out.push_back(data[i]);
    i += run;
  }
  return out;
}

// 8 bits through a palette of 6 x 6 x 6 colours, or 24 bits as three planes.
std::vector<uint8_t> Pcx(const std::vector<uint8_t>& rgb, bool planes) {
  // A 128-byte header that stores the extent as the last column and row (width-1, height-1), the
  // plane count at offset 65 and the line width at 66; all other bytes stay zero.
  std::vector<uint8_t> out(128, 0);
  out[0] = 10, out[1] = 5, out[2] = 1, out[3] = 8;
  out[8] = (kWidth - 1) & 0xFF, out[9] = (kWidth - 1) >> 8;
  out[10] = (kHeight - 1) & 0xFF, out[11] = (kHeight - 1) >> 8;
  out[12] = out[14] = 72;
  out[65] = planes ? 3 : 1;
  out[66] = kWidth & 0xFF, out[67] = kWidth >> 8;
  // One line holds kWidth bytes per plane.
  std::vector<uint8_t> line(static_cast<size_t>(kWidth) * (planes ? 3 : 1));
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* row = rgb.data() + static_cast<size_t>(y) * kWidth * 3;
    for (int x = 0; x < kWidth; ++x) {
      if (planes) {
        // Within a line the planes follow one another: all red samples, then all green, then all
        // blue.
        for (int c = 0; c < 3; ++c) line[static_cast<size_t>(c) * kWidth + x] = row[3 * x + c];
      } else {
        // Each channel is cut to six levels by dividing by 43, so 255 maps to 5 and the largest
        // index is 5*36 + 5*6 + 5 = 215.
        line[x] = static_cast<uint8_t>(row[3 * x] / 43 * 36 + row[3 * x + 1] / 43 * 6 +
                                       row[3 * x + 2] / 43);
      }
    }
    // Each line is coded on its own, so no run crosses from one line into the next.
    const std::vector<uint8_t> coded = PcxRle(line.data(), line.size());
    out.insert(out.end(), coded.begin(), coded.end());
  }
  if (!planes) {
    // The palette follows the image data: a marker byte of 12, then 256 R, G, B triples.
    out.push_back(12);
    for (int i = 0; i < 256; ++i)
      for (int c : {i / 36, i / 6 % 6, i % 6})
        out.push_back(static_cast<uint8_t>(std::min(255, c * 51)));
  }
  return out;
}

// One case: the file name in the bench folder, the writer that builds the file from the photo, and
// the reader call. The reader's last argument is the file size, which only the PCX readers use.
struct TCase {
  const char* file;
  std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> make;
  std::function<void(TStream&, TQVBitmap&, TIOParams&, TProgressRec&, int64_t)> read;
};

const std::map<std::string, TCase>& Cases() {
  // std::map keeps the cases sorted by key, which fixes the order in which they are registered.
  static const std::map<std::string, TCase> cases = {
      {"tga_rle24",
       {"rgb24_rle.tga", TgaRle24,
        [](TStream& s, TQVBitmap& b, TIOParams& p, TProgressRec& r, int64_t) {
          std::unique_ptr<TQVMask> alpha;
          ReadTGAStream(s, b, p, r, false, alpha, false);
        }}},
      {"tga_raw32",
       {"rgba32.tga", Tga32,
        [](TStream& s, TQVBitmap& b, TIOParams& p, TProgressRec& r, int64_t) {
          std::unique_ptr<TQVMask> alpha;
          ReadTGAStream(s, b, p, r, false, alpha, false);
        }}},
      {"ppm8",
       {"rgb8.ppm", [](const std::vector<uint8_t>& rgb) { return Ppm(rgb, false); },
        [](TStream& s, TQVBitmap& b, TIOParams& p, TProgressRec& r, int64_t) {
          PXMReadStream(s, b, p, r, false);
        }}},
      {"ppm16",
       {"rgb16.ppm", [](const std::vector<uint8_t>& rgb) { return Ppm(rgb, true); },
        [](TStream& s, TQVBitmap& b, TIOParams& p, TProgressRec& r, int64_t) {
          PXMReadStream(s, b, p, r, false);
        }}},
      {"pcx_pal8",
       {"pal8.pcx", [](const std::vector<uint8_t>& rgb) { return Pcx(rgb, false); },
        [](TStream& s, TQVBitmap& b, TIOParams& p, TProgressRec& r, int64_t size) {
          ReadPcxStream(s, b, p, static_cast<int32_t>(size), r, false);
        }}},
      {"pcx_rgb24",
       {"rgb24.pcx", [](const std::vector<uint8_t>& rgb) { return Pcx(rgb, true); },
        [](TStream& s, TQVBitmap& b, TIOParams& p, TProgressRec& r, int64_t size) {
          ReadPcxStream(s, b, p, static_cast<int32_t>(size), r, false);
        }}},
  };
  return cases;
}

// The file of a case: read from the bench folder, or made and written there.
const std::vector<uint8_t>& FileBytes(const std::string& name, std::string& path) {
  static std::map<std::string, std::vector<uint8_t>> cache;
  const TCase& c = Cases().at(name);
  // path is set on every call, whether or not the bytes are cached, because LoadFile reads from
  // it.
  path = (std::filesystem::path(BenchDir()) / c.file).string();
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  std::vector<uint8_t> bytes;
  // A file already in the folder is used as it is, so files written by the Python script take
  // precedence over generated ones.
  if (std::filesystem::exists(path)) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  } else {
    // The photo is built only when some file has to be generated, and then only once for all
    // cases.
    static const std::vector<uint8_t> photo = Photo();
    bytes = c.make(photo);
    // Writing the generated file gives LoadFile a path to read.
    std::filesystem::create_directories(BenchDir());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // std::map nodes never move, so the returned reference stays valid across later inserts.
  return cache.emplace(name, std::move(bytes)).first->second;
}

void DecodeMemory(benchmark::State& state, const std::string& name) {
  std::string path;
  const std::vector<uint8_t>& file = FileBytes(name, path);
  for (auto _ : state) {
    // The stream, bitmap, params and progress are all new in each iteration, so every decode
    // starts at offset zero into an empty bitmap and includes its allocation.
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    TQVBitmap bitmap;
    TIOParams params;
    TQVStandaloneProgress progress;
    // The read lambdas return nothing, so a failure shows only through the progress record checked
    // next.
    Cases().at(name).read(stream, bitmap, params, progress.rec, static_cast<int64_t>(file.size()));
    if (progress.aborting) state.SkipWithError(progress.error.c_str());
    benchmark::DoNotOptimize(bitmap.Scanline(0));
  }
  // Throughput is measured against the size of the encoded file, not of the decoded image.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

// The window's road: the file through LoadFromFile into a borrowed bitmap.
void LoadFile(benchmark::State& state, const std::string& name) {
  std::string path;
  const std::vector<uint8_t>& file = FileBytes(name, path);
  for (auto _ : state) {
    TQVBitmap target;
    // A new I/O object and target in each iteration, so this code keeps nothing from one load to
    // the next.
    TQuorvexIO io;
    io.SetAttachedQVBitmap(&target);
    if (!io.LoadFromFile(path, true))
      state.SkipWithError(("load failed: " + io.LastError()).c_str());
    benchmark::DoNotOptimize(target.Scanline(0));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

// The floor: the file's bytes copied once into fresh memory.
void CopyFloor(benchmark::State& state, const std::string& name) {
  std::string path;
  const std::vector<uint8_t>& file = FileBytes(name, path);
  for (auto _ : state) {
    // The memory is new in each iteration, as the decoders' bitmaps are.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[file.size()]);
    std::memcpy(copy.get(), file.data(), file.size());
    benchmark::DoNotOptimize(copy.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

const bool kRegistered = [] {
  // Each case gets three benchmarks, with its name passed as the extra argument to the benchmark
  // function.
  for (const auto& [name, c] : Cases()) {
    benchmark::RegisterBenchmark(("simple/decode_memory/" + name).c_str(), DecodeMemory, name)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("simple/load_file/" + name).c_str(), LoadFile, name)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("simple/memcpy_floor/" + name).c_str(), CopyFloor, name)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
