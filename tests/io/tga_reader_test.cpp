// The Targa reader on files built field by field: origins and mirroring, every depth, the
// alpha rule, colour maps from any first entry, packets that go on into the next row, the
// footer and extension area, the files it must refuse and data that ends early.
#include <gtest/gtest.h>

#include <random>

#include "io/tga/tga_extension.h"
#include "io/tga/tga_rows.h"
#include "tests/io/simple_formats_support.h"

namespace {

using qvtest::TReadResult;
using simpletest::ExpectCleanFailure;
using simpletest::Pixels;
using simpletest::ReadTga;
using simpletest::TTgaExtension;
using simpletest::TTgaSpec;

// Blue, green, red bytes of 0xRRGGBB colours.
std::vector<uint8_t> BGR(std::initializer_list<uint32_t> colours) {
  std::vector<uint8_t> out;
  for (uint32_t c : colours) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
    out.push_back(static_cast<uint8_t>(c >> 16));
  }
  return out;
}

// Descriptor bit 4 mirrors left to right and bit 5 stores rows top-down; the plain and run-length
// paths must agree on every corner.
TEST(TgaReader, EachOriginShowsTheFirstStoredPixelInItsCorner) {
  // Stored rows: A B, then C D.
  const uint32_t A = 0x102030, B = 0x405060, C = 0x708090, D = 0xA0B0C0;
  struct TCase {
    uint8_t descriptor;
    std::vector<uint32_t> shown;
  };
  const std::vector<TCase> cases = {
      {0x00, {C, D, A, B}},  // bottom left
      {0x10, {D, C, B, A}},  // bottom right
      {0x20, {A, B, C, D}},  // top left
      {0x30, {B, A, D, C}},  // top right
  };
  for (const TCase& c : cases) {
    for (bool rle : {false, true}) {
      SCOPED_TRACE(std::to_string(c.descriptor) + (rle ? " run-length" : " plain"));
      TTgaSpec spec;
      spec.descriptor = c.descriptor;
      if (rle) {
        // One raw packet of all four pixels, going on across the row end.
        spec.imageType = 10;
        // Packet header 3 has its high bit clear, marking raw pixels, and counts 3 + 1 = 4 pixels,
        // two more than one row of width 2 holds.
        spec.pixels = {3};
        const std::vector<uint8_t> raw = BGR({A, B, C, D});
        spec.pixels.insert(spec.pixels.end(), raw.begin(), raw.end());
      } else {
        spec.pixels = BGR({A, B, C, D});
      }
      TReadResult r;
      std::unique_ptr<TQVMask> alpha;
      ReadTga(spec.Build(), r, alpha);
      ASSERT_FALSE(r.aborted) << r.error;
      EXPECT_EQ(Pixels(r.bitmap), c.shown);
    }
  }
  // One bit per pixel, mirrored: the bits of each row reversed.
  TTgaSpec bits;
  // Image type 3 at depth 1 is one grey bit per pixel, read into a qv1g bitmap.
  bits.imageType = 3;
  bits.depth = 1;
  bits.width = 10;
  bits.height = 1;
  // 0x30 sets both bits, but with height 1 only the right-to-left flip shows.
  bits.descriptor = 0x30;
  bits.pixels = {0xC0, 0x40};  // 1100000001
  TReadResult r;
  std::unique_ptr<TQVMask> alpha;
  ReadTga(bits.Build(), r, alpha);
  ASSERT_FALSE(r.aborted) << r.error;
  ASSERT_EQ(r.bitmap.PixelFormat(), qv1g);
  // Reversing the ten bits 1100000001 gives 1000000011; the last six bits of the second byte are
  // padding and are not read.
  const bool expected[10] = {true, false, false, false, false, false, false, false, true, true};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(r.bitmap.Pixels_qv1g(x, 0), expected[x]) << x;
}

