// The background of the view: the styles drawn where no opaque layer covers the buffer, the
// wallpaper over them, and the pre-blurred live background of the blurred-image style.
//
// The pixel styles write the 24-bit buffer directly, clipped to the area being painted; the
// hatched brushes, the sunken edge and the diagonals go through the buffer's canvas.
#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/controls.h"
#include "raster/gaussian_blur.h"
#include "view/quorvex_view.h"

namespace {

// DrawBackgroundUnder is the entry point during composition: it turns the inclusive update
// rectangle into an exclusive clip, then either fills only the bands around an opaque covered area
// or lets OnDrawBackground handle the whole buffer, falling back to DrawBackgroundStyle.
// DrawBackgroundStyle paints one rectangle in the chosen style, limited to the clip, lays the
// wallpaper over it and marks the bitmap changed. The blurred-image style reads fLiveBackground,
// which RebuildLiveBackground recreates whenever it is marked stale or its size no longer matches
// the buffer. DrawBackgroundToCanvas paints the same styles into a temporary canvas-backed bitmap
// and draws that onto any canvas.
TRGB Inverse(const TRGB& c) {
  return TRGB{static_cast<uint8_t>(~c.b), static_cast<uint8_t>(~c.g), static_cast<uint8_t>(~c.r)};
}

// The result is not normalised: for disjoint inputs Right may fall below Left or Bottom below Top,
// and the pixel loops below then run zero times.
TRect Intersect(const TRect& a, const TRect& b) {
  return Rect(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
              std::min(a.Bottom, b.Bottom));
}

// The row is viewed as packed 3-byte pixels, which holds because DrawBackgroundStyle returns early
// unless the buffer is qv24RGB.
TRGB* RowOf(TQVBitmap* bitmap, int32_t y) {
  return static_cast<TRGB*>(bitmap->Scanline(y));
}

// Through the bitmap's own rectangle fill, which copies one row template into every row (a
// pixel-by-pixel fill of 3-byte pixels runs a byte at a time).
void FillPixels(TQVBitmap* bitmap, const TRect& area, const TRGB& colour) {
  // The fill takes inclusive corners, hence the -1 on the exclusive right and bottom edges.
  bitmap->FillRect(area.Left, area.Top, area.Right - 1, area.Bottom - 1,
                   static_cast<double>(TRGB2TColor(colour)));
}

// Squares of `size` pixels from the rectangle's top-left corner, `first` there.
void ChessboardPixels(TQVBitmap* bitmap, const TRect& rect, const TRect& clip, int32_t size,
                      const TRGB& first, const TRGB& second) {
  // Parity is counted from rect's corner rather than the clip's, so a partial repaint lines up
  // with the full pattern; with size 8 and rect at (0,0), pixel (3,10) lies in an odd row and an
  // even column and gets `second`.
  const TRect area = Intersect(rect, clip);
  // A zero or negative size would divide by zero below.
  size = std::max(1, size);
  for (int32_t y = area.Top; y < area.Bottom; ++y) {
    TRGB* row = RowOf(bitmap, y);
    const bool oddRow = ((y - rect.Top) / size) % 2 != 0;
    for (int32_t x = area.Left; x < area.Right; ++x) {
      const bool oddColumn = ((x - rect.Left) / size) % 2 != 0;
      row[x] = oddRow != oddColumn ? second : first;
    }
  }
}

// Multiplies the pixel's channels by factor (truncated); pixels outside `clip` are skipped.
void Darken(TQVBitmap* bitmap, const TRect& clip, int32_t x, int32_t y, double factor) {
  // The shadow loops run past the image and may step outside the buffer; this test keeps them
  // inside the clip, which lies within the bitmap.
  if (x < clip.Left || x >= clip.Right || y < clip.Top || y >= clip.Bottom) return;
  TRGB& p = RowOf(bitmap, y)[x];
  // The factor is below 1, so the product always fits a byte.
  p.b = static_cast<uint8_t>(p.b * factor);
  p.g = static_cast<uint8_t>(p.g * factor);
  p.r = static_cast<uint8_t>(p.r * factor);
}

// A drop shadow six pixels wide on the right and bottom sides of the image area; the
// nearest column and row are the darkest.
void CropShadowPixels(TQVBitmap* bitmap, const TRect& image, const TRect& clip) {
  const int32_t left = image.Left, top = image.Top, right = image.Right, bottom = image.Bottom;
  // Worked factors: g = 0 gives d = 3 and exp(-1.6) ≈ 0.20; g = 5 gives d = 0.5 and exp(-0.14) ≈
  // 0.87, so the shade fades outward.
  for (int32_t g = 0; g <= 5; ++g) {
    const double d = (6.0 - g) / 2;
    const double factor = std::exp(-0.1 - d * d / 6);
    // The column starts six rows below the top, and the bottom row starts six columns right of the
    // left edge, so the shadow looks offset down and right; the `+ g` ends meet at the corner.
    for (int32_t y = top + 6; y <= bottom + g; ++y) Darken(bitmap, clip, right + g, y, factor);
    for (int32_t x = left + 6; x <= right + g - 1; ++x) Darken(bitmap, clip, x, bottom + g, factor);
  }
}

// A blurred 8-bit mask of the image area grown by three pixels right and down, darkening
// what lies outside the image area.
void SoftShadowPixels(TQVBitmap* bitmap, const TRect& image, const TRect& clip) {
  const int32_t w = image.Width(), h = image.Height();
  TQVBitmap mask;
  mask.SetLocation(qvMemory);
  // If the mask cannot be allocated there is no shadow, and the plain fill already done stays.
  if (!mask.Allocate(w + 11, h + 11, qv8g)) return;
  mask.Fill(0.0);
  // The five-pixel margin leaves room for the blur to spread without reaching the mask's edges.
  mask.FillRect(5, 5, w + 7, h + 7, 255);
  QVGaussianBlur(&mask, 2.5);
  const int32_t originX = image.Left - 5, originY = image.Top - 5;
  const TRect area = Intersect(Rect(originX, originY, originX + w + 11, originY + h + 11), clip);
  for (int32_t y = area.Top; y < area.Bottom; ++y) {
    const auto* m = static_cast<const uint8_t*>(mask.Scanline(y - originY));
    TRGB* row = RowOf(bitmap, y);
    const bool insideRows = y >= image.Top && y < image.Bottom;
    for (int32_t x = area.Left; x < area.Right; ++x) {
      if (insideRows && x >= image.Left && x < image.Right) continue;
      // A mask value of 255 keeps nothing (black) and 0 keeps the pixel unchanged; pixels inside
      // the image itself were skipped above.
      const double keep = 1.0 - m[x - originX] / 255.0;
      TRGB& p = row[x];
      p.b = static_cast<uint8_t>(p.b * keep);
      p.g = static_cast<uint8_t>(p.g * keep);
      p.r = static_cast<uint8_t>(p.r * keep);
    }
  }
}

// Vertical gradient: row i of n takes (c0 * (n - 1 - i) + c1 * i) / (n - 1).
void GradientPixels(TQVBitmap* bitmap, const TRect& rect, const TRect& clip, const TRGB& c0,
                    const TRGB& c1) {
  const TRect area = Intersect(rect, clip);
  const int32_t n = rect.Height();
  for (int32_t y = area.Top; y < area.Bottom; ++y) {
    // span is at least 1 so a one-row rectangle does not divide by zero; with n = 3, c0 = 0 and c1
    // = 200, row 1 gets (0 * 1 + 200 * 1) / 2 = 100.
    const int32_t i = y - rect.Top, span = std::max(1, n - 1);
    auto mix = [&](uint8_t a, uint8_t b) {
      return static_cast<uint8_t>((a * (span - i) + b * i) / span);
    };
    const TRGB colour{mix(c0.b, c1.b), mix(c0.g, c1.g), mix(c0.r, c1.r)};
    std::fill(RowOf(bitmap, y) + area.Left, RowOf(bitmap, y) + area.Right, colour);
  }
}

// Only the hatched styles reach this, so the bsSolid default is never used by the switch below.
TBrushStyle HatchOf(TQVBackgroundStyle style) {
  switch (style) {
    case qvbsHorizontal: return bsHorizontal;
    case qvbsVertical: return bsVertical;
    case qvbsFDiagonal: return bsFDiagonal;
    case qvbsBDiagonal: return bsBDiagonal;
    case qvbsCross: return bsCross;
    case qvbsDiagCross: return bsDiagCross;
    default: return bsSolid;
  }
}

}  // namespace

