// The drawing surface of a control or a platform bitmap: pen, brush and font state and the
// drawing operations the view and its painting rely on. The windowing layer implements it;
// this header knows nothing of how.
//
// Rectangles follow the platform's rule: Right and Bottom are excluded from fills and frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/qvtypes.h"

class TPlatformBitmap;

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// Raster operations of the pen (pmNot inverts the destination, pmXor xors the pen colour).
enum TPenMode {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
  pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;

struct TPen {
  TColor Color = clBlack;
  TPenStyle Style = psSolid;
  TPenMode Mode = pmCopy;
  int32_t Width = 1;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

struct TFont {
  std::string Name = "Tahoma";
  // Negative: character height in pixels (-11 is 8 points at 96 pixels per inch);
  // positive: cell height. Size() gives points.
  int32_t Height = -11;
  TColor Color = clWindowText;
  TFontStyles Style;
  int32_t Size() const { return Height < 0 ? (-Height * 72 + 48) / 96 : (Height * 72 + 48) / 96; }
  void SetSize(int32_t points) { Height = -(points * 96 + 36) / 72; }
};

struct TSize {
  int32_t cx = 0, cy = 0;
};

// DrawEdge flags.
enum : uint32_t {
  BDR_RAISEDOUTER = 0x1, BDR_SUNKENOUTER = 0x2, BDR_RAISEDINNER = 0x4, BDR_SUNKENINNER = 0x8,
  EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER, EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
  EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER, EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER,
  BF_LEFT = 0x1, BF_TOP = 0x2, BF_RIGHT = 0x4, BF_BOTTOM = 0x8,
  BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM, BF_FLAT = 0x4000, BF_MONO = 0x8000
};

class TCanvas {
 public:
  virtual ~TCanvas() = default;

  TPen Pen;
  TBrush Brush;
  TFont Font;

  // Shapes use Pen for outlines and Brush for fills.
  virtual void FillRect(const TRect& rect) = 0;              // brush only
  virtual void FrameRect(const TRect& rect) = 0;             // one-pixel frame in the brush colour
  virtual void MoveTo(int32_t x, int32_t y) = 0;
  virtual void LineTo(int32_t x, int32_t y) = 0;             // excludes the end point
  virtual void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
  virtual void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
  virtual void Polygon(const std::vector<TPoint>& points) = 0;
  virtual void Polyline(const std::vector<TPoint>& points) = 0;
  virtual void TextOut(int32_t x, int32_t y, const std::string& text) = 0;  // UTF-8
  virtual TSize TextExtent(const std::string& text) = 0;
  int32_t TextWidth(const std::string& text) { return TextExtent(text).cx; }
  int32_t TextHeight(const std::string& text) { return TextExtent(text).cy; }
  // Transparent text background (no brush behind the text) when false.
  virtual void SetTextBackgroundOpaque(bool opaque) = 0;

  // Block copies.
  virtual void Draw(int32_t x, int32_t y, TPlatformBitmap* bitmap) = 0;
  virtual void StretchDraw(const TRect& dest, TPlatformBitmap* bitmap) = 0;
  virtual void BitBlt(int32_t dstX, int32_t dstY, int32_t width, int32_t height,
                      TPlatformBitmap* source, int32_t srcX, int32_t srcY) = 0;
  // Part of a bitmap stretched into dest; halftone averages, otherwise the nearest pixel.
  virtual void StretchBlt(const TRect& dest, TPlatformBitmap* source, const TRect& sourceRect,
                          bool halftone) = 0;
  // Raw rows of another store: 24-bit (B, G, R) or 32-bit (B, G, R, x) pixels, `stride` bytes
  // from one row to the next (negative for rows kept bottom-up), `firstRow` the top row.
  virtual void StretchDIBits(const TRect& dest, const TRect& sourceRect, const uint8_t* firstRow,
                             int64_t stride, int32_t width, int32_t height,
                             int32_t bitsPerPixel, bool halftone) = 0;
  // Stretches when the rectangles differ in size; the source must be a bitmap's canvas.
  virtual void CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect) = 0;
  virtual void DrawEdge(const TRect& rect, uint32_t edge, uint32_t flags) = 0;

  // Pixels. Pixel is -1 where the surface cannot be read (outside it, or on a window).
  virtual TColor Pixel(int32_t x, int32_t y) = 0;
  virtual void SetPixel(int32_t x, int32_t y, TColor color) = 0;

  // Clipping.
  virtual void IntersectClipRect(const TRect& rect) = 0;
  virtual void ExcludeClipRect(const TRect& rect) = 0;
  virtual void ClearClipRegion() = 0;
  virtual TRect ClipRect() = 0;

  // World transform (m11, m12, m21, m22, dx, dy); ResetWorldTransform sets the identity.
  virtual void SetWorldTransform(double m11, double m12, double m21, double m22, double dx, double dy) = 0;
  virtual void ResetWorldTransform() = 0;
};