TEST(TgaReader, EveryDepth) {
  struct TCase {
    const char* name;
    TTgaSpec spec;
    std::vector<uint32_t> shown;  // 0xAARRGGBB when the file has alpha
    int32_t bits, samples;
  };
  std::vector<TCase> cases;
  {
    // 5-5-5 words: full scale is white, the attribute bit is alpha when the descriptor says so.
    TTgaSpec s;
    s.width = 3;
    s.height = 1;
    s.depth = 16;
    // 0x21 is top-down plus an alpha depth of 1 in the low four bits.
    s.descriptor = 0x21;
    // Traced: 0xFFFF has all three fields at 31 and the top bit set, so opaque white; 0x001F is
    // blue 31 with the top bit clear, alpha 0; 0x83E0 has green 31 and the top bit set.
    s.pixels = {0xFF, 0xFF, 0x1F, 0x00, 0xE0, 0x83};  // 0xFFFF, 0x001F, 0x83E0
    cases.push_back(
        {"16 bits with an attribute bit", s, {0xFFFFFFFF, 0x000000FF, 0xFF00FF00}, 5, 3});
    // Without alpha bits in the descriptor no mask is made, so the expected values lack the alpha
    // byte.
    s.descriptor = 0x20;
    cases.push_back({"16 bits", s, {0xFFFFFF, 0x0000FF, 0x00FF00}, 5, 3});
  }
  {
    TTgaSpec s;
    s.width = 2;
    s.height = 1;
    s.depth = 32;
    // Each pixel is blue, green, red, alpha: 1, 2, 3, 200 reads as 0xC8030201, although the
    // descriptor gives no alpha bits.
    s.pixels = {1, 2, 3, 200, 4, 5, 6, 0};
    cases.push_back({"32 bits", s, {0xC8030201, 0x00060504}, 8, 4});
  }
  {
    TTgaSpec s;
    s.imageType = 3;
    s.depth = 8;
    s.width = 2;
    s.height = 1;
    s.pixels = {0, 200};
    cases.push_back({"grey", s, {0x000000, 0xC8C8C8}, 8, 1});
    s.depth = 16;
    // 0x28 is top-down with 8 alpha bits, so each pixel is a grey byte then an alpha byte: (10,
    // 255) gives 0xFF0A0A0A.
    s.descriptor = 0x28;
    s.pixels = {10, 255, 200, 0};
    cases.push_back({"grey and alpha", s, {0xFF0A0A0A, 0x00C8C8C8}, 8, 2});
  }
  {
    TTgaSpec s;
    s.imageType = 1;
    s.depth = 8;
    s.colorMapType = 1;
    s.mapLength = 2;
    s.entrySize = 24;
    s.colorMap = BGR({0x112233, 0x445566});
    s.width = 2;
    s.height = 1;
    // Indices 1 then 0 swap the two map entries in the output.
    s.pixels = {1, 0};
    cases.push_back({"colour map of 24 bits", s, {0x445566, 0x112233}, 8, 1});
    s.entrySize = 15;
    // Little-endian words 0x7C00 (red field 31) and 0x001F (blue field 31); indices 1, 0 then show
    // blue before red.
    s.colorMap = {0x00, 0x7C, 0x1F, 0x00};  // red, blue
    cases.push_back({"colour map of 15 bits", s, {0x0000FF, 0xFF0000}, 8, 1});
    s.entrySize = 32;
    // Entries are blue, green, red, alpha: index 1 gives 0xFF060504 and index 0 gives 0x80030201.
    s.colorMap = {1, 2, 3, 128, 4, 5, 6, 255};
    cases.push_back({"colour map of 32 bits", s, {0xFF060504, 0x80030201}, 8, 1});
  }
  for (TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TReadResult r;
    std::unique_ptr<TQVMask> alpha;
    ReadTga(c.spec.Build(), r, alpha);
    ASSERT_FALSE(r.aborted) << r.error;
    EXPECT_EQ(Pixels(r.bitmap, alpha.get()), c.shown);
    EXPECT_EQ(r.params.BitsPerSample, c.bits);
    EXPECT_EQ(r.params.SamplesPerPixel, c.samples);
  }
}

