// Single-pixel access, any format read as TRGB, plus the typed accessors per format.
// No bounds checks: callers keep within the bitmap.
#include <cstring>

#include "raster/bitmap.h"
#include "raster/color_cmyk.h"
#include "raster/convert.h"
#include "raster/settings.h"

namespace {

// The grey value is a weighted sum with weights from the global settings, divided by 100. Example:
// weights 30, 59 and 11 turn pure red (255, 0, 0) into 7650 / 100 = 76.
uint8_t GreyOf(const TRGB& c) {
  const TQVGlobalSettings& s = QVGlobalSettings();
  return static_cast<uint8_t>(
      ClampByte((c.r * s.RedToGrayCoef + c.g * s.GreenToGrayCoef + c.b * s.BlueToGrayCoef) / 100));
}

}  // namespace

// Reads any format as 8-bit-per-channel TRGB. Deeper formats drop their low byte, palette images
// look up their entry, and an unknown format yields black.
TRGB TQVBitmap::Pixels(int32_t x, int32_t y) {
  switch (PixelFormat()) {
    case qv1g: return Pixels_qv1g(x, y) ? CreateRGB(255, 255, 255) : CreateRGB(0, 0, 0);
    case qv8p: return GetPalette(Pixels_qv8(x, y));
    case qv8g: {
      const uint8_t v = Pixels_qv8(x, y);
      return CreateRGB(v, v, v);
    }
    case qv16g: {
      // Example: 0x1234 keeps its high byte 0x12, which is 18.
      const uint8_t v = static_cast<uint8_t>(Pixels_qv16g(x, y) >> 8);
      return CreateRGB(v, v, v);
    }
    case qv24RGB: return Pixels_qv24RGB(x, y);
    case qv32f: {
      const auto v = static_cast<uint8_t>(QVFloatToLevel(Pixels_qv32f(x, y), 255));
      return CreateRGB(v, v, v);
    }
    case qvCMYK: return QVCMYK2RGB(Pixels_qvCMYK(x, y));
    case qv48RGB: {
      const TRGB48 p = Pixels_qv48RGB(x, y);
      return CreateRGB(p.r >> 8, p.g >> 8, p.b >> 8);
    }
    case qvCIELab: return QVCIELAB2RGB(Pixels_qvCIELab(x, y));
    case qv32RGB: {
      const TRGBA p = Pixels_qv32RGB(x, y);
      // The stored fourth byte is dropped and the bytes are rebuilt in TRGB order.
      return TRGB{p.b, p.g, p.r};
    }
    default: return CreateRGB(0, 0, 0);
  }
}

// The reverse of Pixels. Grey formats take GreyOf at their own depth: times 257 for 16 bits, so
// 255 becomes 65535, and divided by 255 for float. The 32-bit write sets the fourth byte to 255.
void TQVBitmap::SetPixels(int32_t x, int32_t y, const TRGB& value) {
  switch (PixelFormat()) {
    // Any non-zero channel sets the bit.
    case qv1g: SetPixels_qv1g(x, y, value.r || value.g || value.b); break;
    case qv8g: SetPixels_qv8(x, y, GreyOf(value)); break;
    case qv16g: SetPixels_qv16g(x, y, static_cast<uint16_t>(GreyOf(value) * 257)); break;
    case qv24RGB: SetPixels_qv24RGB(x, y, value); break;
    case qv32f: SetPixels_qv32f(x, y, GreyOf(value) / 255.0f); break;
    case qvCMYK: SetPixels_qvCMYK(x, y, QVRGB2CMYK(value)); break;
    case qv48RGB:
      SetPixels_qv48RGB(x, y, TRGB48{uint16_t(value.r * 257), uint16_t(value.g * 257), uint16_t(value.b * 257)});
      break;
    case qvCIELab: SetPixels_qvCIELab(x, y, QVRGB2CIELAB(value)); break;
    case qv32RGB: SetPixels_qv32RGB(x, y, TRGBA{value.b, value.g, value.r, 255}); break;
    default: break;  // an indexed image has no colour to write
  }
}

// This reads this bitmap's own byte when it is an alpha channel; otherwise it reads the attached
// channel's byte.
uint8_t TQVBitmap::Alpha(int32_t x, int32_t y) {
  TQVBitmap* alpha = fIsAlpha ? this : AlphaChannel();
  return alpha->Pixels_qv8(x, y);
}

void TQVBitmap::SetAlpha(int32_t x, int32_t y, uint8_t value) {
  TQVBitmap* alpha = fIsAlpha ? this : AlphaChannel();
  // Writing 255 leaves the full flag as it was; only other values clear it.
  alpha->SetPixels_qv8(x, y, value);
  // Renderers skip blending while the channel claims to be opaque.
  if (value != 255) alpha->fFull = false;
}