void TQuorvexView::DrawBackgroundStyle(TCanvas* canvas, TQVBitmap* bitmap, const TRect& rect,
                                       const TRect& clipRect) {
  // Other formats and empty buffers are left untouched and are not marked changed.
  if (!bitmap || bitmap->PixelFormat() != qv24RGB || bitmap->IsEmpty()) return;
  // The clip is the target rectangle cut to the bitmap and then to the requested clip.
  const TRect clip = Intersect(Intersect(rect, Rect(0, 0, bitmap->Width(), bitmap->Height())), clipRect);
  if (clip.IsEmpty()) return;
  const TRGB background = TColor2TRGB(fBackground);
  // Where the picture lands in the buffer, from the geometry's offset and destination size.
  const TRect image = Rect(fGeom.OffsetX, fGeom.OffsetY, fGeom.OffsetX + fGeom.Paint.DstWidth,
                           fGeom.OffsetY + fGeom.Paint.DstHeight);
  // The second colour is the custom end colour when that is chosen, otherwise the bitwise inverse
  // of the background.
  const TRGB second = ChessboardSecondColorCustom ? TColor2TRGB(GradientEndColor) : Inverse(background);

  switch (BackgroundStyle) {
    case qvbsHorizontal:
    case qvbsVertical:
    case qvbsFDiagonal:
    case qvbsBDiagonal:
    case qvbsCross:
    case qvbsDiagCross:
      // The canvas fill covers all of rect, not just the clip; any further limit comes from the
      // canvas clip region. Without a canvas the hatch degrades to a solid fill.
      if (canvas) {
        canvas->Brush.Color = fBackground;
        canvas->Brush.Style = HatchOf(BackgroundStyle);
        canvas->FillRect(rect);
        canvas->Brush.Style = bsSolid;
      } else {
        FillPixels(bitmap, clip, background);
      }
      break;
    case qvbsChessboard:
      // Brush-styled squares need a canvas; without one the pixel chessboard is used even when a
      // brush style is set.
      if (ChessboardBrushStyle == bsSolid || !canvas) {
        ChessboardPixels(bitmap, rect, clip, ChessboardSize, background, second);
      } else {
        // Brush-styled squares start with the second colour.
        const int32_t size = std::max(1, ChessboardSize);
        canvas->Brush.Style = ChessboardBrushStyle;
        // Squares step from rect's corner, and the last row and column are cut at rect's edges by
        // the std::min calls.
        for (int32_t y = rect.Top; y < rect.Bottom; y += size)
          for (int32_t x = rect.Left; x < rect.Right; x += size) {
            const bool odd = (((x - rect.Left) / size) + ((y - rect.Top) / size)) % 2 != 0;
            canvas->Brush.Color = odd ? fBackground : TRGB2TColor(second);
            canvas->FillRect(Rect(x, y, std::min(x + size, rect.Right), std::min(y + size, rect.Bottom)));
          }
        canvas->Brush.Style = bsSolid;
      }
      break;
    case qvbsDiagonals:
      FillPixels(bitmap, clip, background);
      if (canvas) {
        canvas->Pen.Color = TRGB2TColor(Inverse(background));
        canvas->Pen.Style = psSolid;
        canvas->Pen.Mode = pmCopy;
        canvas->Pen.Width = 1;
        canvas->MoveTo(rect.Left, rect.Top);
        canvas->LineTo(rect.Right, rect.Bottom);
        // GDI's LineTo leaves out its end pixel, so both lines run one pixel past their target to
        // reach the far corner.
        canvas->MoveTo(rect.Right - 1, rect.Top);
        canvas->LineTo(rect.Left - 1, rect.Bottom);
      }
      break;
    case qvbsCropped:
      FillPixels(bitmap, clip, TColor2TRGB(clBtnFace));
      // The sunken edge is drawn around the image, widened by the system edge size so it sits
      // outside the picture.
      if (canvas && image.Width() >= 2 && image.Height() >= 2) {
        const int32_t ex = GetSystemMetrics(SM_CXEDGE), ey = GetSystemMetrics(SM_CYEDGE);
        canvas->DrawEdge(Rect(image.Left - ex, image.Top - ey, image.Right + ex, image.Bottom + ey),
                         EDGE_SUNKEN, BF_RECT);
      }
      break;
    case qvbsCropShadow:
      FillPixels(bitmap, clip, background);
      if (image.Width() > 1 || image.Height() > 1) CropShadowPixels(bitmap, image, clip);
      break;
    case qvbsGradient:
      GradientPixels(bitmap, rect, clip, background, TColor2TRGB(GradientEndColor));
      break;
    case qvbsSoftShadow:
      FillPixels(bitmap, clip, background);
      if (image.Width() > 1 || image.Height() > 1) SoftShadowPixels(bitmap, image, clip);
      break;
    case qvbsPhotoLike: {
      FillPixels(bitmap, clip, TRGB{176, 176, 176});
      // A one-pixel black frame just outside the image on a grey field, with the chessboard inside
      // the image area.
      const TRect frame = Rect(image.Left - 1, image.Top - 1, image.Right + 1, image.Bottom + 1);
      const TRect frameArea = Intersect(frame, clip);
      const TRGB black{0, 0, 0};
      for (int32_t y = frameArea.Top; y < frameArea.Bottom; ++y) {
        TRGB* row = RowOf(bitmap, y);
        for (int32_t x = frameArea.Left; x < frameArea.Right; ++x)
          if (y == frame.Top || y == frame.Bottom - 1 || x == frame.Left || x == frame.Right - 1) row[x] = black;
      }
      ChessboardPixels(bitmap, image, clip, ChessboardSize, background, second);
      break;
    }
    case qvbsBlurredImage: {
      // The cached blur is rebuilt when marked stale, when it is missing, or when its size differs
      // from the buffer.
      if (fLiveBackgroundStale || !fLiveBackground || fLiveBackground->Width() != bitmap->Width() ||
          fLiveBackground->Height() != bitmap->Height())
        RebuildLiveBackground();
      TQVBitmap* live = fLiveBackground.get();
      // If the rebuild fails or there is nothing to blur, the style falls back to a solid fill.
      if (!live || live->IsEmpty()) {
        FillPixels(bitmap, clip, background);
        break;
      }
      const TRect area = Intersect(clip, Rect(0, 0, live->Width(), live->Height()));
      // The fill covers any part of the clip the live bitmap does not reach before the copy.
      FillPixels(bitmap, clip, background);
      for (int32_t y = area.Top; y < area.Bottom; ++y) {
        const auto* in = static_cast<const TRGB*>(live->Scanline(y));
        std::copy(in + area.Left, in + area.Right, RowOf(bitmap, y) + area.Left);
      }
      break;
    }
    case qvbsSolid:
    default:
      FillPixels(bitmap, clip, background);
      break;
  }

  // The wallpaper over the style.
  TQVBitmap* paper = WallPaper.get();
  if (paper && !paper->IsEmpty()) {
    const int32_t pw = paper->Width(), ph = paper->Height();
    // Each call renders the whole wallpaper into the given destination rectangle, limited to the
    // clip.
    auto draw = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
      paper->RenderToTQVBitmap(bitmap, nullptr, nullptr, nullptr, &clip, x, y, w, h, 0, 0, pw, ph, true,
                               false, 255, rfNone, true, qvlNormal, 1.0);
    };
    switch (WallPaperStyle) {
      // Stretch fills rect and tiles start at rect's corner, but the normal placement is always at
      // the buffer origin, whatever rect is.
      case qvwoStretch: draw(rect.Left, rect.Top, rect.Width(), rect.Height()); break;
      case qvwoTile:
        for (int32_t y = rect.Top; y < rect.Bottom; y += ph)
          for (int32_t x = rect.Left; x < rect.Right; x += pw) draw(x, y, pw, ph);
        break;
      case qvwoNormal:
      default: draw(0, 0, pw, ph); break;
    }
  }
  // Marked changed even when only canvas drawing took place.
  bitmap->Changed();
}

