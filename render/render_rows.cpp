#include "render/render_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "raster/bitmap.h"
#include "render/render_blend.h"
#include "raster/simd_tier.h"

namespace {

// The source's display adjustments, read once per call.
struct TAdjust {
  int32_t A = 65536;
  int32_t off[3] = {0, 0, 0};  // red, green, blue
  bool contrastOrOffsets = false;
  bool bw = false;             // WhiteValue != BlackValue
  double black = 0, white = 0;
  int32_t b = 0, w = 0;        // Trunc of both
  TQVMask* mask = nullptr;     // none or empty: everywhere
  TQVRenderOperation op = qvlNormal;
};

struct TContext {
  const TRGB* palette = nullptr;
};

inline uint8_t ContrastChannel(int32_t v, int32_t off, int32_t A) {
  const int64_t r = int64_t{A} * (v + off - 128) / 65536 + 128;
  return static_cast<uint8_t>(Clamp<int64_t>(r, 0, 255));
}

inline void ContrastBGR(uint8_t o[3], const TAdjust& a) {
  o[2] = ContrastChannel(o[2], a.off[0], a.A);
  o[1] = ContrastChannel(o[1], a.off[1], a.A);
  o[0] = ContrastChannel(o[0], a.off[2], a.A);
}

// Black/white stretch of an integer value to 0..scale.
inline int32_t Stretch(int32_t v, const TAdjust& a, int32_t scale) {
  const int32_t c = std::min(std::max(v, a.b), a.w);
  return static_cast<int32_t>(Clamp<int64_t>(Trunc((c - a.b) / (a.white - a.black) * scale), 0, scale));
}

inline uint8_t FloatToByte(float v) {
  if (!(v > 0)) return 0;  // negatives and NaN
  return static_cast<uint8_t>(std::min<int64_t>(Trunc(static_cast<double>(v) * 255), 255));
}

// --- formats: Fetch gives the plain B, G, R of a pixel; Adjust the adjusted one -------------

struct F24 {
  static constexpr bool kContrast = true, kBW = true, kOp = true, kMask = true, kReuse = true;
  static void Fetch(const uint8_t* row, int32_t x, const TContext&, uint8_t o[3]) { std::memcpy(o, row + 3 * x, 3); }
  static void Adjust(const uint8_t* row, int32_t x, const TContext& c, const TAdjust& a, uint8_t o[3]) {
    Fetch(row, x, c, o);
    ContrastBGR(o, a);
    if (a.bw)
      for (int k = 0; k < 3; ++k) o[k] = static_cast<uint8_t>(Stretch(o[k], a, 255));
  }
};

struct F32 {
  static constexpr bool kContrast = true, kBW = false, kOp = true, kMask = false, kReuse = true;
  static void Fetch(const uint8_t* row, int32_t x, const TContext&, uint8_t o[3]) { std::memcpy(o, row + 4 * x, 3); }
  static void Adjust(const uint8_t* row, int32_t x, const TContext& c, const TAdjust& a, uint8_t o[3]) {
    Fetch(row, x, c, o);
    ContrastBGR(o, a);
  }
};

struct F48 {
  static constexpr bool kContrast = true, kBW = true, kOp = true, kMask = false, kReuse = true;
  static uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
  static void Fetch(const uint8_t* row, int32_t x, const TContext&, uint8_t o[3]) {
    const uint8_t* p = row + 6 * int64_t{x};
    o[2] = p[1];
    o[1] = p[3];
    o[0] = p[5];
  }
  static void Adjust(const uint8_t* row, int32_t x, const TContext&, const TAdjust& a, uint8_t o[3]) {
    const uint8_t* p = row + 6 * int64_t{x};
    for (int k = 0; k < 3; ++k) {  // k: R, G, B
      int32_t v = Word(p + 2 * k);
      if (a.bw) v = Stretch(v, a, 65535);
      const int64_t c = int64_t{a.A} * (v + a.off[k] * 256 - 32768) / 65536 + 32768;
      o[2 - k] = static_cast<uint8_t>(Clamp<int64_t>(c, 0, 65535) >> 8);
    }
  }
};

struct F1g {
  static constexpr bool kContrast = false, kBW = false, kOp = false, kMask = false, kReuse = true;
  static void Fetch(const uint8_t* row, int32_t x, const TContext&, uint8_t o[3]) {
    const uint8_t v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    o[0] = o[1] = o[2] = v;
  }
  static void Adjust(const uint8_t* row, int32_t x, const TContext& c, const TAdjust&, uint8_t o[3]) { Fetch(row, x, c, o); }
};

struct F8p {
  static constexpr bool kContrast = false, kBW = false, kOp = false, kMask = false, kReuse = false;
  static void Fetch(const uint8_t* row, int32_t x, const TContext& c, uint8_t o[3]) {
    const TRGB& e = c.palette[row[x]];
    o[0] = e.b;
    o[1] = e.g;
    o[2] = e.r;
  }
  static void Adjust(const uint8_t* row, int32_t x, const TContext& c, const TAdjust&, uint8_t o[3]) { Fetch(row, x, c, o); }
};

struct F8g {
  static constexpr bool kContrast = false, kBW = true, kOp = false, kMask = true, kReuse = false;
  static void Fetch(const uint8_t* row, int32_t x, const TContext&, uint8_t o[3]) { o[0] = o[1] = o[2] = row[x]; }
  static void Adjust(const uint8_t* row, int32_t x, const TContext&, const TAdjust& a, uint8_t o[3]) {
    const uint8_t v = a.bw ? static_cast<uint8_t>(Stretch(row[x], a, 255)) : row[x];
    o[0] = o[1] = o[2] = v;
  }
};

struct F16g {
  static constexpr bool kContrast = false, kBW = true, kOp = false, kMask = true, kReuse = false;
  static void Fetch(const uint8_t* row, int32_t x, const TContext&, uint8_t o[3]) { o[0] = o[1] = o[2] = row[2 * int64_t{x} + 1]; }
  static void Adjust(const uint8_t* row, int32_t x, const TContext& c, const TAdjust& a, uint8_t o[3]) {
    if (!a.bw) return Fetch(row, x, c, o);
    const int32_t v = row[2 * int64_t{x}] | (row[2 * int64_t{x} + 1] << 8);
    o[0] = o[1] = o[2] = static_cast<uint8_t>(Stretch(v, a, 255));
  }
};

struct F32f {
  static constexpr bool kContrast = false, kBW = true, kOp = false, kMask = true, kReuse = false;
  static float Value(const uint8_t* row, int32_t x) {
    float v;
    std::memcpy(&v, row + 4 * int64_t{x}, 4);
    return v;
  }
  static void Fetch(const uint8_t* row, int32_t x, const TContext&, uint8_t o[3]) { o[0] = o[1] = o[2] = FloatToByte(Value(row, x)); }
  static void Adjust(const uint8_t* row, int32_t x, const TContext& c, const TAdjust& a, uint8_t o[3]) {
    if (!a.bw) return Fetch(row, x, c, o);
    const double v = std::min(std::max(static_cast<double>(Value(row, x)), a.black), a.white);
    const double s = (v - a.black) / (a.white - a.black) * 255;
    o[0] = o[1] = o[2] = static_cast<uint8_t>(Clamp<int64_t>(std::isnan(s) ? 0 : Trunc(s), 0, 255));
  }
};

struct FCMYK {
  static constexpr bool kContrast = false, kBW = false, kOp = false, kMask = false, kReuse = false;
  static void Fetch(const uint8_t* row, int32_t x, const TContext&, uint8_t o[3]) {
    TCMYK c;
    std::memcpy(&c, row + 4 * int64_t{x}, 4);
    const TRGB r = QVCMYK2RGB(c);
    std::memcpy(o, &r, 3);
  }
  static void Adjust(const uint8_t* row, int32_t x, const TContext& c, const TAdjust&, uint8_t o[3]) { Fetch(row, x, c, o); }
};

struct FLab {
  static constexpr bool kContrast = false, kBW = false, kOp = false, kMask = false, kReuse = false;
  static void Fetch(const uint8_t* row, int32_t x, const TContext&, uint8_t o[3]) {
    TCIELab l;
    std::memcpy(&l, row + 3 * int64_t{x}, 3);
    const TRGB r = QVCIELAB2RGB(l);
    std::memcpy(o, &r, 3);
  }
  static void Adjust(const uint8_t* row, int32_t x, const TContext& c, const TAdjust&, uint8_t o[3]) { Fetch(row, x, c, o); }
};

// --- mixing ---------------------------------------------------------------------------

// d += floor(a * (t - d) / 256) per byte; a holds one weight per byte. A weight of 255 (an
// opaque pixel) copies: the step alone would leave it one level short of the source.
void MixBytes(uint8_t* d, const uint8_t* t, const uint8_t* a, int32_t n) {
  QVRunVectorised(
      [](uint8_t* __restrict d, const uint8_t* __restrict t, const uint8_t* __restrict a,
         int32_t n) QV_INLINE_LOOPS {
        for (int32_t k = 0; k < n; ++k)
          d[k] = a[k] == 255 ? t[k] : static_cast<uint8_t>(d[k] + ((a[k] * (t[k] - d[k])) >> 8));
      },
      d, t, a, n);
}

void MixBytesConst(uint8_t* d, const uint8_t* t, int32_t a, int32_t n) {
  if (a >= 255) {
    std::memcpy(d, t, static_cast<size_t>(n));
    return;
  }
  QVRunVectorised(
      [](uint8_t* __restrict d, const uint8_t* __restrict t, int32_t a, int32_t n) QV_INLINE_LOOPS {
        for (int32_t k = 0; k < n; ++k)
          d[k] = static_cast<uint8_t>(d[k] + ((a * (t[k] - d[k])) >> 8));
      },
      d, t, a, n);
}

struct TAlphaTables {
  uint8_t byAlpha[256];  // Trunc(Opacity * min(Transparency, alpha))
  int32_t uniform;       // Trunc(Opacity * Transparency)
};

TAlphaTables BuildAlphaTables(const TQVRenderArea& area) {
  TAlphaTables t;
  const int32_t tr = Clamp(area.transparency, 0, 255);
  const double op = Clamp(area.opacity, 0.0, 1.0);
  for (int32_t a = 0; a < 256; ++a) t.byAlpha[a] = static_cast<uint8_t>(Trunc(op * std::min(tr, a)));
  t.uniform = static_cast<int32_t>(Trunc(op * tr));
  return t;
}

bool InsideMask(TQVMask* mask, int32_t x, int32_t y) { return mask == nullptr || mask->GetPixel(x, y) != 0; }

// Virtual sources with rows of their own (no per-pixel callback) render only the span of
// columns the area reads; they take contrast, offsets and the operation, nothing else.
struct TVirtualRows {
  bool active = false;
  int32_t first = 0, span = 0;
  std::vector<int32_t> xs;  // area columns relative to `first`
};

TVirtualRows VirtualRowsFor(TQVBitmap* src, const TQVRenderArea& area) {
  TVirtualRows v;
  if (!src->IsVirtual() || src->BitCount() < 8) return v;
  const int32_t n = area.x1 - area.x0 + 1;
  const auto [mn, mx] = std::minmax_element(area.xlut, area.xlut + n);
  v.active = true;
  v.first = *mn;
  v.span = *mx - *mn + 1;
  v.xs.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) v.xs[i] = area.xlut[i] - v.first;
  return v;
}

