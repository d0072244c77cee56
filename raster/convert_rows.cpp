// Row kernels: one row of `width` pixels from one format into another. Row pointers only,
// no per-pixel calls through tables or virtual functions.
#include <cmath>
#include <cstring>

#include "raster/color_cmyk.h"
#include "raster/convert.h"
#include "raster/settings.h"

// Reads the three grey weights once, so row loops never consult the settings per pixel. Palette
// and stretch keep their defaults: none and off.
TQVConvertContext TQVConvertContext::FromSettings() {
  const TQVGlobalSettings& s = QVGlobalSettings();
  TQVConvertContext c;
  c.redCoef = s.RedToGrayCoef;
  c.greenCoef = s.GreenToGrayCoef;
  c.blueCoef = s.BlueToGrayCoef;
  return c;
}

namespace {

// 1-bit rows are most-significant-bit first: pixel 0 is bit 7 of byte 0, and pixel 9 is bit 6 of
// byte 1.
inline bool Bit(const uint8_t* row, int32_t x) { return (row[x >> 3] & (128 >> (x & 7))) != 0; }

template <class T>
inline T Get(const uint8_t* row, int32_t x) {
  T v;
  std::memcpy(&v, row + int64_t{x} * sizeof(T), sizeof(T));
  return v;
}

template <class T>
inline void Put(uint8_t* row, int32_t x, const T& v) {
  std::memcpy(row + int64_t{x} * sizeof(T), &v, sizeof(T));
}

// The weights sum to 1000, so equal channels give back their own value: 65535 on all three gives
// 65535.
inline uint16_t Grey16(int r16, int g16, int b16) {
  return static_cast<uint16_t>((212LL * r16 + 713LL * g16 + 75LL * b16) / 1000);
}

// Inputs are on the 0..255 scale; the weights sum to 1, so 255 on all three gives 1.0.
inline float GreyF(double r, double g, double b) {
  return static_cast<float>((0.2126 * r + 0.7152 * g + 0.0722 * b) / 255.0);
}

inline int64_t FloatTo(float v, double scale) { return QVFloatToLevel(v, scale); }

// BlackValue..WhiteValue of the context stretched onto 0..255.
inline uint8_t Stretch(int64_t v, const TQVConvertContext& c) {
  const int64_t b = Trunc(c.blackValue), w = Trunc(c.whiteValue);
  const int64_t clipped = std::min(std::max(v, b), w);
  const double out = (clipped - b) / (c.whiteValue - c.blackValue) * 255.0;
  return static_cast<uint8_t>(Clamp<int64_t>(Trunc(out), 0, 255));
}

// ---------------------------------------------------------------------------
void From1g(TQVPixelFormat to, const uint8_t* in, uint8_t* out, int32_t w) {
  // A set bit is white. For qv8p it becomes index 1, which ConvertPixelsFrom makes the white
  // palette entry.
  for (int32_t x = 0; x < w; ++x) {
    const bool on = Bit(in, x);
    switch (to) {
      case qv8p: out[x] = on ? 1 : 0; break;
      case qv8g: out[x] = on ? 255 : 0; break;
      case qv16g: Put<uint16_t>(out, x, on ? 65535 : 0); break;
      // Grey has equal blue, green and red bytes, so one memset fills the pixel.
      case qv24RGB: std::memset(out + x * 3, on ? 255 : 0, 3); break;
      case qv32f: Put<float>(out, x, on ? 1.0f : 0.0f); break;
      // Filling all six bytes with 255 gives 65535 in each 16-bit channel.
      case qv48RGB: std::memset(out + x * 6, on ? 255 : 0, 6); break;
      case qv32RGB: Put(out, x, on ? TRGBA{255, 255, 255, 255} : TRGBA{0, 0, 0, 255}); break;
      default: break;
    }
  }
}

void From8p(TQVPixelFormat to, const uint8_t* in, uint8_t* out, int32_t w, const TQVConvertContext& c) {
  const TRGB* pal = c.palette;
  for (int32_t x = 0; x < w; ++x) {
    // A missing palette reads every pixel as black.
    const TRGB p = pal ? pal[in[x]] : TRGB{0, 0, 0};
    switch (to) {
      case qv8g: out[x] = QVGrey8(c, p.r, p.g, p.b); break;
      // Multiplying by 257 widens 8 bits to 16: 255 becomes 65535.
      case qv16g: Put(out, x, Grey16(p.r * 257, p.g * 257, p.b * 257)); break;
      case qv24RGB: Put(out, x, p); break;
      case qv32f: Put(out, x, GreyF(p.r, p.g, p.b)); break;
      case qv48RGB: Put(out, x, TRGB48{uint16_t(p.r * 257), uint16_t(p.g * 257), uint16_t(p.b * 257)}); break;
      case qv32RGB: Put(out, x, TRGBA{p.b, p.g, p.r, 255}); break;
      default: break;
    }
  }
}

void From8g(TQVPixelFormat to, const uint8_t* in, uint8_t* out, int32_t w, const TQVConvertContext& c) {
  switch (to) {
    // The grey level is used as the index; ConvertPixelsFrom fills an 8-bit palette with a grey
    // ramp, entry i = (i, i, i).
    case qv8p: std::memcpy(out, in, static_cast<size_t>(w)); break;
    case qv16g:
      for (int32_t x = 0; x < w; ++x) Put<uint16_t>(out, x, static_cast<uint16_t>(in[x] * 257));
      break;
    case qv24RGB:
      if (c.stretch) {
        // The stretched level is written to all three channels.
        for (int32_t x = 0; x < w; ++x) std::memset(out + x * 3, Stretch(in[x], c), 3);
      } else {
        for (int32_t x = 0; x < w; ++x) out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = in[x];
      }
      break;
    case qv32f:
      // Example: 51 becomes 0.2.
      for (int32_t x = 0; x < w; ++x) Put<float>(out, x, static_cast<float>(in[x] / 255.0));
      break;
    case qv48RGB:
      for (int32_t x = 0; x < w; ++x) {
        const uint16_t v = static_cast<uint16_t>(in[x] * 257);
        Put(out, x, TRGB48{v, v, v});
      }
      break;
    case qv32RGB:
      for (int32_t x = 0; x < w; ++x) Put(out, x, TRGBA{in[x], in[x], in[x], 255});
      break;
    default: break;
  }
}

void From16g(TQVPixelFormat to, const uint8_t* in, uint8_t* out, int32_t w, const TQVConvertContext& c) {
  for (int32_t x = 0; x < w; ++x) {
    const uint16_t v = Get<uint16_t>(in, x);
    // The 8-bit level is the high byte: 0x1234 becomes 0x12.
    const uint8_t high = static_cast<uint8_t>(v >> 8);
    switch (to) {
      case qv8p:
      case qv8g: out[x] = high; break;
      // The stretch takes the full 16-bit value, so BlackValue and WhiteValue are on the 0..65535
      // scale for qv16g sources.
      case qv24RGB: std::memset(out + x * 3, c.stretch ? Stretch(v, c) : high, 3); break;
      case qv32f: Put<float>(out, x, static_cast<float>(v / 65535.0)); break;
      case qv48RGB: Put(out, x, TRGB48{v, v, v}); break;
      case qv32RGB: Put(out, x, TRGBA{high, high, high, 255}); break;
      default: break;
    }
  }
}

// Input bytes are blue, green, red: in[0] is blue and in[2] is red.
void From24(TQVPixelFormat to, const uint8_t* in, uint8_t* out, int32_t w, const TQVConvertContext& c) {
  switch (to) {
    case qv8g: {
      // Weighted channels from three tables; the sum is divided once.
      int32_t tr[256], tg[256], tb[256];
      // Products are precomputed once per row call. With the default weights 21, 71 and 8, white
      // sums to 25500 and divides to 255; ClampByte caps weights that sum above 100.
      for (int i = 0; i < 256; ++i) tr[i] = i * c.redCoef, tg[i] = i * c.greenCoef, tb[i] = i * c.blueCoef;
      for (int32_t x = 0; x < w; ++x, in += 3) out[x] = ClampByte((tb[in[0]] + tg[in[1]] + tr[in[2]]) / 100);
      break;
    }
    case qv16g:
      // Channels are reordered into red, green, blue for the weights and widened by 257.
      for (int32_t x = 0; x < w; ++x, in += 3) Put(out, x, Grey16(in[2] * 257, in[1] * 257, in[0] * 257));
      break;
    case qv32f:
      for (int32_t x = 0; x < w; ++x, in += 3) Put(out, x, GreyF(in[2], in[1], in[0]));
      break;
    // The whole row goes through the engine or the formula path; the bytes are read as TRGB in
    // stored order.
    case qvCMYK: QVRGB2CMYKRow(reinterpret_cast<const TRGB*>(in), reinterpret_cast<TCMYK*>(out), w); break;
    case qv48RGB:
      for (int32_t x = 0; x < w; ++x, in += 3)
        Put(out, x, TRGB48{uint16_t(in[2] * 257), uint16_t(in[1] * 257), uint16_t(in[0] * 257)});
      break;
    case qvCIELab:
      // The three stored bytes fill TRGB in stored order.
      for (int32_t x = 0; x < w; ++x, in += 3) Put(out, x, QVRGB2CIELAB(TRGB{in[0], in[1], in[2]}));
      break;
    case qv32RGB:
      for (int32_t x = 0; x < w; ++x, in += 3, out += 4) {
        // Colour bytes are copied in stored order, and alpha is set opaque.
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 255;
      }
      break;
    default: break;
  }
}

void From32f(TQVPixelFormat to, const uint8_t* in, uint8_t* out, int32_t w) {
  for (int32_t x = 0; x < w; ++x) {
    const float v = Get<float>(in, x);
    switch (to) {
      case qv8p:
      // FloatTo clamps to 0..1 and maps NaN to 0: 0.5 gives 127.
      case qv8g: out[x] = static_cast<uint8_t>(FloatTo(v, 255)); break;
      case qv16g: Put(out, x, static_cast<uint16_t>(FloatTo(v, 65535))); break;
      // The level is at most 255, so the memset byte holds it in all three channels.
      case qv24RGB: std::memset(out + x * 3, static_cast<int>(FloatTo(v, 255)), 3); break;
      case qv48RGB: {
        const auto deep = static_cast<uint16_t>(FloatTo(v, 65535));
        Put(out, x, TRGB48{deep, deep, deep});
        break;
      }
      case qv32RGB: {
        const auto g = static_cast<uint8_t>(FloatTo(v, 255));
        Put(out, x, TRGBA{g, g, g, 255});
        break;
      }
      default: break;
    }
  }
}

void From48(TQVPixelFormat to, const uint8_t* in, uint8_t* out, int32_t w, const TQVConvertContext& c) {
  for (int32_t x = 0; x < w; ++x) {
    const TRGB48 p = Get<TRGB48>(in, x);
    switch (to) {
      // The high bytes are weighted as an 8-bit colour.
      case qv8g: out[x] = QVGrey8(c, p.r >> 8, p.g >> 8, p.b >> 8); break;
      case qv16g: Put(out, x, Grey16(p.r, p.g, p.b)); break;
      case qv24RGB: Put(out, x, CreateRGB(p.r >> 8, p.g >> 8, p.b >> 8)); break;
      // Dividing by 256 puts the 16-bit channels on the 0..255 scale that GreyF expects.
      case qv32f: Put(out, x, GreyF(p.r / 256.0, p.g / 256.0, p.b / 256.0)); break;
      case qv32RGB: Put(out, x, TRGBA{uint8_t(p.b >> 8), uint8_t(p.g >> 8), uint8_t(p.r >> 8), 255}); break;
      default: break;
    }
  }
}

void FromCMYK(TQVPixelFormat to, const uint8_t* in, uint8_t* out, int32_t w) {
  const auto* cmyk = reinterpret_cast<const TCMYK*>(in);
  // For qv24RGB the whole row is converted straight into out.
  if (to == qv24RGB) return QVCMYK2RGBRow(cmyk, reinterpret_cast<TRGB*>(out), w);
  // qv32RGB: through a short row of colours.
  TRGB chunk[256];
  for (int32_t x0 = 0; x0 < w; x0 += 256) {
    const int32_t n = std::min(256, w - x0);
    QVCMYK2RGBRow(cmyk + x0, chunk, n);
    for (int32_t i = 0; i < n; ++i) Put(out, x0 + i, TRGBA{chunk[i].b, chunk[i].g, chunk[i].r, 255});
  }
}

void FromLab(TQVPixelFormat to, const uint8_t* in, uint8_t* out, int32_t w) {
  for (int32_t x = 0; x < w; ++x) {
    // Each pixel goes through QVCIELAB2RGB. The only other target in kRowTargets is qv32RGB, which
    // gets alpha 255.
    const TRGB p = QVCIELAB2RGB(Get<TCIELab>(in, x));
    if (to == qv24RGB)
      Put(out, x, p);
    else
      Put(out, x, TRGBA{p.b, p.g, p.r, 255});
  }
}

// Drops the fourth byte: 4 bytes in, 3 out. The target is always qv24RGB, the only one listed for
// this source.
void From32RGB(const uint8_t* in, uint8_t* out, int32_t w) {
  for (int32_t x = 0; x < w; ++x, in += 4, out += 3) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
  }
}