void TQuorvexView::RebuildLiveBackground() {
  // Cleared first, so a build that fails or finds nothing is not retried because of staleness
  // alone.
  fLiveBackgroundStale = false;
  const int32_t cw = GetClientWidth(), ch = GetClientHeight();
  // The blur is built from the bottom layer's bitmap.
  TQVBitmap* image = fLayers.empty() ? nullptr : fLayers[0]->Bitmap;
  if (cw <= 0 || ch <= 0 || !image || image->IsEmpty()) {
    fLiveBackground.reset();
    return;
  }
  auto live = std::make_unique<TQVBitmap>();
  live->SetLocation(qvMemory);
  if (!live->Allocate(cw, ch, qv24RGB)) {
    fLiveBackground.reset();
    return;
  }
  live->Fill(TRGBA{TColor2TRGB(fBackground).b, TColor2TRGB(fBackground).g, TColor2TRGB(fBackground).r, 255});
  // The image scaled to cover the whole area, centred, at 75 % opacity without filter.
  const double scale = std::max(static_cast<double>(cw) / image->Width(), static_cast<double>(ch) / image->Height());
  const int32_t w = std::max(1, static_cast<int32_t>(std::ceil(image->Width() * scale)));
  const int32_t h = std::max(1, static_cast<int32_t>(std::ceil(image->Height() * scale)));
  image->RenderToTQVBitmap(live.get(), nullptr, nullptr, nullptr, nullptr, (cw - w) / 2, (ch - h) / 2, w, h, 0,
                           0, image->Width(), image->Height(), EnableAlphaChannel, false, 255, rfNone,
                           true, qvlNormal, 0.75);
  // The blur runs over the whole cached bitmap, after the fill and the scaled image have been
  // drawn.
  QVGaussianBlur(live.get(), 8);
  fLiveBackground = std::move(live);
}