// Where the area's 3-byte pixels lie in a source row, and how many of the first ones may be
// moved four bytes wide: the spare byte read lies inside the row (a pixel follows in the
// source) and the spare byte written is the next pixel's, which is written after it.
struct TPixelOffsets24 {
  std::vector<int32_t> offsets;
  int32_t wide = 0;
};

TPixelOffsets24 PixelOffsets24(const int32_t* xs, int32_t n, int32_t srcW) {
  TPixelOffsets24 p;
  p.offsets.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) p.offsets[i] = 3 * xs[i];
  while (p.wide < n - 1 && xs[p.wide] < srcW - 1) ++p.wide;
  return p;
}

// One row of 3-byte pixels; the lines of `ahead` (a later source row, or null) at the same
// offsets are asked for meanwhile.
void CopyPixels24(const uint8_t* row, uint8_t* d, const TPixelOffsets24& p, int32_t n, const uint8_t* ahead) {
  const int32_t* offsets = p.offsets.data();
  int32_t i = 0;
  for (; i + 4 <= p.wide; i += 4) {
    if (ahead) __builtin_prefetch(ahead + offsets[i]);
    for (int32_t k = i; k < i + 4; ++k) std::memcpy(d + 3 * k, row + offsets[k], 4);
  }
  for (; i < p.wide; ++i) std::memcpy(d + 3 * i, row + offsets[i], 4);
  for (; i < n; ++i) std::memcpy(d + 3 * i, row + offsets[i], 3);
}

