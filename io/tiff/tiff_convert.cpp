/*
 * Turns rows of decoded TIFF samples into bitmap rows. TIFFConvertRow takes a TTIFFConvert
 * description and hands the row to one helper per colour kind. Then, when an alpha row is given
 * and AlphaIndex names a sample of the pixel, it copies that sample into the mask. For associated
 * alpha it then divides the colours back out, but only for 24-bit RGB or 8-bit grey targets.
 * 16-bit samples are read as host-order words; where the target has 8 bits, the high byte is kept.
 * Packed 1-bit rows and subsampled YCbCr blocks go through TIFFCopyBits and TIFFConvertYCbCr
 * instead.
 */
#include "io/tiff/tiff_convert.h"

#include <algorithm>
#include <cstring>

#include "raster/color_cmyk.h"
#include "raster/convert.h"
#include "raster/rgb_rows.h"

namespace {

// Pixels converted per pass where a row goes through a small buffer.
constexpr int32_t kBlock = 256;

// memcpy lets the word start at any byte of the sample buffer, whatever its alignment.
uint16_t Word(const uint8_t* p) {
  uint16_t w;
  std::memcpy(&w, p, 2);
  return w;
}

void PutWord(uint8_t* p, uint16_t w) {
  std::memcpy(p, &w, 2);
}

// The byte of sample i: bytes as they are, words by their high byte.
struct TByteOf {
  const uint8_t* s;
  bool wide;
  uint8_t operator()(int64_t i) const {
    return wide ? static_cast<uint8_t>(Word(s + 2 * i) >> 8) : s[i];
  }
};

void GreyRow(const TTIFFConvert& c, const uint8_t* s, int32_t width, uint8_t* dst) {
  const int32_t n = c.Samples;
  if (c.Wide) {
    // Signed maps two's complement to offset binary (0x8000 becomes 0, 0 becomes 0x8000), and
    // Invert turns zero into white; one XOR applies both.
    const uint16_t flip = static_cast<uint16_t>((c.Signed ? 0x8000 : 0) ^ (c.Invert ? 0xFFFF : 0));
    for (int32_t x = 0; x < width; ++x) {
      const uint16_t g = static_cast<uint16_t>(Word(s + 2 * int64_t{x} * n) ^ flip);
      if (c.Format == qv16g) {
        PutWord(dst + 2 * int64_t{x}, g);
      } else {
        // With Shift16 8, 0xABCD gives 0xAB; with 4 for 12-bit data, 0x0FFF gives 0xFF, and a
        // stray 0x1000 gives 256, which min clamps to 255.
        const uint8_t level = static_cast<uint8_t>(std::min(255, g >> c.Shift16));
        if (c.Format == qv8g) {
          dst[x] = level;
        } else {
          uint8_t* o = dst + 3 * int64_t{x};
          o[0] = o[1] = o[2] = level;
        }
      }
    }
  } else {
    const uint8_t flip = static_cast<uint8_t>((c.Signed ? 0x80 : 0) ^ (c.Invert ? 0xFF : 0));
    // With one sample per pixel and no flip, the bytes are already grey levels and are copied or
    // widened as a whole row.
    if (n == 1 && flip == 0) {
      if (c.Format == qv8g)
        std::memcpy(dst, s, static_cast<size_t>(width));
      else
        QVConvertRow(qv8g, qv24RGB, s, dst, width, TQVConvertContext{});
    } else {
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t g = static_cast<uint8_t>(s[int64_t{x} * n] ^ flip);
        if (c.Format == qv8g) {
          dst[x] = g;
        } else {
          uint8_t* o = dst + 3 * int64_t{x};
          o[0] = o[1] = o[2] = g;
        }
      }
    }
  }
}

void RGBRow(const TTIFFConvert& c, const uint8_t* s, int32_t width, uint8_t* dst) {
  const int32_t n = c.Samples;
  if (c.Wide) {
    // Each pixel's first three words are copied as they stand; extra samples are skipped by
    // stepping n words.
    if (c.Format == qv48RGB) {
      if (n == 3) {
        std::memcpy(dst, s, 6 * static_cast<size_t>(width));
      } else {
        for (int32_t x = 0; x < width; ++x)
          std::memcpy(dst + 6 * int64_t{x}, s + 2 * int64_t{x} * n, 6);
      }
      return;
    }
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = s + 2 * int64_t{x} * n;
      uint8_t* o = dst + 3 * int64_t{x};
      // Takes the odd byte of each word, which is the high byte on a little-endian host, and
      // writes the pixel as blue, green, red.
      o[0] = p[5];
      o[1] = p[3];
      o[2] = p[1];
    }
    return;
  }
  if (n == 3) {
    QVRGBToBGRRow(s, dst, width);
  } else if (n == 4) {
    QVRGBAToBGRRow(s, dst, nullptr, width);
  } else {
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = s + int64_t{x} * n;
      uint8_t* o = dst + 3 * int64_t{x};
      o[0] = p[2];
      o[1] = p[1];
      o[2] = p[0];
    }
  }
}