TEST(TgaReader, AlphaThatIsAllZeroIsNoAlpha) {
  TTgaSpec s;
  s.depth = 32;
  // A 2 x 2 image whose four alpha bytes are all 0.
  s.pixels = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
  TReadResult clear;
  std::unique_ptr<TQVMask> none;
  ReadTga(s.Build(), clear, none);
  ASSERT_FALSE(clear.aborted);
  // All-zero alpha yields no mask at all.
  EXPECT_EQ(none, nullptr);

  s.pixels[11] = 1;  // one alpha byte of 1: the file's alpha holds
  TReadResult some;
  std::unique_ptr<TQVMask> mask;
  ReadTga(s.Build(), some, mask);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->GetPixel(0, 1), 1);  // top-down: the third pixel is (0, 1)
  EXPECT_EQ(mask->GetPixel(0, 0), 0);
  // The mask bounds close around the single nonzero pixel.
  EXPECT_EQ(mask->X1, 0);
  EXPECT_EQ(mask->Y1, 1);
  EXPECT_EQ(mask->X2, 0);
  EXPECT_EQ(mask->Y2, 1);

  TReadResult ignored;
  std::unique_ptr<TQVMask> kept;
  // The fourth argument asks the reader to ignore alpha, so the same file gives no mask.
  ReadTga(s.Build(), ignored, kept, true);
  EXPECT_EQ(kept, nullptr);
}

TEST(TgaReader, AColourMapFromEntry10KeepsTheGenericColoursBelow) {
  TTgaSpec s;
  s.imageType = 1;
  s.depth = 8;
  s.colorMapType = 1;
  s.firstEntry = 10;
  s.mapLength = 2;
  s.entrySize = 24;
  s.colorMap = BGR({0xABCDEF, 0x123456});
  s.width = 3;
  s.height = 1;
  s.pixels = {11, 3, 10};
  TReadResult r;
  std::unique_ptr<TQVMask> alpha;
  ReadTga(s.Build(), r, alpha);
  ASSERT_FALSE(r.aborted) << r.error;
  // Generic entry i = 32r + 4g + b: red 32r + 28, green 32g + 28, blue 64b + 60.
  auto generic = [](int i) {
    return TRGB{uint8_t(64 * (i & 3) + 60), uint8_t(32 * ((i >> 2) & 7) + 28),
                uint8_t(32 * (i >> 5) + 28)};
  };
  // The map grows to first entry plus length, 10 + 2 = 12, with the slots below 10 filled from the
  // generic colours.
  ASSERT_EQ(r.params.ColorMapCount(), 12);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(r.params.ColorMap()[i], generic(i)) << i;
  EXPECT_EQ(r.params.ColorMap()[10], (TRGB{0xEF, 0xCD, 0xAB}));
  EXPECT_EQ(r.params.ColorMap()[11], (TRGB{0x56, 0x34, 0x12}));
  EXPECT_FALSE(r.params.TGA_GrayLevel);
  // Index 3 is generic: blue 64 * 3 + 60 = 0xFC, green and red 28 = 0x1C, shown as 0x1C1CFC.
  EXPECT_EQ(Pixels(r.bitmap), (std::vector<uint32_t>{0x123456, 0x1C1CFC, 0xABCDEF}));
}