template <class F>
void RenderFormat(TQVBitmap* src, const TQVRenderArea& area, const TAdjust& adjIn, const TContext& ctx) {
  const int32_t n = area.x1 - area.x0 + 1;
  const size_t bytes = static_cast<size_t>(n) * 3;
  const TVirtualRows virt = VirtualRowsFor(src, area);
  TAdjust adj = adjIn;
  if (virt.active) adj.bw = false;
  const bool kContrast = F::kContrast || virt.active, kOp = F::kOp || virt.active;
  const bool adjusting = (kContrast && adj.contrastOrOffsets) || (F::kBW && adj.bw) ||
                         (kOp && adj.op != qvlNormal);
  TQVMask* mask = (F::kMask && !virt.active) ? adj.mask : nullptr;
  const TAlphaTables alpha = BuildAlphaTables(area);
  TQVBitmap* alphaBitmap = area.alphaNeeded ? src->AlphaChannelOpt() : nullptr;
  const bool alphaVirtual = alphaBitmap != nullptr && alphaBitmap->IsVirtual();
  TVirtualRows alphaSpan;
  if (alphaVirtual && !virt.active) alphaSpan = VirtualRowsFor(alphaBitmap, area);
  if (alphaVirtual && !virt.active && !alphaSpan.active) alphaBitmap = nullptr;
  std::vector<uint8_t> t(bytes), weights(area.alphaNeeded ? bytes : 0);
  const bool reuse = F::kReuse && !virt.active && area.solidBackground && !(F::kBW && adj.bw);
  // Rows in memory stay where they are, so a later one can be asked for ahead of time.
  const bool rowsAhead = !virt.active && !src->IsVirtual() && src->Location() != qvFile;
  // Opaque 3-byte pixels through a table are copied by byte offset, mostly a word at a time.
  TPixelOffsets24 offsets24;
  if constexpr (std::is_same_v<F, F24>)
    if (!virt.active && !area.contiguous) offsets24 = PixelOffsets24(area.xlut, n, src->Width());
  int32_t previous = -1;
  for (int32_t y = area.y0; y <= area.y1; ++y) {
    const int32_t sy = area.ylut[y - area.y0];
    uint8_t* d = area.dstRows[y] + 3 * int64_t{area.x0};
    if (reuse && sy == previous) {
      std::memcpy(d, area.dstRows[y - 1] + 3 * int64_t{area.x0}, bytes);
      continue;
    }
    previous = sy;
    const uint8_t* row = static_cast<const uint8_t*>(
        virt.active ? src->GetSegment(sy, virt.first, virt.span) : src->Scanline(sy));
    const int32_t* xs = virt.active ? virt.xs.data() : area.xlut;
    // Opaque and unadjusted: pixels go straight into the destination.
    if (!adjusting && !area.alphaMember) {
      if constexpr (std::is_same_v<F, F24>) {
        if (area.contiguous) {
          std::memcpy(d, row + 3 * int64_t{xs[0]}, bytes);
          continue;
        }
      }
      // Shrinking jumps over source rows, which the hardware prefetchers cannot foresee: the
      // source row two destination rows ahead is asked for while this one is read.
      const int32_t syAhead = area.ylut[std::min(y + 2, area.y1) - area.y0];
      if constexpr (std::is_same_v<F, F24>) {
        if (!offsets24.offsets.empty()) {
          const bool ask = rowsAhead && syAhead != sy;
          CopyPixels24(row, d, offsets24, n, ask ? static_cast<const uint8_t*>(src->Scanline(syAhead)) : nullptr);
          continue;
        }
      }
      if (rowsAhead && syAhead != sy && !area.contiguous) {
        const auto* ahead = static_cast<const uint8_t*>(src->Scanline(syAhead));
        const int64_t bits = src->BitCount();
        int32_t i = 0;
        for (; i + 4 <= n; i += 4) {
          __builtin_prefetch(ahead + ((xs[i] * bits) >> 3));
          for (int32_t k = i; k < i + 4; ++k) F::Fetch(row, xs[k], ctx, d + 3 * k);
        }
        for (; i < n; ++i) F::Fetch(row, xs[i], ctx, d + 3 * i);
        continue;
      }
      for (int32_t i = 0; i < n; ++i) F::Fetch(row, xs[i], ctx, d + 3 * i);
      continue;
    }
    uint8_t* tp = t.data();
    if (!adjusting) {
      if (std::is_same_v<F, F24> && area.contiguous) tp = const_cast<uint8_t*>(row) + 3 * int64_t{xs[0]};
      else for (int32_t i = 0; i < n; ++i) F::Fetch(row, xs[i], ctx, tp + 3 * i);
    } else {
      for (int32_t i = 0; i < n; ++i) {
        uint8_t* o = tp + 3 * i;
        if (!InsideMask(mask, xs[i], sy)) {
          F::Fetch(row, xs[i], ctx, o);
          continue;
        }
        uint8_t s[3];
        F::Adjust(row, xs[i], ctx, adj, s);
        if (virt.active && !F::kContrast) ContrastBGR(s, adj);
        if (kOp && adj.op != qvlNormal) {
          std::memcpy(o, d + 3 * i, 3);
          QVBlendPixel(adj.op, s, o, y);
        } else {
          std::memcpy(o, s, 3);
        }
      }
    }
    if (!area.alphaMember) {
      std::memcpy(d, tp, bytes);
      continue;
    }
    if (alphaBitmap != nullptr) {
      // A virtual alpha channel is asked only for the columns it shows.
      const uint8_t* ar;
      const int32_t* axs;
      if (!alphaVirtual) {
        ar = static_cast<const uint8_t*>(alphaBitmap->Scanline(sy));
        axs = area.xlut;
      } else {
        const TVirtualRows& span = virt.active ? virt : alphaSpan;
        ar = static_cast<const uint8_t*>(alphaBitmap->GetSegment(sy, span.first, span.span));
        axs = span.xs.data();
      }
      for (int32_t i = 0; i < n; ++i) {
        const uint8_t a = alpha.byAlpha[ar[axs[i]]];
        weights[3 * i] = weights[3 * i + 1] = weights[3 * i + 2] = a;
      }
      MixBytes(d, tp, weights.data(), static_cast<int32_t>(bytes));
    } else {
      MixBytesConst(d, tp, alpha.uniform, static_cast<int32_t>(bytes));
    }
  }
}

