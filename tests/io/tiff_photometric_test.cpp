// Colour spaces of TIFF files against references computed here: YCbCr outside JPEG against the
// same picture stored as RGB, separated CMYK (contiguous and in planes, 8 and 16 bits) and
// 16-bit palettes against the pixel each sample defines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "raster/color_cmyk.h"
#include "tests/io/tiff_test_builder.h"

using namespace tifftest;

namespace {

// A picture whose colour is constant over each 2 x 2 block and whose brightness changes from
// pixel to pixel: a grey offset added to all three channels changes luma only, so YCbCr with
// chroma subsampled to the block loses nothing but rounding.
uint32_t BlockColour(int x, int y, int c) {
  const int bx = x / 2, by = y / 2;
  const int base[3] = {60 + 23 * bx + 7 * by, 90 + 31 * by - 5 * bx, 70 + 13 * (bx + by) % 90};
  return static_cast<uint32_t>(base[c] + 5 * (x % 2) + 9 * (y % 2) + (x + y) % 3);
}

TEST(TiffPhotometric, YCbCrSubsampledStripsShowTheirRgbTwin) {
  const int w = 10, h = 6;
  std::vector<uint32_t> rgb;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) rgb.push_back(BlockColour(x, y, c));
  TFile twin;
  twin.pages.push_back(Page(w, h, 3, 8, 2, 1, {PackRows(rgb, w, h, 3, 8)}));
  TRead expected;
  ReadTiff(twin.Build(), expected);
  ASSERT_FALSE(expected.aborted) << expected.error;

  const auto colour = [&](int x, int y, int c) {
    return static_cast<double>(rgb[(static_cast<size_t>(y) * w + x) * 3 + c]);
  };
  const auto luma = [&](int x, int y) {
    return 0.299 * colour(x, y, 0) + 0.587 * colour(x, y, 1) + 0.114 * colour(x, y, 2);
  };
  // Cb (blue) or Cr (red) of a pixel, rounded: the same for every pixel of its block.
  const auto chroma = [&](int x, int y, int channel, double scale) {
    return static_cast<int>(std::lround(128 + (colour(x, y, channel) - luma(x, y)) / scale));
  };
  for (const auto& [bw, bh] : {std::pair{2, 1}, {2, 2}}) {
    SCOPED_TRACE(std::to_string(bw) + " x " + std::to_string(bh));
    const int sh = bw, sv = bh;
    const TFile f = YCbCrFile(
        w, h, sh, sv, [&](int x, int y) { return static_cast<int>(std::lround(luma(x, y))); },
        [&](int bx, int by) { return chroma(bx * sh, by * sv, 2, 1.772); },
        [&](int bx, int by) { return chroma(bx * sh, by * sv, 0, 1.402); });
    TRead r;
    ReadTiff(f.Build(), r);
    ASSERT_FALSE(r.aborted) << r.error;
    ASSERT_EQ(r.bitmap.Width(), w);
    ASSERT_EQ(r.bitmap.Height(), h);
    const Bytes shown = RGBA(r), want = RGBA(expected);
    // Rounding when stored and cutting when shown: at most two levels.
    for (size_t i = 0; i < want.size(); ++i)
      ASSERT_LE(std::abs(int{shown[i]} - int{want[i]}), 2)
          << "pixel " << (i / 4) % w << "," << (i / 4) / w << " channel " << i % 4;
  }
}

// The pixel that CMYK levels (0: no ink) define: the global conversion takes them inverted.
uint32_t CmykPixel(uint8_t c, uint8_t m, uint8_t y, uint8_t k) {
  const TRGB rgb = QVCMYK2RGB(TCMYK{static_cast<uint8_t>(255 - c), static_cast<uint8_t>(255 - m),
                                    static_cast<uint8_t>(255 - y), static_cast<uint8_t>(255 - k)});
  return 0xFF000000u | uint32_t{rgb.r} << 16 | uint32_t{rgb.g} << 8 | rgb.b;
}

TEST(TiffPhotometric, SeparatedCmykContiguousAndInPlanesShowTheirInk) {
  const int w = 7, h = 3;
  const auto ink = [](int x, int y, int c) {
    return static_cast<uint32_t>((x * 37 + y * 61 + c * 53 + x * y * c) % 256);
  };
  for (int bits : {8, 16}) {
    for (bool planar : {false, true}) {
      SCOPED_TRACE(std::to_string(bits) + " bits" + (planar ? ", planes" : ", contiguous"));
      // 16-bit samples carry the 8-bit level in their high byte and noise in the low one.
      const auto sample = [&](int x, int y, int c) {
        return bits == 8 ? ink(x, y, c) : ink(x, y, c) << 8 | ((x + c) * 29 & 255);
      };
      std::vector<Bytes> strips;
      for (int p = 0; p < (planar ? 4 : 1); ++p) {
        std::vector<uint32_t> samples;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            for (int c = 0; c < (planar ? 1 : 4); ++c)
              samples.push_back(sample(x, y, planar ? p : c));
        strips.push_back(PackRows(samples, w, h, planar ? 1 : 4, bits));
      }
      TFile f;
      f.pages.push_back(Page(w, h, 4, bits, 5, 1, strips));
      if (planar) f.pages[0].Add(284, 3, {2});
      TRead r;
      ReadTiff(f.Build(), r);
      ASSERT_FALSE(r.aborted) << r.error;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          EXPECT_EQ(
              Pixel(r, x, y),
              CmykPixel(static_cast<uint8_t>(ink(x, y, 0)), static_cast<uint8_t>(ink(x, y, 1)),
                        static_cast<uint8_t>(ink(x, y, 2)), static_cast<uint8_t>(ink(x, y, 3))))
              << x << "," << y;
    }
  }
}

TEST(TiffPhotometric, SixteenBitPaletteShowsEachEntryByItsHighByte) {
  const int w = 6, h = 4;
  const size_t entries = size_t{1} << 16;
  // Indices spread over the whole range; the map differs in every channel and entry.
  const auto index = [](int x, int y) {
    return static_cast<uint32_t>((x * 9973 + y * 30011) & 0xFFFF);
  };
  const auto entry = [](size_t i, int c) {
    const size_t high = ((i >> 8) * 37 + (i & 0xFF) * (3 + c) + 85 * c) & 0xFF;
    return static_cast<uint64_t>(high << 8 | (i & 0xFF));
  };
  std::vector<uint64_t> map(3 * entries);
  for (int c = 0; c < 3; ++c)
    for (size_t i = 0; i < entries; ++i) map[c * entries + i] = entry(i, c);
  std::vector<uint32_t> samples;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) samples.push_back(index(x, y));
  TFile f;
  f.pages.push_back(Page(w, h, 1, 16, 3, 1, {PackRows(samples, w, h, 1, 16)}));
  f.pages[0].Add(320, 3, map);
  TRead r;
  ReadTiff(f.Build(), r);
  ASSERT_FALSE(r.aborted) << r.error;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = index(x, y);
      const uint32_t want = 0xFF000000u | static_cast<uint32_t>(entry(i, 0) >> 8) << 16 |
                            static_cast<uint32_t>(entry(i, 1) >> 8) << 8 |
                            static_cast<uint32_t>(entry(i, 2) >> 8);
      EXPECT_EQ(Pixel(r, x, y), want) << x << "," << y;
    }
}

}  // namespace