TEST(TgaReader, PacketsGoOnIntoTheNextRow) {
  // 3 x 2, top-down: a run of 4 (A) over the row end, then a raw packet of 2 (B, C).
  const uint32_t A = 0x0A0B0C, B = 0x010203, C = 0xF0E0D0;
  TTgaSpec s;
  s.imageType = 10;
  s.width = 3;
  s.height = 2;
  s.pixels = BGR({A});
  // 0x83 has the high bit set, a run of 3 + 1 = 4 copies of A: three fill row 0 and one starts row
  // 1.
  s.pixels.insert(s.pixels.begin(), 0x83);
  // 0x01 is a raw packet of 2 pixels, B then C, completing row 1.
  s.pixels.push_back(0x01);
  const std::vector<uint8_t> raw = BGR({B, C});
  s.pixels.insert(s.pixels.end(), raw.begin(), raw.end());
  TReadResult r;
  std::unique_ptr<TQVMask> alpha;
  ReadTga(s.Build(), r, alpha);
  ASSERT_FALSE(r.aborted) << r.error;
  EXPECT_EQ(Pixels(r.bitmap), (std::vector<uint32_t>{A, A, A, A, B, C}));

  // A run far longer than the image stops at its end.
  TTgaSpec over;
  over.imageType = 10;
  over.width = 2;
  over.height = 1;
  // 0xFF is a run of 128 copies of (1, 2, 3); the image needs only 2, so the second packet is
  // never used.
  over.pixels = {0xFF, 1, 2, 3, 0xFF, 4, 5, 6};
  TReadResult o;
  ReadTga(over.Build(), o, alpha);
  ASSERT_FALSE(o.aborted);
  EXPECT_EQ(Pixels(o.bitmap), (std::vector<uint32_t>{0x030201, 0x030201}));
}

TEST(TgaReader, FooterAndExtensionArea) {
  TTgaSpec s;
  s.pixels = BGR({1, 2, 3, 4});
  // The 8-byte id holds a NUL after "scan", and the descriptor parameter stops there.
  s.id = std::string("scan\0pad", 8);
  s.xOrigin = 7;
  s.yOrigin = 9;
  TReadResult plain;
  std::unique_ptr<TQVMask> alpha;
  ReadTga(s.Build(), plain, alpha);
  ASSERT_FALSE(plain.aborted);
  // With neither footer nor extension, the date, gamma and aspect keep their defaults: today, 2.2
  // and 1.
  EXPECT_DOUBLE_EQ(plain.params.TGA_Date, QVTodayAsDate());
  EXPECT_DOUBLE_EQ(plain.params.TGA_Gamma, 2.2);
  EXPECT_DOUBLE_EQ(plain.params.TGA_AspectRatio, 1);
  EXPECT_EQ(plain.params.TGA_Descriptor, "scan");
  EXPECT_EQ(plain.params.TGA_XPos, 7);
  EXPECT_EQ(plain.params.TGA_YPos, 9);
  // Image type 2 is uncompressed.
  EXPECT_FALSE(plain.params.TGA_Compressed);

  TTgaExtension e;
  e.author = "Ada";
  e.jobName = "harbour";
  const uint16_t date[6] = {3, 4, 2021, 5, 6, 7};
  std::copy(date, date + 6, e.date);
  e.key[0] = 10, e.key[1] = 20, e.key[2] = 30;
  e.aspect[0] = 3, e.aspect[1] = 2;
  e.gamma[0] = 18, e.gamma[1] = 10;
  s.footer = true;
  // With footer set, Build places the extension after the pixels and writes its offset into the
  // footer.
  s.extension = e.Build();
  TReadResult full;
  ReadTga(s.Build(), full, alpha);
  ASSERT_FALSE(full.aborted);
  EXPECT_EQ(full.params.TGA_Author, "Ada");
  EXPECT_EQ(full.params.TGA_ImageName, "harbour");
  double expected = 0;
  ASSERT_TRUE(TgaEncodeDateTime(2021, 3, 4, 5, 6, 7, expected));
  // 4 March 2021 is day 44259 after 30 December 1899.
  EXPECT_DOUBLE_EQ(expected, 44259 + (5 * 3600 + 6 * 60 + 7) / 86400.0);
  EXPECT_DOUBLE_EQ(full.params.TGA_Date, expected);
  EXPECT_EQ(full.params.TGA_Background, (TRGB{30, 20, 10}));
  // Aspect 3 / 2 = 1.5 and gamma 18 / 10 = 1.8.
  EXPECT_DOUBLE_EQ(full.params.TGA_AspectRatio, 1.5);
  EXPECT_DOUBLE_EQ(full.params.TGA_Gamma, 1.8);
  // The footer and extension leave the decoded pixels unchanged.
  EXPECT_EQ(Pixels(full.bitmap), Pixels(plain.bitmap));

  // A date the calendar does not have leaves today's.
  e.date[0] = 2, e.date[1] = 30;
  s.extension = e.Build();
  TReadResult february;
  ReadTga(s.Build(), february, alpha);
  EXPECT_DOUBLE_EQ(february.params.TGA_Date, QVTodayAsDate());
}