// --- virtual sources: pixels asked one by one -----------------------------------------------

// B, G, R of one pixel of any format held in `p`.
void PixelToBGR(TQVPixelFormat format, const uint8_t* p, int32_t x, const TContext& ctx, uint8_t o[3]) {
  switch (format) {
    case qv24RGB: F24::Fetch(p, x, ctx, o); break;
    case qv32RGB: F32::Fetch(p, x, ctx, o); break;
    case qv48RGB: F48::Fetch(p, x, ctx, o); break;
    case qv1g: F1g::Fetch(p, x, ctx, o); break;
    case qv8p: if (ctx.palette) F8p::Fetch(p, x, ctx, o); else o[0] = o[1] = o[2] = 0; break;
    case qv8g: F8g::Fetch(p, x, ctx, o); break;
    case qv16g: F16g::Fetch(p, x, ctx, o); break;
    case qv32f: F32f::Fetch(p, x, ctx, o); break;
    case qvCMYK: FCMYK::Fetch(p, x, ctx, o); break;
    case qvCIELab: FLab::Fetch(p, x, ctx, o); break;
    default: o[0] = o[1] = o[2] = 0; break;
  }
}

// Rows of a virtual source asked in bands, so that bitmaps which can render many pixels at
// once (RenderVirtualPixels) do so in the order that suits them.
constexpr int32_t kVirtualBand = 32;

