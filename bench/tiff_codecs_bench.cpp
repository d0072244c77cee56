// The TIFF stream decoders alone, from compressed strips in memory into the rows of one
// image-sized buffer: tiff_codecs/<codec>/<width>x<height>.
// - lzw: a 6000 x 4000 RGB photograph-like image (noisy gradients) differenced by predictor 2,
//   in strips of 16 rows, read a row at a time (the reader's road);
// - packbits: the same image without predictor, every row packed on its own;
// - g4, g3_2d: a 5100 x 6600 page of text-like marks (600 dpi letter), one strip.
// The inputs are made once by the encoders of the decoder tests.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "io/tiff/tiff_fax.h"
#include "io/tiff/tiff_lzw.h"
#include "io/tiff/tiff_packbits.h"
#include "tests/io/tiff_codec_test_support.h"

namespace {

constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000, kRowsPerStrip = 16;
constexpr int kPageWidth = 5100, kPageHeight = 6600;

std::vector<uint8_t> PhotoRow(int y, std::mt19937& rng) {
  std::vector<uint8_t> row(static_cast<size_t>(kPhotoWidth) * 3);
  for (int x = 0; x < kPhotoWidth; ++x)
    for (int c = 0; c < 3; ++c)
      row[static_cast<size_t>(x) * 3 + c] =
          static_cast<uint8_t>((x * (c + 1) / 7 + y / 5 + (rng() & 15)) & 255);
  return row;
}

struct TStrips {
  std::vector<std::vector<uint8_t>> strips;
  size_t rowBytes = 0;
  int rowsPerStrip = 0, height = 0;
};

// The photograph in strips: LZW after predictor 2, or every row packed on its own.
TStrips MakeStrips(bool lzw) {
  TStrips out;
  out.rowBytes = static_cast<size_t>(kPhotoWidth) * 3;
  out.rowsPerStrip = kRowsPerStrip;
  out.height = kPhotoHeight;
  std::mt19937 rng(1);
  for (int y0 = 0; y0 < kPhotoHeight; y0 += kRowsPerStrip) {
    std::vector<uint8_t> strip;
    for (int y = y0; y < y0 + kRowsPerStrip; ++y) {
      std::vector<uint8_t> row = PhotoRow(y, rng);
      if (lzw) {
        // Predictor 2: each sample minus the one before it in its channel.
        for (size_t i = row.size() - 1; i >= 3; --i)
          row[i] = static_cast<uint8_t>(row[i] - row[i - 3]);
      } else {
        row = qvtest::EncodePackBits(row);
      }
      strip.insert(strip.end(), row.begin(), row.end());
    }
    out.strips.push_back(lzw ? qvtest::EncodeLzw(strip) : strip);
  }
  return out;
}

const TStrips& LzwStrips() {
  static const TStrips s = MakeStrips(true);
  return s;
}

const TStrips& PackBitsStrips() {
  static const TStrips s = MakeStrips(false);
  return s;
}

// A page of text: lines of word-sized clusters of glyph-like marks, with margins.
std::vector<std::vector<uint8_t>> TextPage() {
  std::mt19937 rng(7);
  std::vector<std::vector<uint8_t>> rows(kPageHeight, std::vector<uint8_t>(kPageWidth, 0));
  for (int line = 600; line + 60 < kPageHeight - 600; line += 100) {
    int x = 600;
    while (x < kPageWidth - 700) {
      const int letters = 2 + static_cast<int>(rng() % 8);
      for (int l = 0; l < letters; ++l) {
        // A glyph: a few strokes of a 40 x 60 cell.
        for (int stroke = 0; stroke < 3; ++stroke) {
          const bool vertical = rng() % 2 == 0;
          const int sx = x + static_cast<int>(rng() % 30), sy = line + static_cast<int>(rng() % 45);
          const int w = vertical ? 6 : 10 + static_cast<int>(rng() % 25),
                    h = vertical ? 15 + static_cast<int>(rng() % 40) : 6;
          for (int yy = sy; yy < sy + h && yy < kPageHeight; ++yy)
            for (int xx = sx; xx < sx + w && xx < kPageWidth; ++xx) rows[yy][xx] = 1;
        }
        x += 45;
      }
      x += 40;
    }
  }
  return rows;
}

const std::vector<uint8_t>& FaxPage(int compression) {
  static const auto page = TextPage();
  static std::vector<uint8_t> g4, g3;
  std::vector<uint8_t>& data = compression == 4 ? g4 : g3;
  if (data.empty())
    data = qvtest::EncodeFax(page, kPageWidth,
                             {.compression = compression, .twoD = true, .kFactor = 4});
  return data;
}

void Lzw(benchmark::State& state) {
  const TStrips& s = LzwStrips();
  std::vector<uint8_t> image(s.rowBytes * static_cast<size_t>(s.height));
  for (auto _ : state) {
    for (size_t i = 0; i < s.strips.size(); ++i) {
      auto decoder = TIFFLZWDecompress(s.strips[i].data(), s.strips[i].size(), 1);
      for (int r = 0; r < s.rowsPerStrip; ++r) {
        uint8_t* row = image.data() + (i * static_cast<size_t>(s.rowsPerStrip) + r) * s.rowBytes;
        if (decoder->Read(row, s.rowBytes) != static_cast<int64_t>(s.rowBytes))
          state.SkipWithError("short strip");
      }
    }
    benchmark::DoNotOptimize(image.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}

void PackBits(benchmark::State& state) {
  const TStrips& s = PackBitsStrips();
  std::vector<uint8_t> image(s.rowBytes * static_cast<size_t>(s.height));
  for (auto _ : state) {
    for (size_t i = 0; i < s.strips.size(); ++i) {
      size_t pos = 0;
      for (int r = 0; r < s.rowsPerStrip; ++r) {
        uint8_t* row = image.data() + (i * static_cast<size_t>(s.rowsPerStrip) + r) * s.rowBytes;
        TIFFPackBitsDecodeRow(s.strips[i].data(), s.strips[i].size(), pos, row, s.rowBytes, 1);
      }
    }
    benchmark::DoNotOptimize(image.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}

void Fax(benchmark::State& state, int compression) {
  const std::vector<uint8_t>& data = FaxPage(compression);
  const size_t rowBytes = (kPageWidth + 7) / 8;
  std::vector<uint8_t> image(rowBytes * kPageHeight);
  for (auto _ : state) {
    TTIFFFaxDecoder decoder(data.data(), data.size(), kPageWidth,
                            {compression, compression == 3 ? 1u : 0u, 0, 1});
    if (decoder.DecodeRows(image.data(), static_cast<ptrdiff_t>(rowBytes), kPageHeight) !=
        kPageHeight)
      state.SkipWithError("short page");
    benchmark::DoNotOptimize(image.data());
  }
  state.counters["compressed_kb"] = static_cast<double>(data.size()) / 1024;
  state.SetItemsProcessed(state.iterations() * kPageHeight);
}

}  // namespace

BENCHMARK(Lzw)
    ->Name("tiff_codecs/lzw_predictor2/6000x4000_rgb")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(PackBits)
    ->Name("tiff_codecs/packbits/6000x4000_rgb")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Fax, g4, 4)
    ->Name("tiff_codecs/g4/5100x6600")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Fax, g3_2d, 3)
    ->Name("tiff_codecs/g3_2d/5100x6600")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