// Bits are read from the most significant bit first. Example: x = 10 is in byte 1 with mask 0x20.
bool TQVBitmap::Pixels_qv1g(int32_t x, int32_t y) {
  return (static_cast<const uint8_t*>(Scanline(y))[x >> 3] & (128 >> (x & 7))) != 0;
}

void TQVBitmap::SetPixels_qv1g(int32_t x, int32_t y, bool value) {
  uint8_t& byte = static_cast<uint8_t*>(Scanline(y))[x >> 3];
  const uint8_t mask = static_cast<uint8_t>(128 >> (x & 7));
  byte = value ? (byte | mask) : (byte & ~mask);
}

uint8_t TQVBitmap::Pixels_qv8(int32_t x, int32_t y) {
  // With a render callback, the rendered value replaces the stored byte; the setter has no such
  // path.
  if (OnRenderVirtualPixel) {
    uint8_t v = 0;
    OnRenderVirtualPixel(this, x, y, &v);
    return v;
  }
  return static_cast<const uint8_t*>(Scanline(y))[x];
}

void TQVBitmap::SetPixels_qv8(int32_t x, int32_t y, uint8_t value) { static_cast<uint8_t*>(Scanline(y))[x] = value; }

namespace {
// memcpy allows pixels at any byte offset, such as 3-byte TRGB values or 16-bit words at odd
// addresses. The offset is computed in 64 bits.
template <class T>
T Load(void* row, int32_t x) {
  T v;
  std::memcpy(&v, static_cast<uint8_t*>(row) + int64_t{x} * sizeof(T), sizeof(T));
  return v;
}
template <class T>
void Store(void* row, int32_t x, const T& v) {
  std::memcpy(static_cast<uint8_t*>(row) + int64_t{x} * sizeof(T), &v, sizeof(T));
}
}  // namespace

// These typed accessors do no conversion; x is scaled by the size of the type.
uint16_t TQVBitmap::Pixels_qv16g(int32_t x, int32_t y) { return Load<uint16_t>(Scanline(y), x); }
void TQVBitmap::SetPixels_qv16g(int32_t x, int32_t y, uint16_t value) { Store(Scanline(y), x, value); }
TRGB TQVBitmap::Pixels_qv24RGB(int32_t x, int32_t y) { return Load<TRGB>(Scanline(y), x); }
void TQVBitmap::SetPixels_qv24RGB(int32_t x, int32_t y, const TRGB& value) { Store(Scanline(y), x, value); }
TRGBA TQVBitmap::Pixels_qv32RGB(int32_t x, int32_t y) { return Load<TRGBA>(Scanline(y), x); }
void TQVBitmap::SetPixels_qv32RGB(int32_t x, int32_t y, const TRGBA& value) { Store(Scanline(y), x, value); }
float TQVBitmap::Pixels_qv32f(int32_t x, int32_t y) { return Load<float>(Scanline(y), x); }
void TQVBitmap::SetPixels_qv32f(int32_t x, int32_t y, float value) { Store(Scanline(y), x, value); }
TCMYK TQVBitmap::Pixels_qvCMYK(int32_t x, int32_t y) { return Load<TCMYK>(Scanline(y), x); }
void TQVBitmap::SetPixels_qvCMYK(int32_t x, int32_t y, const TCMYK& value) { Store(Scanline(y), x, value); }
TCIELab TQVBitmap::Pixels_qvCIELab(int32_t x, int32_t y) { return Load<TCIELab>(Scanline(y), x); }
void TQVBitmap::SetPixels_qvCIELab(int32_t x, int32_t y, const TCIELab& value) { Store(Scanline(y), x, value); }
TRGB48 TQVBitmap::Pixels_qv48RGB(int32_t x, int32_t y) { return Load<TRGB48>(Scanline(y), x); }
void TQVBitmap::SetPixels_qv48RGB(int32_t x, int32_t y, const TRGB48& value) { Store(Scanline(y), x, value); }

// These return pointers into the row itself, so writes through them go straight into the bitmap.
TRGB* TQVBitmap::PPixels_qv24RGB(int32_t x, int32_t y) {
  return reinterpret_cast<TRGB*>(static_cast<uint8_t*>(Scanline(y)) + int64_t{x} * 3);
}
TRGBA* TQVBitmap::PPixels_qv32RGB(int32_t x, int32_t y) {
  return reinterpret_cast<TRGBA*>(static_cast<uint8_t*>(Scanline(y)) + int64_t{x} * 4);
}
TRGB48* TQVBitmap::PPixels_qv48RGB(int32_t x, int32_t y) {
  return reinterpret_cast<TRGB48*>(static_cast<uint8_t*>(Scanline(y)) + int64_t{x} * 6);
}