// Pixels of the rows ys[0..rows) at the area's columns from a bitmap that renders them in
// bulk; `valid` is false when the bitmap only has its callback.
struct TVirtualBand {
  bool valid = false;
  int32_t pixelBytes = 0;
  int64_t rowBytes = 0;
  std::vector<uint8_t> bytes;
  uint8_t* rows[kVirtualBand] = {};

  bool Prepare(TQVBitmap* bitmap, int32_t count) {
    if (bitmap == nullptr || !bitmap->OnRenderVirtualPixel || bitmap->BitCount() < 8 ||
        bitmap->BitCount() % 8 != 0)
      return false;
    pixelBytes = bitmap->BitCount() / 8;
    rowBytes = int64_t{count} * pixelBytes;
    bytes.resize(static_cast<size_t>(rowBytes * kVirtualBand));
    for (int32_t k = 0; k < kVirtualBand; ++k) rows[k] = bytes.data() + k * rowBytes;
    return true;
  }
  const uint8_t* Row(int32_t k) const { return rows[k]; }
};

// A row of alpha values that is 255 over one run and 0 around it (an opaque layer turned):
// the run [first, end). False for any other row.
bool OpaqueRun(const uint8_t* a, int32_t n, int32_t& first, int32_t& end) {
  int32_t i = 0;
  while (i < n && a[i] == 0) ++i;
  first = i;
  while (i < n && a[i] == 255) ++i;
  end = i;
  while (i < n && a[i] == 0) ++i;
  return i == n;
}

