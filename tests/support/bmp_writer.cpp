/*
 * Builds BMP files byte by byte for the tests and checks decoded bitmaps against a known picture.
 * Put16 and Put32 append every number little-endian; TBmpSpec::Build lays out the file header,
 * info header, masks, palette and pixels from its fields. Rows24 and PictureBmp produce pixel data
 * for it. PictureColor defines each pixel of the ordinary picture from its position alone, so
 * PictureBmp can encode it and PictureDifference can compare any decoded bitmap against the same
 * function.
 */
#include "tests/support/bmp_writer.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "raster/bitmap.h"

namespace qvtest {

// Only the low 16 bits are kept, low byte first: 0x1234 appends 0x34, 0x12.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so 0x11223344 appends 44 33 22 11.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::vector<uint8_t> TBmpSpec::Build() const {
  std::vector<uint8_t> info;
  // A 12-byte header takes the core layout: 16-bit width and height, no compression or size
  // fields, and three-byte palette entries.
  const bool core = headerSize == 12;
  if (core) {
    Put32(info, 12);
    Put16(info, static_cast<uint32_t>(width));
    Put16(info, static_cast<uint32_t>(height));
    Put16(info, planes);
    Put16(info, bits);
  } else {
    Put32(info, headerSize);
    Put32(info, static_cast<uint32_t>(width));
    Put32(info, static_cast<uint32_t>(height));
    Put16(info, planes);
    Put16(info, bits);
    Put32(info, compression);
    Put32(info, static_cast<uint32_t>(pixels.size()));
    Put32(info, static_cast<uint32_t>(ppmX));
    Put32(info, static_cast<uint32_t>(ppmY));
    // A negative colorsUsed falls back to the palette's entry count, so a palette of 16 writes 16.
    Put32(info, static_cast<uint32_t>(colorsUsed >= 0 ? colorsUsed
                                                      : static_cast<int32_t>(palette.size())));
    Put32(info, 0);
    // Zero-pads the written fields up to headerSize, so larger headers get zeroed extra fields and
    // any masks land right after the declared header.
    info.resize(headerSize, 0);
    for (uint32_t m : masks) Put32(info, m);
  }
  // Each 0x00RRGGBB entry is stored blue, green, red, plus a zero byte outside the core layout.
  for (uint32_t c : palette) {
    info.push_back(static_cast<uint8_t>(c));
    info.push_back(static_cast<uint8_t>(c >> 8));
    info.push_back(static_cast<uint8_t>(c >> 16));
    if (!core) info.push_back(0);
  }
  std::vector<uint8_t> out;
  // The 14 bytes are the file header; a 40-byte header with 256 four-byte entries gives 14 + 40 +
  // 1024 = 1078.
  const uint32_t offset = pixelOffset >= 0 ? static_cast<uint32_t>(pixelOffset)
                                           : static_cast<uint32_t>(14 + info.size());
  const uint32_t size = fileSize >= 0 ? static_cast<uint32_t>(fileSize)
                                      : static_cast<uint32_t>(14 + info.size() + pixels.size());
  out.push_back('B');
  out.push_back('M');
  Put32(out, size);
  Put32(out, 0);
  Put32(out, offset);
  out.insert(out.end(), info.begin(), info.end());
  // With an explicit offset the bytes before the pixels are zero-padded, or cut, to exactly that
  // offset; without padToOffset the pixels follow the palette whatever the offset field says.
  if (pixelOffset >= 0 && padToOffset) out.resize(static_cast<size_t>(pixelOffset), 0);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

std::vector<uint8_t> Rows24(int32_t width, const std::vector<std::vector<uint32_t>>& rows) {
  std::vector<uint8_t> out;
  // Rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, rounded to 16.
  const size_t rowSize = (static_cast<size_t>(width) * 24 + 31) / 32 * 4;
  for (const auto& row : rows) {
    const size_t start = out.size();
    for (uint32_t c : row) {
      out.push_back(static_cast<uint8_t>(c));
      out.push_back(static_cast<uint8_t>(c >> 8));
      out.push_back(static_cast<uint8_t>(c >> 16));
    }
    // Rows are written in the order given; the caller chooses bottom-up or top-down.
    out.resize(start + rowSize, 0);
  }
  return out;
}

namespace {

// Palette entry i: every entry differs from its neighbours in all three channels.
uint32_t PaletteEntry(uint32_t i) {
  return (i << 16) | ((255 - i) << 8) | ((i * 7) & 255);
}

// Index x + 3y modulo 256: (2, 1) is 5.
uint32_t PaletteIndex(int32_t x, int32_t y) {
  return static_cast<uint32_t>(x + 3 * y) & 255;
}

}  // namespace

uint32_t PictureColor(TPictureKind kind, int32_t x, int32_t y) {
  switch (kind) {
    case TPictureKind::kPalette8:
      return 0xFF000000u | PaletteEntry(PaletteIndex(x, y));
    case TPictureKind::kRgb24:
      // Red 2x, green 4y, blue 3(x + y), each modulo 256: (1, 2) gives red 2, green 8, blue 9.
      return 0xFF000000u | (static_cast<uint32_t>(x * 2) & 255) << 16 |
             (static_cast<uint32_t>(y * 4) & 255) << 8 | (static_cast<uint32_t>((x + y) * 3) & 255);
    case TPictureKind::kRgba32:
      // Alpha (8x + y) modulo 256 over the 24-bit colour; (1, 2) has alpha 10.
      return (static_cast<uint32_t>(x * 8 + y) & 255) << 24 |
             (PictureColor(TPictureKind::kRgb24, x, y) & 0xFFFFFF);
  }
  return 0;
}

std::vector<uint8_t> PictureBmp(TPictureKind kind, int32_t width, int32_t height) {
  TBmpSpec spec;
  spec.width = width;
  spec.height = height;
  spec.bits = kind == TPictureKind::kPalette8 ? 8 : kind == TPictureKind::kRgb24 ? 24 : 32;
  if (kind == TPictureKind::kPalette8)
    for (uint32_t i = 0; i < 256; ++i) spec.palette.push_back(PaletteEntry(i));
  // Width 127 at 24 bits is 381 bytes, rounded up to 384.
  const size_t rowSize = (static_cast<size_t>(width) * spec.bits + 31) / 32 * 4;
  // Starting at the last picture row stores the rows bottom-up, as a positive height declares.
  for (int32_t y = height - 1; y >= 0; --y) {
    std::vector<uint8_t> row;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t c = PictureColor(kind, x, y);
      if (kind == TPictureKind::kPalette8) {
        // Palette pixels store only their index; the colour comes from the 256-entry palette.
        row.push_back(static_cast<uint8_t>(PaletteIndex(x, y)));
        continue;
      }
      // Blue, green, red (and alpha), as BMP stores them.
      for (int shift : {0, 8, 16}) row.push_back(static_cast<uint8_t>(c >> shift));
      if (kind == TPictureKind::kRgba32) row.push_back(static_cast<uint8_t>(c >> 24));
    }
    row.resize(rowSize, 0);
    spec.pixels.insert(spec.pixels.end(), row.begin(), row.end());
  }
  return spec.Build();
}