void RGB555Row(const uint8_t* s, int32_t width, uint8_t* dst) {
  for (int32_t x = 0; x < width; ++x) {
    const uint16_t w = Word(s + 2 * int64_t{x});
    uint8_t* o = dst + 3 * int64_t{x};
    // The low five bits go to the first byte, then the next five and the top five; each is scaled
    // by 8, so 31 becomes 248.
    o[0] = static_cast<uint8_t>((w & 31) * 8);
    o[1] = static_cast<uint8_t>(((w >> 5) & 31) * 8);
    o[2] = static_cast<uint8_t>(((w >> 10) & 31) * 8);
  }
}

void PaletteRow(const TTIFFConvert& c, const uint8_t* s, int32_t width, uint8_t* dst) {
  const int32_t n = c.Samples;
  // last is -1 when there is no colour map, which selects the grey fallback below.
  const int32_t last = c.ColorMapCount - 1;
  for (int32_t x = 0; x < width; ++x) {
    const int32_t index = c.Wide ? Word(s + 2 * int64_t{x} * n) : s[int64_t{x} * n];
    if (c.Format == qv8p) {
      dst[x] = static_cast<uint8_t>(index);
      continue;
    }
    // An index past the map shows its last entry; no map at all shows the index as grey.
    uint8_t* o = dst + 3 * int64_t{x};
    if (last < 0) {
      o[0] = o[1] = o[2] = static_cast<uint8_t>(c.Wide ? index >> 8 : index);
    } else {
      // For example, index 300 with a 256-entry map shows entry 255.
      const TRGB& e = c.ColorMap[std::min(index, last)];
      o[0] = e.b;
      o[1] = e.g;
      o[2] = e.r;
    }
  }
}

void CMYKRow(const TTIFFConvert& c, const uint8_t* s, int32_t width, uint8_t* dst) {
  const TByteOf byte{s, c.Wide};
  const int64_t n = c.Samples;
  // The bitmap holds CMYK inverted (255 no ink), as the colour conversion expects.
  if (c.Format == qvCMYK) {
    for (int32_t x = 0; x < width; ++x)
      for (int k = 0; k < 4; ++k)
        dst[4 * int64_t{x} + k] = static_cast<uint8_t>(255 - byte(x * n + k));
    return;
  }
  // The stack block converts 256 pixels at a time, so a width of 600 runs as 256, 256 and 88.
  TCMYK block[kBlock];
  for (int32_t x0 = 0; x0 < width; x0 += kBlock) {
    const int32_t count = std::min(kBlock, width - x0);
    for (int32_t i = 0; i < count; ++i) {
      const int64_t at = (int64_t{x0} + i) * n;
      block[i] =
          TCMYK{static_cast<uint8_t>(255 - byte(at)), static_cast<uint8_t>(255 - byte(at + 1)),
                static_cast<uint8_t>(255 - byte(at + 2)), static_cast<uint8_t>(255 - byte(at + 3))};
    }
    QVCMYK2RGBRow(block, reinterpret_cast<TRGB*>(dst + 3 * int64_t{x0}), count);
  }
}

void LabRow(const TTIFFConvert& c, const uint8_t* s, int32_t width, uint8_t* dst) {
  const TByteOf byte{s, c.Wide};
  const int64_t n = c.Samples;
  for (int32_t x = 0; x < width; ++x) {
    // L is taken unsigned, while a and b reinterpret their bytes as signed; wide samples
    // contribute only their high byte.
    const TCIELab lab{byte(x * n), static_cast<int8_t>(byte(x * n + 1)),
                      static_cast<int8_t>(byte(x * n + 2))};
    const TRGB rgb = QVCIELAB2RGB(lab);
    std::memcpy(dst + 3 * int64_t{x}, &rgb, 3);
  }
}

void AlphaRow(const TTIFFConvert& c, const uint8_t* s, int32_t width, uint8_t* alpha) {
  const TByteOf byte{s, c.Wide};
  const int64_t n = c.Samples;
  // With AlphaInverted, a stored 0 becomes 255 in the mask.
  const uint8_t flip = c.AlphaInverted ? 0xFF : 0;
  for (int32_t x = 0; x < width; ++x)
    alpha[x] = static_cast<uint8_t>(byte(x * n + c.AlphaIndex) ^ flip);
}

// Associated alpha: the stored colours were multiplied by alpha; the bitmap holds them as
// they are without it (c x 255 / a, whole part, at most 255).
void UndoPremultiplied(uint8_t* dst, int32_t channels, const uint8_t* alpha, int32_t width) {
  for (int32_t x = 0; x < width; ++x) {
    // Opaque pixels are left alone. For example, a colour of 100 with alpha 128 becomes 25500 /
    // 128 = 199.
    const uint32_t a = alpha[x];
    if (a == 255) continue;
    uint8_t* o = dst + int64_t{x} * channels;
    for (int32_t k = 0; k < channels; ++k)
      o[k] = a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, o[k] * 255u / a));
  }
}

}  // namespace