void RenderVirtual(TQVBitmap* src, const TQVRenderArea& area, const TAdjust& adj, const TContext& ctx) {
  const TQVPixelFormat format = src->PixelFormat();
  const int32_t pixelBytes = std::max(1, src->BitCount() / 8);
  std::vector<uint8_t> pixel(static_cast<size_t>(pixelBytes) + 8);
  const bool adjusting = adj.contrastOrOffsets || adj.op != qvlNormal;
  const TAlphaTables alpha = BuildAlphaTables(area);
  TQVBitmap* alphaBitmap = area.alphaNeeded ? src->AlphaChannelOpt() : nullptr;
  const bool perPixel = static_cast<bool>(src->OnRenderVirtualPixel);
  const bool alphaPerPixel = alphaBitmap != nullptr && static_cast<bool>(alphaBitmap->OnRenderVirtualPixel);
  const int32_t uniform = area.alphaMember ? std::min(alpha.uniform, 255) : 256;
  const int32_t n = area.x1 - area.x0 + 1;
  TVirtualBand srcBand, alphaBand;
  srcBand.valid = perPixel && srcBand.Prepare(src, n);
  alphaBand.valid = alphaPerPixel && alphaBand.Prepare(alphaBitmap, n);
  // Plain 24-bit pixels drawn opaque go straight into the destination rows.
  const bool straight = format == qv24RGB && !adjusting && !area.alphaMember;
  std::vector<uint8_t> weights;
  int32_t ys[kVirtualBand];
  for (int32_t yb = area.y0; yb <= area.y1; yb += kVirtualBand) {
    const int32_t rows = std::min(kVirtualBand, area.y1 - yb + 1);
    for (int32_t k = 0; k < rows; ++k) ys[k] = area.ylut[yb - area.y0 + k];
    if (srcBand.valid) {
      uint8_t* out[kVirtualBand];
      for (int32_t k = 0; k < rows; ++k)
        out[k] = straight ? area.dstRows[yb + k] + 3 * int64_t{area.x0} : srcBand.rows[k];
      srcBand.valid = src->RenderVirtualPixels(area.xlut, n, ys, rows, out);
      if (srcBand.valid && straight) continue;
    }
    if (alphaBand.valid) alphaBand.valid = alphaBitmap->RenderVirtualPixels(area.xlut, n, ys, rows, alphaBand.rows);
    for (int32_t k = 0; k < rows; ++k) {
      const int32_t y = yb + k, sy = ys[k];
      uint8_t* d = area.dstRows[y] + 3 * int64_t{area.x0};
      const uint8_t* row = srcBand.valid ? srcBand.Row(k)
                           : perPixel    ? nullptr
                                         : static_cast<const uint8_t*>(src->Scanline(sy));
      const uint8_t* alphaRow = alphaBand.valid ? alphaBand.Row(k)
                                : (alphaBitmap != nullptr && !alphaPerPixel)
                                    ? static_cast<const uint8_t*>(alphaBitmap->Scanline(sy)) : nullptr;
      // Band rows hold pixel i at i; plain rows are addressed by source column.
      const bool banded = srcBand.valid;
      const bool alphaBanded = alphaBand.valid;
      if (banded && format == qv24RGB && !adjusting && area.alphaMember &&
          (alphaBitmap == nullptr || alphaRow != nullptr)) {
        // Mixed 24-bit pixels: a zero weight leaves the destination as it is, like a skip.
        // Weights of 255 copy and weights of 0 leave the destination: an opaque run is a copy.
        int32_t first = 0, end = 0;
        const bool weightIsAlpha = area.transparency >= 255 && area.opacity >= 1;
        if (alphaBitmap == nullptr) {
          MixBytesConst(d, row, uniform, 3 * n);
        } else if (alphaBanded && weightIsAlpha && OpaqueRun(alphaRow, n, first, end)) {
          std::memcpy(d + 3 * int64_t{first}, row + 3 * int64_t{first}, static_cast<size_t>(end - first) * 3);
        } else {
          weights.resize(static_cast<size_t>(3) * n);
          for (int32_t i = 0; i < n; ++i) {
            const uint8_t a = alpha.byAlpha[alphaRow[alphaBanded ? i : area.xlut[i]]];
            weights[3 * i] = weights[3 * i + 1] = weights[3 * i + 2] = a;
          }
          MixBytes(d, row, weights.data(), 3 * n);
        }
        continue;
      }
      for (int32_t i = 0; i < n; ++i) {
        const int32_t sx = area.xlut[i];
        int32_t a = uniform;
        if (alphaBitmap != nullptr) {
          uint8_t av = 255;
          if (alphaBanded) av = alphaRow[i];
          else if (alphaPerPixel) alphaBitmap->OnRenderVirtualPixel(alphaBitmap, sx, sy, &av);
          else av = alphaRow[sx];
          if (av == 0 && area.alphaMember) continue;
          a = area.alphaMember ? alpha.byAlpha[av] : 256;
        }
        uint8_t s[3];
        if (banded) {
          PixelToBGR(format, row, i, ctx, s);
        } else if (perPixel) {
          src->OnRenderVirtualPixel(src, sx, sy, pixel.data());
          PixelToBGR(format, pixel.data(), 0, ctx, s);
        } else {
          PixelToBGR(format, row, sx, ctx, s);
        }
        uint8_t t[3] = {s[0], s[1], s[2]};
        if (adjusting) {
          ContrastBGR(s, adj);
          std::memcpy(t, d + 3 * i, 3);
          QVBlendPixel(adj.op, s, t, y);
        }
        for (int c = 0; c < 3; ++c) {
          uint8_t& dc = d[3 * i + c];
          dc = a >= 255 ? t[c] : static_cast<uint8_t>(dc + ((a * (t[c] - dc)) >> 8));
        }
      }
    }
  }
}

}  // namespace