TEST(TgaReader, RefusesWhatItCannotShow) {
  struct TCase {
    const char* name;
    TTgaSpec spec;
  };
  std::vector<TCase> cases;
  TTgaSpec base;
  base.pixels = BGR({1, 2, 3, 4});
  // Each case copies the valid 2 x 2, 24-bit base and makes one change, so only that change can
  // cause the refusal.
  auto with = [&](const char* name, auto change) {
    TTgaSpec s = base;
    change(s);
    cases.push_back({name, s});
  };
  with("image type 0", [](TTgaSpec& s) { s.imageType = 0; });
  with("depth 15", [](TTgaSpec& s) { s.depth = 15; });
  with("depth 4", [](TTgaSpec& s) { s.depth = 4; });
  with("run-length 1 bit", [](TTgaSpec& s) {
    s.imageType = 11, s.depth = 1, s.pixels = {0x81, 0xFF};
  });
  with("width 0", [](TTgaSpec& s) { s.width = 0; });
  with("height 0", [](TTgaSpec& s) { s.height = 0; });
  with("colour-map entries of 8 bits", [](TTgaSpec& s) {
    s.imageType = 1, s.depth = 8, s.colorMapType = 1, s.mapLength = 2, s.entrySize = 8,
    s.colorMap = {1, 2};
  });
  with("colour map past the end", [](TTgaSpec& s) {
    // 200 entries of 3 bytes need 600 bytes, yet only 3 are present.
    s.imageType = 1, s.depth = 8, s.colorMapType = 1, s.mapLength = 200, s.entrySize = 24,
    s.colorMap = {1, 2, 3};
    s.pixels.clear();
  });
  with("colour-mapped with 16-bit indices", [](TTgaSpec& s) {
    s.imageType = 1, s.depth = 16, s.colorMapType = 1, s.mapLength = 1, s.entrySize = 24,
    s.colorMap = {1, 2, 3};
  });
  // The header promises far more pixels than the few bytes present, and these cases expect a
  // refusal.
  with("65535 x 65535 in a few bytes", [](TTgaSpec& s) { s.width = s.height = 65535; });
  with("20000 x 20000 in a few bytes", [](TTgaSpec& s) { s.width = s.height = 20000; });
  with("20000 x 20000 run-length", [](TTgaSpec& s) {
    // One run packet of 128 pixels stands for 400 million.
    s.imageType = 10, s.width = s.height = 20000, s.pixels = {0xFF, 1, 2, 3};
  });
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TReadResult r;
    std::unique_ptr<TQVMask> alpha;
    ReadTga(c.spec.Build(), r, alpha);
    ExpectCleanFailure(r);
    // A refused file also leaves no mask.
    EXPECT_EQ(alpha, nullptr);
  }
  TReadResult shortHeader;
  std::unique_ptr<TQVMask> alpha;
  // Four bytes are fewer than the 18-byte header; only the abort flag is checked here.
  ReadTga({0, 0, 2, 0}, shortHeader, alpha);
  EXPECT_TRUE(shortHeader.aborted);
}

