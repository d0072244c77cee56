// Fill and FillRect: one value written to every pixel of the bitmap or of a rectangle.
// The value's meaning depends on the format (a byte, a word, a float, or a platform colour
// 0x00BBGGRR); one pixel is encoded once and then replicated along a row template.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "raster/bitmap.h"
#include "raster/color_cmyk.h"
#include "raster/settings.h"
#include "raster/stream_copy.h"

namespace {

// Trunc for arbitrary doubles: NaN gives 0 and huge values saturate.
int64_t SafeTrunc(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return Trunc(v);
}

struct PixelCode {
  uint8_t bytes[8] = {};
  int size = 0;       // bytes per pixel; 0 for 1-bit
  bool bit = false;   // the 1-bit value
  bool full = false;  // the value means opaque white
};

PixelCode Encode(TQVPixelFormat format, double value) {
  PixelCode code;
  const int64_t whole = SafeTrunc(value);
  const TColor color = static_cast<TColor>(static_cast<uint32_t>(whole));
  const TRGB rgb = TColor2TRGB(color);
  const bool white = rgb.r == 255 && rgb.g == 255 && rgb.b == 255;
  switch (format) {
    case qv1g:
      code.bit = value != 0;
      code.full = code.bit;
      break;
    case qv8p:
    case qv8g:
      code.size = 1;
      code.bytes[0] = static_cast<uint8_t>(Clamp<int64_t>(whole, 0, 255));
      code.full = code.bytes[0] == 255;
      break;
    case qv16g: {
      const auto word = static_cast<uint16_t>(Clamp<int64_t>(whole, 0, 65535));
      code.size = 2;
      std::memcpy(code.bytes, &word, 2);
      code.full = word == 65535;
      break;
    }
    case qv24RGB:
      code.size = 3;
      std::memcpy(code.bytes, &rgb, 3);
      code.full = white;
      break;
    case qv32f: {
      const float f = static_cast<float>(value);
      code.size = 4;
      std::memcpy(code.bytes, &f, 4);
      code.full = value == 1.0;
      break;
    }
    case qvCMYK: {
      const TCMYK cmyk = QVRGB2CMYK(rgb);
      code.size = 4;
      std::memcpy(code.bytes, &cmyk, 4);
      code.full = white;
      break;
    }
    case qv48RGB: {
      const TRGB48 deep{uint16_t(rgb.r * 257), uint16_t(rgb.g * 257), uint16_t(rgb.b * 257)};
      code.size = 6;
      std::memcpy(code.bytes, &deep, 6);
      code.full = white;
      break;
    }
    case qvCIELab: {
      const TCIELab lab = QVRGB2CIELAB(rgb);
      code.size = 3;
      std::memcpy(code.bytes, &lab, 3);
      code.full = white;
      break;
    }
    case qv32RGB: {
      // The number is a whole pixel: colour in the low three bytes, the fourth byte in the
      // high one (so it is not read as a system colour).
      const uint32_t packed = static_cast<uint32_t>(whole);
      const TRGBA quad{uint8_t(packed >> 16), uint8_t(packed >> 8), uint8_t(packed), uint8_t(packed >> 24)};
      code.size = 4;
      std::memcpy(code.bytes, &quad, 4);
      code.full = quad.b == 255 && quad.g == 255 && quad.r == 255;
      break;
    }
    default: break;
  }
  return code;
}

}  // namespace

