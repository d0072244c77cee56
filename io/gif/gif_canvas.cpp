/*
 * Composites GIF frames onto a 24-bit logical screen with an alpha channel and converts the result
 * to the frame's pixel format. GIFDrawOver clips and blends one frame, reading its rows through
 * FrameRowColours whatever the format. Draw applies the previous frame's disposal, creates or
 * grows the canvas, keeps a copy when needed, then draws. The canvas, kept copy and previous
 * rectangle and disposal carry between Draw calls, so frames go in file order; Clear resets them.
 */
#include "io/gif/gif_canvas.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "raster/settings.h"

namespace {

// The colours of a frame's pixels, whatever its format.
void FrameRowColours(TQVBitmap& frame, int32_t y, int32_t x0, int32_t count, const TRGB* palette,
                     TRGB* out) {
  const uint8_t* row = static_cast<const uint8_t*>(frame.Scanline(y));
  switch (frame.PixelFormat()) {
    case qv1g:
      for (int32_t i = 0; i < count; ++i) {
        const int32_t x = x0 + i;
        // Bit 7 is the leftmost pixel: x 10 reads byte 1 under mask 0x20.
        out[i] = (row[x >> 3] & (0x80 >> (x & 7))) ? TRGB{255, 255, 255} : TRGB{0, 0, 0};
      }
      break;
    case qv8p:
      for (int32_t i = 0; i < count; ++i) out[i] = palette[row[x0 + i]];
      break;
    default:
      // Other formats are copied as three bytes per pixel, in TRGB's layout.
      std::memcpy(out, row + static_cast<size_t>(x0) * 3, static_cast<size_t>(count) * 3);
      break;
  }
}

}  // namespace

void GIFDrawOver(TQVBitmap& src, TQVBitmap& dst, int32_t x, int32_t y) {
  const int32_t x0 = std::max(0, x), y0 = std::max(0, y);
  // Computed in 64 bits so that x plus the width cannot overflow. With dst 100 wide, x -10 and src
  // 30 wide, columns 0 to 19 are drawn from source column 10.
  const int32_t x1 = std::min<int64_t>(dst.Width(), int64_t{x} + src.Width());
  const int32_t y1 = std::min<int64_t>(dst.Height(), int64_t{y} + src.Height());
  if (x0 >= x1 || y0 >= y1) return;
  TRGB palette[256] = {};
  if (src.PixelFormat() == qv8p)
    for (int32_t i = 0; i < 256; ++i) palette[i] = src.Palette(i);
  TQVBitmap* srcAlpha = src.AlphaChannelOpt();
  TQVBitmap* dstAlpha = dst.AlphaChannel();
  const int32_t count = x1 - x0;
  std::vector<TRGB> colours(static_cast<size_t>(count));
  // Stays 255 for every row when the source has no alpha channel.
  std::vector<uint8_t> alpha(static_cast<size_t>(count), 255);
  for (int32_t yy = y0; yy < y1; ++yy) {
    FrameRowColours(src, yy - y, x0 - x, count, palette, colours.data());
    if (srcAlpha != nullptr)
      std::memcpy(alpha.data(), static_cast<const uint8_t*>(srcAlpha->Scanline(yy - y)) + (x0 - x),
                  static_cast<size_t>(count));
    TRGB* d = static_cast<TRGB*>(dst.Scanline(yy)) + x0;
    for (int32_t i = 0; i < count; ++i) {
      const int a = alpha[static_cast<size_t>(i)];
      // Alpha 0 leaves the destination, 255 replaces it, and others blend with rounding: colour
      // 200 over 100 at alpha 128 gives (25600 + 12700 + 127) / 255 = 150.
      if (a == 255) {
        d[i] = colours[static_cast<size_t>(i)];
      } else if (a != 0) {
        const TRGB c = colours[static_cast<size_t>(i)];
        d[i].b = static_cast<uint8_t>((c.b * a + d[i].b * (255 - a) + 127) / 255);
        d[i].g = static_cast<uint8_t>((c.g * a + d[i].g * (255 - a) + 127) / 255);
        d[i].r = static_cast<uint8_t>((c.r * a + d[i].r * (255 - a) + 127) / 255);
      }
    }
    uint8_t* da = static_cast<uint8_t*>(dstAlpha->Scanline(yy)) + x0;
    // The destination alpha only rises, so an opaque pixel stays opaque under later transparent
    // ones.
    for (int32_t i = 0; i < count; ++i) da[i] = std::max(da[i], alpha[static_cast<size_t>(i)]);
  }
}

void TGIFCanvas::Clear() {
  canvas_.FreeImage(true);
  kept_.reset();
  prevX_ = prevY_ = prevWidth_ = prevHeight_ = 0;
  prevDisposal_ = ioGIF_None;
}