TEST(TgaReader, DataThatEndsEarlyLeavesBlackOpaqueRows) {
  // 2 x 3 bottom-up with alpha, data for one row and a half: the rows not reached (the top)
  // are black and opaque.
  TTgaSpec s;
  s.depth = 32;
  // 0x08 means bottom-up rows with 8 alpha bits.
  s.descriptor = 0x08;
  s.width = 2;
  s.height = 3;
  // Three pixels: the whole bottom row and the first pixel of the middle row.
  s.pixels = {1, 2, 3, 50, 4, 5, 6, 60, 7, 8, 9, 70};
  TReadResult r;
  std::unique_ptr<TQVMask> alpha;
  ReadTga(s.Build(), r, alpha);
  ASSERT_FALSE(r.aborted) << r.error;
  ASSERT_NE(alpha, nullptr);
  // Traced top-down: the top row was never reached; the middle row has pixel (7, 8, 9, 70) =
  // 0x46090807, then a missing one; the bottom row is the first stored, with alpha 50 = 0x32 and
  // 60 = 0x3C.
  EXPECT_EQ(Pixels(r.bitmap, alpha.get()),
            (std::vector<uint32_t>{0xFF000000, 0xFF000000, 0x46090807, 0xFF000000, 0x32030201,
                                   0x3C060504}));

  // A run-length file cut inside a raw packet.
  TTgaSpec rle;
  rle.imageType = 10;
  rle.width = 3;
  rle.height = 1;
  // 0x02 is a raw packet of 3 pixels, but only 5 bytes follow: one whole pixel and part of the
  // next.
  rle.pixels = {0x02, 1, 2, 3, 4, 5};
  TReadResult cut;
  ReadTga(rle.Build(), cut, alpha);
  ASSERT_FALSE(cut.aborted);
  // Only the complete pixel is kept; the partial and missing ones are zero, and the read still
  // succeeds.
  EXPECT_EQ(Pixels(cut.bitmap), (std::vector<uint32_t>{0x030201, 0, 0}));
}

TEST(TgaReader, PreviewFillsTheParametersOnly) {
  TTgaSpec s;
  // Type 11 is run-length grey; no pixel bytes are given, since a preview reads only the header.
  s.imageType = 11;
  s.depth = 8;
  s.width = 640;
  s.height = 480;
  TReadResult r;
  std::unique_ptr<TQVMask> alpha;
  ReadTga(s.Build(), r, alpha, false, true);
  ASSERT_FALSE(r.aborted);
  EXPECT_TRUE(r.bitmap.IsEmpty());
  EXPECT_EQ(r.params.Width, 640);
  EXPECT_EQ(r.params.Height, 480);
  EXPECT_TRUE(r.params.TGA_Compressed);
  EXPECT_TRUE(r.params.TGA_GrayLevel);
  EXPECT_EQ(r.params.ImageCount(), 1);
}

TEST(TgaRows, VectorSplitEqualsThePlainLoop) {
  // A fixed seed gives the same input on every run.
  std::mt19937 rng(3);
  std::vector<uint8_t> src(4 * 70);
  for (uint8_t& v : src) v = static_cast<uint8_t>(rng());
  TTgaPixelForm form;
  form.kind = TTgaPixel::Colour32;
  form.bytes = 4;
  // Every count from 0 to 70 is tried, so short and uneven lengths are covered too.
  for (int32_t n = 0; n <= 70; ++n) {
    // Both outputs are pre-filled with 0xAA, so a write past n pixels, or a missed one, shows as a
    // difference.
    std::vector<uint8_t> bgr(3 * 70, 0xAA), alpha(70, 0xAA), bgr2 = bgr, alpha2 = alpha;
    TgaDecodePixels(form, src.data(), n, bgr.data(), alpha.data());
    TgaSplitBGRAPlain(src.data(), n, bgr2.data(), alpha2.data());
    ASSERT_EQ(bgr, bgr2) << n;
    ASSERT_EQ(alpha, alpha2) << n;
  }
}

}  // namespace
