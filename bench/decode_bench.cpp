// Decoding a 6000 x 4000 photograph-like image: JPEG (quality 90) at full size and as a
// 400 x 300 preview, PNG in RGB and RGBA; beside the same libraries called directly into a
// flat buffer, the floor any wrapper can reach. bench/compare_decode.py puts these beside
// OpenCV and Pillow.
//
// The images are made once per run in QV_BENCH_DIR (default /tmp/qv_decode_bench), or taken
// from there when compare_decode.py has written them: photo.jpg, rgb.png, rgba.png.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "io/buffered_read_stream.h"
#include "io/jpeg/read_jpeg.h"
#include "io/png/read_png.h"
#include "raster/stream.h"

namespace {

// The generated images have this size. The library-only cases also size their buffers and count
// rows by it, so an image placed in the directory by other means must match it.
constexpr int kWidth = 6000, kHeight = 4000;

std::string BenchDir() {
  const char* dir = std::getenv("QV_BENCH_DIR");
  return dir != nullptr ? dir : "/tmp/qv_decode_bench";
}

// Smooth shapes with fine grain, so that the files have the size of real photographs.
uint8_t Sample(int x, int y, int ch, uint32_t& seed) {
  // A linear congruential step. The seed is passed by reference, so consecutive samples continue
  // one sequence.
  seed = seed * 1664525u + 1013904223u;
  // Diagonal bands whose slope grows with the channel, plus a slow x*y term weighted toward the
  // first channels, kept in a byte by the mask.
  const int base = ((x / 7 + y / 5) * (ch + 1) + (x * y / 4001) * (3 - ch)) & 0xFF;
  // The seed's top byte, mod 9, less 4, adds grain from -4 to +4. At x = 70, y = 50, channel 0,
  // the base is (10 + 10) * 1 + 0 * 3 = 20, so the sample lies between 16 and 24.
  return static_cast<uint8_t>(std::clamp(base + static_cast<int>((seed >> 24) % 9) - 4, 0, 255));
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> MakeJpeg() {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer and sets mem and size as it writes. The bytes are copied
  // out below and the buffer released with free.
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = kWidth;
  c.image_height = kHeight;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  // Quality 90, with the tables held to baseline limits.
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(kWidth * 3);
  // The JPEG and the PNGs get different noise: seed 1 here, 7 for the PNGs.
  uint32_t seed = 1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x)
      for (int ch = 0; ch < 3; ++ch) row[x * 3 + ch] = Sample(x, y, ch, seed);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  std::free(mem);
  return out;
}

// Write callback: appends each block libpng emits to the vector passed as its I/O pointer.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

std::vector<uint8_t> MakePng(bool alpha) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, PngWrite, nullptr);
  png_set_IHDR(png, info, kWidth, kHeight, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const int channels = alpha ? 4 : 3;
  std::vector<uint8_t> row(static_cast<size_t>(kWidth) * channels);
  uint32_t seed = 7;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x)
      for (int ch = 0; ch < channels; ++ch)
        row[static_cast<size_t>(x) * channels + ch] = ch == 3 ? static_cast<uint8_t>((x + y) & 0xFF) : Sample(x, y, ch, seed);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The file's path, made when missing.
std::string Image(const char* name) {
  const std::string dir = BenchDir();
  const std::string path = dir + "/" + name;
  // An existing file is used as it stands, so images written by compare_decode.py take the place
  // of generated ones. Any name other than photo.jpg or rgba.png makes an RGB PNG.
  if (!std::filesystem::exists(path)) {
    std::filesystem::create_directories(dir);
    const std::string which = name;
    WriteFile(path, which == "photo.jpg" ? MakeJpeg() : MakePng(which == "rgba.png"));
  }
  return path;
}

const std::vector<uint8_t>& Bytes(const char* name) {
  static std::vector<uint8_t> jpeg, rgb, rgba;
  // One slot per image, read once per process on first use. A name other than photo.jpg or rgb.png
  // lands in the rgba slot.
  std::vector<uint8_t>& slot = std::string(name) == "photo.jpg" ? jpeg : std::string(name) == "rgb.png" ? rgb : rgba;
  if (slot.empty()) slot = ReadFile(Image(name));
  return slot;
}

// --- our readers, from the file as the I/O component reads it