void TIFFConvertRow(const TTIFFConvert& c, const uint8_t* samples, int32_t width, uint8_t* dst,
                    uint8_t* alpha) {
  if (width <= 0) return;
  // Four 8-bit RGB samples with alpha: one pass for colour and mask.
  if (c.Colour == TTIFFColour::RGB && !c.Wide && c.Samples == 4 && c.AlphaIndex == 3 &&
      alpha != nullptr && !c.Premultiplied) {
    QVRGBAToBGRRow(samples, dst, alpha, width);
    return;
  }
  switch (c.Colour) {
    case TTIFFColour::Grey:
      GreyRow(c, samples, width, dst);
      break;
    case TTIFFColour::RGB:
      RGBRow(c, samples, width, dst);
      break;
    case TTIFFColour::RGB555:
      RGB555Row(samples, width, dst);
      break;
    case TTIFFColour::Palette:
      PaletteRow(c, samples, width, dst);
      break;
    case TTIFFColour::CMYK:
      CMYKRow(c, samples, width, dst);
      break;
    case TTIFFColour::Lab:
      LabRow(c, samples, width, dst);
      break;
    case TTIFFColour::BGR:
      std::memcpy(dst, samples, 3 * static_cast<size_t>(width));
      break;
  }
  // When there is no mask row or no valid alpha sample, the colour row alone is the result.
  if (alpha == nullptr || c.AlphaIndex < 0 || c.AlphaIndex >= c.Samples) return;
  AlphaRow(c, samples, width, alpha);
  // Other targets, such as 16-bit or palette, keep the stored premultiplied values.
  if (c.Premultiplied && (c.Format == qv24RGB || c.Format == qv8g))
    UndoPremultiplied(dst, c.Format == qv24RGB ? 3 : 1, alpha, width);
}

void TIFFCopyBits(const uint8_t* src, int32_t width, uint8_t* dst, int64_t dstBit, bool invert) {
  if (width <= 0) return;
  const uint8_t flip = invert ? 0xFF : 0;
  // For example, dstBit 13 starts in byte 1 at bit shift 5.
  const int32_t shift = static_cast<int32_t>(dstBit & 7);
  uint8_t* d = dst + (dstBit >> 3);
  const int32_t whole = width / 8, rest = width % 8;
  if (shift == 0) {
    for (int32_t i = 0; i < whole; ++i) d[i] = static_cast<uint8_t>(src[i] ^ flip);
    if (rest > 0) {
      // With rest 3, keep is 0x1F, so only the top three bits of the last byte come from src.
      const uint8_t keep = static_cast<uint8_t>(0xFF >> rest);
      d[whole] = static_cast<uint8_t>((d[whole] & keep) | ((src[whole] ^ flip) & ~keep));
    }
    return;
  }
  // Pixel by pixel when the run does not start on a byte of the destination.
  for (int32_t x = 0; x < width; ++x) {
    // Bits are taken most significant first within each source byte.
    const bool set = (((src[x >> 3] ^ flip) >> (7 - (x & 7))) & 1) != 0;
    const int64_t bit = dstBit + x;
    const uint8_t m = static_cast<uint8_t>(0x80 >> (bit & 7));
    if (set)
      dst[bit >> 3] |= m;
    else
      dst[bit >> 3] &= static_cast<uint8_t>(~m);
  }
}

void TIFFConvertYCbCr(const uint8_t* blocks, int32_t width, int32_t h, int32_t v,
                      uint8_t* const* rows, int32_t rowCount) {
  const int32_t lumas = h * v;
  // The count rounds up, so width 7 with h 2 gives 4 blocks; the last block's second column is
  // dropped by the x >= width test.
  const int32_t blockCount = (width + h - 1) / h;
  for (int32_t bx = 0; bx < blockCount; ++bx) {
    // Each block takes h*v luma bytes followed by one Cb byte and one Cr byte.
    const uint8_t* block = blocks + int64_t{bx} * (lumas + 2);
    const double cb = block[lumas] - 128.0, cr = block[lumas + 1] - 128.0;
    // rowCount may be below v at the picture's bottom edge, so the missing rows are skipped.
    for (int32_t dy = 0; dy < v && dy < rowCount; ++dy) {
      for (int32_t dx = 0; dx < h; ++dx) {
        const int32_t x = bx * h + dx;
        if (x >= width) break;
        const double y = block[dy * h + dx];
        // Trunc drops the fraction and ClampByte bounds the result. For example, y 100 with cr 50
        // gives r = 100 + 70.1, which becomes 170.
        const int32_t r = static_cast<int32_t>(Trunc(y + 1.402 * cr));
        const int32_t g = static_cast<int32_t>(Trunc(y - 0.34414 * cb - 0.71414 * cr));
        const int32_t b = static_cast<int32_t>(Trunc(y + 1.772 * cb));
        uint8_t* o = rows[dy] + 3 * int64_t{x};
        o[0] = ClampByte(b);
        o[1] = ClampByte(g);
        o[2] = ClampByte(r);
      }
    }
  }
}