// Targets each source reaches by a row kernel.
constexpr uint32_t Set(std::initializer_list<TQVPixelFormat> formats) {
  uint32_t bits = 0;
  for (TQVPixelFormat f : formats) bits |= 1u << f;
  return bits;
}

// Row index is the source format and the bit is the target. Rows follow the enum order given in
// the labels.
constexpr uint32_t kRowTargets[QV_PIXEL_FORMAT_COUNT] = {
    0,                                                                    // qvnull
    Set({qv8p, qv8g, qv16g, qv24RGB, qv32f, qv48RGB, qv32RGB}),           // qv1g
    Set({qv8g, qv16g, qv24RGB, qv32f, qv48RGB, qv32RGB}),                 // qv8p
    Set({qv8p, qv16g, qv24RGB, qv32f, qv48RGB, qv32RGB}),                 // qv8g
    Set({qv8p, qv8g, qv24RGB, qv32f, qv48RGB, qv32RGB}),                  // qv16g
    Set({qv8g, qv16g, qv32f, qvCMYK, qv48RGB, qvCIELab, qv32RGB}),        // qv24RGB
    Set({qv8p, qv8g, qv16g, qv24RGB, qv48RGB, qv32RGB}),                  // qv32f
    Set({qv24RGB, qv32RGB}),                                              // qvCMYK
    Set({qv8g, qv16g, qv24RGB, qv32f, qv32RGB}),                          // qv48RGB
    Set({qv24RGB, qv32RGB}),                                              // qvCIELab
    Set({qv24RGB}),                                                       // qv32RGB
};