void BM_JpegFile(benchmark::State& state) {
  const std::string path = Image("photo.jpg");
  for (auto _ : state) {
    // The file is opened anew each iteration, so opening it is timed, and it is read through a 64
    // KiB buffering stream.
    TFileStream file(path, TFileStream::fmOpenRead);
    TQVBufferedReadStream buffered(file, 65536, false);
    TQVBitmap bitmap;
    TIOParams params;
    TQVStandaloneProgress progress;
    ReadJpegStream(buffered, nullptr, bitmap, params, progress.rec, false, false, true, false, true, true, -1, false);
    if (progress.aborting) state.SkipWithError(progress.error.c_str());
    benchmark::DoNotOptimize(bitmap.Scanline(0));
  }
}
BENCHMARK(BM_JpegFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegPreview400x300(benchmark::State& state) {
  const std::string path = Image("photo.jpg");
  for (auto _ : state) {
    TFileStream file(path, TFileStream::fmOpenRead);
    TQVBufferedReadStream buffered(file, 65536, false);
    TQVBitmap bitmap;
    TIOParams params;
    // With automatic scale and a 400 x 300 target, the check below expects a width of 6000 / 8 =
    // 750. That is the decode at one eighth, which still covers 400 x 300, since 4000 / 8 = 500.
    params.JPEG_Scale = ioJPEG_AUTOCALC;
    params.Width = 400;
    params.Height = 300;
    TQVStandaloneProgress progress;
    ReadJpegStream(buffered, nullptr, bitmap, params, progress.rec, false, false, true, false, true, true, -1, false);
    // A failed decode and a different scale are both reported with this one message.
    if (progress.aborting || bitmap.Width() != 750) state.SkipWithError("preview not at 1/8");
  }
}
BENCHMARK(BM_JpegPreview400x300)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngFile(benchmark::State& state, const char* name) {
  const std::string path = Image(name);
  for (auto _ : state) {
    TFileStream file(path, TFileStream::fmOpenRead);
    TQVBitmap bitmap;
    TIOParams params;
    TQVStandaloneProgress progress;
    // PNG is read straight from the file stream, without the buffering stream the JPEG cases use.
    ReadPNGStream(file, bitmap, params, progress.rec, false);
    if (progress.aborting) state.SkipWithError(progress.error.c_str());
    benchmark::DoNotOptimize(bitmap.Scanline(0));
  }
}
BENCHMARK_CAPTURE(BM_PngFile, rgb, "rgb.png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PngFile, rgba, "rgba.png")->Unit(benchmark::kMillisecond)->UseRealTime();

// --- the libraries alone, from memory into one flat buffer

void BM_LibjpegAlone(benchmark::State& state) {
  const std::vector<uint8_t>& data = Bytes("photo.jpg");
  // The buffer is allocated once, outside the loop, so this floor times decoding only.
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 3);
  for (auto _ : state) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&d, TRUE);
    // JCS_EXT_BGR, a libjpeg-turbo extension, writes blue, green, red bytes, the order of the
    // program's 24-bit pixels (TRGB is b, g, r).
    d.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
      // Each row lands at its scanline's offset in the flat buffer, output_width * 3 bytes per
      // row.
      JSAMPROW row = pixels.data() + static_cast<size_t>(d.output_scanline) * d.output_width * 3;
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_LibjpegAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// A read cursor over an in-memory file, handed to libpng's read callback.
struct TMemReader {
  const std::vector<uint8_t>* data;
  size_t at;
};
void PngRead(png_structp png, png_bytep out, png_size_t length) {
  auto* r = static_cast<TMemReader*>(png_get_io_ptr(png));
  // Copies at most what is left; a short read raises a libpng error.
  const size_t n = std::min(length, r->data->size() - r->at);
  std::memcpy(out, r->data->data() + r->at, n);
  r->at += n;
  if (n != length) png_error(png, "short");
}

void BM_LibpngAlone(benchmark::State& state, const char* name) {
  const std::vector<uint8_t>& data = Bytes(name);
  // Four bytes per pixel, so one buffer can hold either image.
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  for (auto _ : state) {
    TMemReader reader{&data, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &reader, PngRead);
    png_read_info(png, info);
    // png_set_bgr gives BGR or BGRA order. The row size is taken after the update: 18000 bytes for
    // RGB and 24000 for RGBA at 6000 pixels.
    png_set_bgr(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // Rows are counted by kHeight, not by the height in the file's header.
    for (int y = 0; y < kHeight; ++y) png_read_row(png, pixels.data() + rowBytes * y, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK_CAPTURE(BM_LibpngAlone, rgb, "rgb.png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LibpngAlone, rgba, "rgba.png")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
