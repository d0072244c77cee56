// Fill order 2: every stored byte holds its bits in reverse order. A file written so, with
// the tag saying it, shows the same picture as the file written the usual way, whatever the
// compression that stores its rows.
#include <gtest/gtest.h>

#include "tests/io/tiff_codec_test_support.h"
#include "tests/io/tiff_test_builder.h"

using namespace tifftest;

namespace {

uint8_t Reversed(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | ((b >> i) & 1) << (7 - i));
  return r;
}

Bytes ReversedBytes(Bytes data) {
  for (uint8_t& b : data) b = Reversed(b);
  return data;
}

struct TFillCase {
  const char* name;
  int bits, samples, photometric, compression;
  bool planar = false;
};

// Samples that differ from row to row and from their neighbours, within `bits`.
uint32_t Sample(int x, int y, int c, int bits) {
  return static_cast<uint32_t>(x * 5 + y * 11 + c * 70 + (x * y) % 7) & ((1u << bits) - 1);
}

// The strips of a 13 x 6 picture stored as the case says (each plane a strip of its own).
std::vector<Bytes> Strips(const TFillCase& c, int w, int h) {
  std::vector<Bytes> strips;
  const int planes = c.planar ? c.samples : 1, perPixel = c.planar ? 1 : c.samples;
  for (int p = 0; p < planes; ++p) {
    std::vector<uint32_t> samples;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int s = 0; s < perPixel; ++s) samples.push_back(Sample(x, y, p + s, c.bits));
    const Bytes rows = PackRows(samples, w, h, perPixel, c.bits);
    const size_t rowBytes = rows.size() / static_cast<size_t>(h);
    Bytes stored;
    switch (c.compression) {
      case 5:
        stored = qvtest::EncodeLzw(rows);
        break;
      case 32773:
        for (int y = 0; y < h; ++y) {
          const Bytes packed = qvtest::EncodePackBits(
              Bytes(rows.begin() + static_cast<ptrdiff_t>(y * rowBytes),
                    rows.begin() + static_cast<ptrdiff_t>((y + 1) * rowBytes)));
          stored.insert(stored.end(), packed.begin(), packed.end());
        }
        break;
      case 4: {
        std::vector<std::vector<uint8_t>> pixels(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            pixels[static_cast<size_t>(y)].push_back(static_cast<uint8_t>(Sample(x, y, 0, 1)));
        stored = qvtest::EncodeFax(pixels, w, {.compression = 4});
        break;
      }
      default:
        stored = rows;
        break;
    }
    strips.push_back(stored);
  }
  return strips;
}

Bytes File(const TFillCase& c, int w, int h, bool reverse, bool tag) {
  std::vector<Bytes> strips = Strips(c, w, h);
  if (reverse)
    for (Bytes& s : strips) s = ReversedBytes(s);
  TFile f;
  f.pages.push_back(Page(w, h, c.samples, c.bits, c.photometric, c.compression, strips));
  if (c.planar) f.pages[0].Add(284, 3, {2});
  if (tag) f.pages[0].Add(266, 3, {2});
  return f.Build();
}

TEST(TiffFillOrder, TwoShowsTheSamePictureForEveryCompressionThatStoresBits) {
  const TFillCase cases[] = {
      {"1-bit grey, uncompressed", 1, 1, 1, 1},
      {"4-bit grey, uncompressed", 4, 1, 1, 1},
      {"8-bit grey, uncompressed", 8, 1, 1, 1},
      {"8-bit RGB, uncompressed", 8, 3, 2, 1},
      {"8-bit RGB in planes, uncompressed", 8, 3, 2, 1, true},
      {"1-bit grey, LZW", 1, 1, 1, 5},
      {"8-bit RGB, LZW", 8, 3, 2, 5},
      {"8-bit grey, PackBits", 8, 1, 1, 32773},
      {"1-bit grey, PackBits", 1, 1, 1, 32773},
      {"bilevel, Group 4 fax", 1, 1, 0, 4},
  };
  const int w = 13, h = 6;
  for (const TFillCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRead usual, twice, untagged;
    ReadTiff(File(c, w, h, false, false), usual);
    ReadTiff(File(c, w, h, true, true), twice);
    ReadTiff(File(c, w, h, true, false), untagged);
    ASSERT_FALSE(usual.aborted) << usual.error;
    ASSERT_FALSE(twice.aborted) << twice.error;
    EXPECT_EQ(twice.params.TIFF_FillOrder, 2);
    EXPECT_EQ(RGBA(twice), RGBA(usual));
    // The reversed bytes read the usual way are another picture (or none): the case shows
    // the fill order at work.
    EXPECT_TRUE(untagged.aborted || RGBA(untagged) != RGBA(usual));
  }
}

}  // namespace