void TQuorvexView::DrawBackgroundUnder(TQVBitmap* ABitmap, const TRect* UpdRect, const TRect& covered) {
  // Only bitmaps held as qvTBitmap have a canvas; memory bitmaps go through the pixel paths alone.
  TCanvas* canvas = ABitmap->Location() == qvTBitmap ? ABitmap->Canvas() : nullptr;
  const TRect whole = Rect(0, 0, ABitmap->Width(), ABitmap->Height());
  // The update rectangle is inclusive: its right and bottom edges are painted too.
  const TRect clip = UpdRect ? Rect(UpdRect->Left, UpdRect->Top, UpdRect->Right + 1, UpdRect->Bottom + 1) : whole;
  // The shortcut needs a solid style, no handler and no wallpaper, because a handler or wallpaper
  // could draw over the covered area.
  if (!covered.IsEmpty() && !OnDrawBackground && BackgroundStyle == qvbsSolid && !WallPaper) {
    // A solid fill under an opaque layer would be overwritten at once: only the bands
    // around what the layer covers are filled.
    const TRect bands[] = {Rect(whole.Left, whole.Top, whole.Right, covered.Top),
                           Rect(whole.Left, covered.Bottom, whole.Right, whole.Bottom),
                           Rect(whole.Left, covered.Top, covered.Left, covered.Bottom),
                           Rect(covered.Right, covered.Top, whole.Right, covered.Bottom)};
    // Each band goes through the full style routine with the same clip, so bands outside the
    // update area draw nothing.
    for (const TRect& band : bands) DrawBackgroundStyle(canvas, ABitmap, band, clip);
    return;
  }
  // The clip region is cleared on both the normal and the exception path, so the canvas is never
  // left clipped.
  if (canvas) canvas->IntersectClipRect(clip);
  try {
    bool handled = false;
    // The handler gets the whole buffer rectangle and may set `handled` to skip the built-in
    // style.
    if (OnDrawBackground) OnDrawBackground(this, canvas, whole, handled);
    if (!handled) {
      DrawBackgroundStyle(canvas, ABitmap, whole, clip);
    }
  } catch (...) {
    if (canvas) canvas->ClearClipRegion();
    throw;
  }
  if (canvas) canvas->ClearClipRegion();
}

void TQuorvexView::DrawBackgroundToCanvas(TCanvas* ACanvas, int32_t iWidth, int32_t iHeight) {
  if (!ACanvas) return;
  // Passing -1 for both sizes means the client size.
  if (iWidth == -1 && iHeight == -1) {
    iWidth = GetClientWidth();
    iHeight = GetClientHeight();
  }
  if (iWidth <= 0 || iHeight <= 0) return;
  TQVBitmap surface;
  surface.SetLocation(qvTBitmap);
  // If the surface cannot be allocated nothing is drawn and no error is raised.
  if (!surface.Allocate(iWidth, iHeight, qv24RGB)) return;
  const TRect whole = Rect(0, 0, iWidth, iHeight);
  DrawBackgroundStyle(surface.Canvas(), &surface, whole, whole);
  // The canvas-backed surface lets the hatched, brushed and edge styles draw here too.
  ACanvas->Draw(0, 0, surface.VclBitmap());
}