std::string PictureDifference(TQVBitmap& bitmap, TPictureKind kind) {
  // Alpha bytes are read straight from the channel's scanline, one byte per pixel.
  TQVBitmap* alpha = bitmap.AlphaChannelOpt();
  for (int32_t y = 0; y < bitmap.Height(); ++y)
    for (int32_t x = 0; x < bitmap.Width(); ++x) {
      const TRGB c = bitmap.Pixels(x, y);
      const uint32_t a =
          alpha != nullptr ? static_cast<const uint8_t*>(alpha->Scanline(y))[x] : 255;
      const uint32_t shown = a << 24 | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
      uint32_t want = PictureColor(kind, x, y);
      // Without a channel the expected alpha is forced to 0xFF, so a kRgba32 picture decoded
      // without alpha is compared on colour only.
      if (alpha == nullptr) want |= 0xFF000000u;
      if (shown == want) continue;
      char text[96];
      // Reports only the first mismatch in row order, with both values as 0xAARRGGBB.
      std::snprintf(text, sizeof text, "(%d, %d) is %08X, not %08X", x, y, shown, want);
      return text;
    }
  return "";
}

std::string WritePictureBmp(const std::string& path, TPictureKind kind, int32_t width,
                            int32_t height) {
  const std::vector<uint8_t> bytes = PictureBmp(kind, width, height);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Throws when the file cannot be opened or written.
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

}  // namespace qvtest