// Sources that dither straight into qv1g.
constexpr uint32_t kDitherSources = Set({qv8p, qv8g, qv16g, qv24RGB, qv32f, qv48RGB});

}  // namespace

// Out-of-range formats give false rather than reading past the table.
bool QVHasRowKernel(TQVPixelFormat from, TQVPixelFormat to) {
  if (from >= QV_PIXEL_FORMAT_COUNT || to >= QV_PIXEL_FORMAT_COUNT) return false;
  return (kRowTargets[from] >> to) & 1u;
}

bool QVIsDirectConversion(TQVPixelFormat from, TQVPixelFormat to) {
  // Anything this rejects, such as qvCMYK to qv8g, goes through qv24RGB in ConvertPixelsFrom.
  if (to == qv1g) return from == qv1g || ((kDitherSources >> from) & 1u);
  if (from == qv24RGB && to == qv8p) return true;
  return QVHasRowKernel(from, to);
}

void QVConvertRow(TQVPixelFormat from, TQVPixelFormat to, const uint8_t* in, uint8_t* out, int32_t width,
                  const TQVConvertContext& context) {
  // The vector kernels take the leading pixels of the common pairs; the loops below the rest.
  const int32_t done = QVConvertRowVector(from, to, in, out, width, context);
  if (done > 0) {
    // Pointers advance by pixels times bits per pixel over 8. Example: qv24RGB to qv8g with
    // done=16 moves in by 48 bytes and out by 16.
    const int32_t inBits = QVPixelFormat2BitCount(from), outBits = QVPixelFormat2BitCount(to);
    in += int64_t{done} * inBits / 8;
    out += int64_t{done} * outBits / 8;
    width -= done;
    // When the vector kernels finished the row, no plain pass runs.
    if (width == 0) return;
  }
  QVConvertRowPlain(from, to, in, out, width, context);
}

void QVConvertRowPlain(TQVPixelFormat from, TQVPixelFormat to, const uint8_t* in, uint8_t* out, int32_t width,
                       const TQVConvertContext& context) {
  // Unknown sources, and targets a kernel's switch does not list, leave out untouched.
  switch (from) {
    case qv1g: return From1g(to, in, out, width);
    case qv8p: return From8p(to, in, out, width, context);
    case qv8g: return From8g(to, in, out, width, context);
    case qv16g: return From16g(to, in, out, width, context);
    case qv24RGB: return From24(to, in, out, width, context);
    case qv32f: return From32f(to, in, out, width);
    case qvCMYK: return FromCMYK(to, in, out, width);
    case qv48RGB: return From48(to, in, out, width, context);
    case qvCIELab: return FromLab(to, in, out, width);
    case qv32RGB: return From32RGB(in, out, width);
    default: return;
  }
}