void TQVBitmap::FillRectRows(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const uint8_t* pixel,
                             int32_t pixelBytes, bool bit) {
  const bool wholeRows = x1 == 0 && x2 == fWidth - 1;
  const TQVDataAccess saved = Access;
  // Whole rows need not be read first; partial ones keep their other pixels.
  Access = wholeRows ? TQVDataAccess{qvdWrite} : TQVDataAccess{qvdRead, qvdWrite};
  if (pixelBytes == 0) {
    const size_t wholeBytes = static_cast<size_t>(QVBitmapRowLen(fWidth, 1, 8));
    for (int32_t y = y1; y <= y2; ++y) {
      auto* row = static_cast<uint8_t*>(GetScanLine(y));
      if (wholeRows) {
        std::memset(row, bit ? 0xFF : 0x00, wholeBytes);
        continue;
      }
      for (int32_t x = x1; x <= x2; ++x) {
        const uint8_t mask = static_cast<uint8_t>(128 >> (x & 7));
        row[x >> 3] = bit ? (row[x >> 3] | mask) : (row[x >> 3] & ~mask);
      }
    }
  } else {
    // One row template, copied into every row.
    const size_t spanBytes = static_cast<size_t>(int64_t{x2 - x1 + 1} * pixelBytes);
    std::vector<uint8_t> span(spanBytes);
    if (pixelBytes == 1) {
      std::memset(span.data(), pixel[0], spanBytes);
    } else {
      for (size_t i = 0; i < spanBytes; i += static_cast<size_t>(pixelBytes))
        std::memcpy(span.data() + i, pixel, static_cast<size_t>(pixelBytes));
    }
    const int64_t offset = int64_t{x1} * pixelBytes;
    const bool streaming = static_cast<int64_t>(spanBytes) * (y2 - y1 + 1) >= kQVStreamingBytes;
    for (int32_t y = y1; y <= y2; ++y) {
      uint8_t* row = static_cast<uint8_t*>(GetScanLine(y)) + offset;
      if (streaming)
        QVStreamingCopy(row, span.data(), spanBytes);
      else
        std::memcpy(row, span.data(), spanBytes);
    }
    if (streaming) QVStreamingDone();
  }
  FlushFileRow();
  Access = saved;
}

void TQVBitmap::Fill(double value) {
  if (IsEmpty() || GetIsVirtual()) return;
  const PixelCode code = Encode(fPixelFormat, value);
  FillRectRows(0, 0, fWidth - 1, fHeight - 1, code.bytes, code.size, code.bit);
  fFull = code.full;
  Changed();
}

void TQVBitmap::Fill(const TRGBA& value) {
  if (!IsEmpty() && !GetIsVirtual()) {
    const TRGB rgb{value.b, value.g, value.r};
    switch (fPixelFormat) {
      case qv32RGB: {
        FillRectRows(0, 0, fWidth - 1, fHeight - 1, reinterpret_cast<const uint8_t*>(&value), 4, false);
        fFull = value.b == 255 && value.g == 255 && value.r == 255;
        break;
      }
      case qv1g: Fill(value.r || value.g || value.b ? 1.0 : 0.0); break;
      case qv8g:
      case qv16g:
      case qv32f: {
        // Grey formats take the grey of the colour, at their own depth.
        const TQVGlobalSettings& s = QVGlobalSettings();
        const int grey = ClampByte((value.r * s.RedToGrayCoef + value.g * s.GreenToGrayCoef + value.b * s.BlueToGrayCoef) / 100);
        Fill(fPixelFormat == qv8g ? grey : fPixelFormat == qv16g ? grey * 257.0 : grey / 255.0);
        break;
      }
      case qv8p: {
        // The nearest palette entry.
        int best = 0;
        int64_t bestDistance = std::numeric_limits<int64_t>::max();
        for (int i = 0; i < GetPaletteLen(); ++i) {
          const TRGB p = fPalette[static_cast<size_t>(i)];
          const int64_t d = (p.r - rgb.r) * (p.r - rgb.r) + (p.g - rgb.g) * (p.g - rgb.g) + (p.b - rgb.b) * (p.b - rgb.b);
          if (d < bestDistance) bestDistance = d, best = i;
        }
        Fill(best);
        break;
      }
      default: Fill(static_cast<double>(TRGB2TColor(rgb))); break;
    }
  }
  if (TQVBitmap* alpha = AlphaChannel()) alpha->Fill(value.a);
  Changed();
}

void TQVBitmap::FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double value) {
  if (IsEmpty() || GetIsVirtual()) return;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, fWidth - 1);
  y2 = std::min(y2, fHeight - 1);
  if (x1 > x2 || y1 > y2) return;
  const PixelCode code = Encode(fPixelFormat, value);
  FillRectRows(x1, y1, x2, y2, code.bytes, code.size, code.bit);
  if (fIsAlpha) SyncFull();
  Changed();
}