bool TGIFCanvas::Draw(TQVBitmap& frame, int32_t x, int32_t y, TIOGIFAction disposal, int32_t width,
                      int32_t height, const TRGB& background) {
  const double fill = static_cast<double>(TRGB2TColor(background));
  // What the previous frame leaves behind.
  if (prevDisposal_ == ioGIF_RestorePrev && kept_) canvas_.Assign(kept_.get());
  // Right and bottom are inclusive and clamped to INT32_MAX: a frame at 10 of width 5 clears
  // columns 10 to 14, and alpha 0 makes them transparent.
  if (prevDisposal_ == ioGIF_DrawBackground && !canvas_.IsEmpty() && prevWidth_ > 0 &&
      prevHeight_ > 0) {
    const int32_t right =
        static_cast<int32_t>(std::min<int64_t>(INT32_MAX, int64_t{prevX_} + prevWidth_ - 1));
    const int32_t bottom =
        static_cast<int32_t>(std::min<int64_t>(INT32_MAX, int64_t{prevY_} + prevHeight_ - 1));
    canvas_.FillRect(prevX_, prevY_, right, bottom, fill);
    canvas_.AlphaChannel()->FillRect(prevX_, prevY_, right, bottom, 0);
  }
  if (canvas_.IsEmpty()) {
    if (!canvas_.Allocate(width, height, qv24RGB)) return false;
    canvas_.Fill(fill);
    canvas_.AlphaChannel()->Fill(0);
  } else if (canvas_.Width() < width || canvas_.Height() < height) {
    const int32_t w = std::max(canvas_.Width(), width), h = std::max(canvas_.Height(), height);
    canvas_.Resize(w, h, fill, 255, qvhLeft, qvvTop);
    // A resize that does not reach w x h counts as a failure.
    if (canvas_.Width() != w || canvas_.Height() != h) return false;
  }
  // The copy is taken before this frame is drawn, so the next Draw can restore it.
  if (disposal == ioGIF_RestorePrev) kept_ = std::make_unique<TQVBitmap>(&canvas_);
  if (!frame.IsEmpty()) GIFDrawOver(frame, canvas_, x, y);
  prevX_ = x;
  prevY_ = y;
  // An empty frame leaves a zero rectangle, so the next background disposal clears nothing.
  prevWidth_ = frame.IsEmpty() ? 0 : frame.Width();
  prevHeight_ = frame.IsEmpty() ? 0 : frame.Height();
  prevDisposal_ = disposal;
  return true;
}

bool TGIFCanvas::CopyTo(TQVBitmap& out, TQVPixelFormat format, const TRGB* palette,
                        int32_t paletteCount) {
  const int32_t width = canvas_.Width(), height = canvas_.Height();
  if (format == qv8p) {
    // The frame's palette, with the other colours of the canvas (previous frames' tables,
    // the background) in the entries it leaves free; the first entry of a colour wins.
    TRGB colours[256];
    // used starts at the frame's palette count, capped at 256; canvas colours not found there take
    // the entries from that point on.
    int32_t used = std::min(paletteCount, 256);
    std::unordered_map<uint32_t, uint8_t> index;
    auto key = [](const TRGB& c) { return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; };
    for (int32_t i = 0; i < 256; ++i) colours[i] = palette[i];
    // Filled from the last entry back, so a colour listed twice maps to its lowest index: white at
    // 3 and 7 maps to 3.
    for (int32_t i = used - 1; i >= 0; --i) index[key(palette[i])] = static_cast<uint8_t>(i);
    if (!out.Allocate(width, height, qv8p)) return false;
    bool fits = true;
    for (int32_t y = 0; y < height && fits; ++y) {
      const TRGB* in = static_cast<const TRGB*>(canvas_.Scanline(y));
      uint8_t* row = static_cast<uint8_t*>(out.Scanline(y));
      for (int32_t x = 0; x < width; ++x) {
        auto found = index.find(key(in[x]));
        if (found == index.end()) {
          if (used == 256) {
            fits = false;
            break;
          }
          colours[used] = in[x];
          found = index.emplace(key(in[x]), static_cast<uint8_t>(used++)).first;
        }
        row[x] = found->second;
      }
    }
    if (fits) {
      for (int32_t i = 0; i < 256; ++i) out.SetPalette(i, colours[i]);
      out.SetPaletteUsed(used);
    } else {
      // More than 256 colours: quantized.
      out.Assign(&canvas_);
      // Quantized from a full copy of the canvas; success is judged by the result's format.
      out.ConvertToPixelFormat(qv8p);
      if (TQVBitmap* alpha = out.AlphaChannelOpt()) alpha->SyncFull();
      return out.PixelFormat() == qv8p && !out.IsEmpty();
    }
  } else if (format == qv1g) {
    if (!out.Allocate(width, height, qv1g)) return false;
    const TQVGlobalSettings& settings = QVGlobalSettings();
    const int rc = settings.RedToGrayCoef, gc = settings.GreenToGrayCoef,
              bc = settings.BlueToGrayCoef;
    for (int32_t y = 0; y < height; ++y) {
      const TRGB* in = static_cast<const TRGB*>(canvas_.Scanline(y));
      uint8_t* row = static_cast<uint8_t*>(out.Scanline(y));
      // Rows start cleared, padding bits included, and only white pixels are set; grey is the
      // weighted sum divided by 100.
      std::memset(row, 0, static_cast<size_t>(out.RowLen()));
      for (int32_t x = 0; x < width; ++x)
        if ((in[x].r * rc + in[x].g * gc + in[x].b * bc) / 100 >= 128)
          row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  } else {
    out.Assign(&canvas_);
    if (TQVBitmap* alpha = out.AlphaChannelOpt()) alpha->SyncFull();
    return !out.IsEmpty();
  }
  // Only the paletted and black-and-white paths reach here; their alpha is copied row by row from
  // the canvas.
  TQVBitmap* alpha = out.AlphaChannel();
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(alpha->Scanline(y), canvas_.AlphaChannel()->Scanline(y),
                static_cast<size_t>(width));
  alpha->SyncFull();
  return true;
}