int32_t QVContrastFactor(int32_t contrast) {
  if (contrast >= 0) return static_cast<int32_t>(Trunc((contrast / 10.0 + 1) * 65536));
  return static_cast<int32_t>(Trunc((1 - std::sqrt(static_cast<double>(-contrast)) / 10) * 65536));
}

bool QVRenderArea(TQVBitmap* source, const TQVRenderArea& area) {
  if (area.x1 < area.x0 || area.y1 < area.y0) return true;
  TAdjust adj;
  adj.A = QVContrastFactor(source->Contrast);
  if (source->EnableChannelOffset)
    for (int k = 0; k < 3; ++k) adj.off[k] = source->ChannelOffset[k];
  adj.contrastOrOffsets = source->Contrast != 0 || source->EnableChannelOffset;
  adj.black = source->BlackValue;
  adj.white = source->WhiteValue;
  adj.bw = adj.white != adj.black;
  adj.b = static_cast<int32_t>(Clamp<double>(Trunc(adj.black), -2147483647.0, 2147483647.0));
  adj.w = static_cast<int32_t>(Clamp<double>(Trunc(adj.white), -2147483647.0, 2147483647.0));
  adj.mask = (source->AdjustmentsMask != nullptr && !source->AdjustmentsMask->IsEmpty()) ? source->AdjustmentsMask : nullptr;
  adj.op = area.op;
  TContext ctx;
  if (source->PixelFormat() == qv8p && source->PaletteLength() > 0) ctx.palette = source->GetPaletteBuffer();

  // Pixel by pixel through the callback; virtual bitmaps with rows of their own go the
  // format's road below, asked for the columns they show.
  if (source->IsVirtual() && (source->OnRenderVirtualPixel || source->BitCount() < 8)) {
    RenderVirtual(source, area, adj, ctx);
    return true;
  }
  switch (source->PixelFormat()) {
    case qv24RGB: RenderFormat<F24>(source, area, adj, ctx); return true;
    case qv32RGB: RenderFormat<F32>(source, area, adj, ctx); return true;
    case qv48RGB: RenderFormat<F48>(source, area, adj, ctx); return true;
    case qv1g: RenderFormat<F1g>(source, area, adj, ctx); return true;
    case qv8p:
      if (ctx.palette == nullptr) return false;
      RenderFormat<F8p>(source, area, adj, ctx);
      return true;
    case qv8g: RenderFormat<F8g>(source, area, adj, ctx); return true;
    case qv16g: RenderFormat<F16g>(source, area, adj, ctx); return true;
    case qv32f: RenderFormat<F32f>(source, area, adj, ctx); return true;
    case qvCMYK: RenderFormat<FCMYK>(source, area, adj, ctx); return true;
    case qvCIELab: RenderFormat<FLab>(source, area, adj, ctx); return true;
    default: return false;
  }
}
