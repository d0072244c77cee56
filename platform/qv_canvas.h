// The antialiasing canvas: shapes, lines and text drawn smoothly on another canvas (a
// platform bitmap's or a control's), with fills and strokes of partial opacity. Used for
// the hint box and the layer grips.
//
// Coordinates are in the target canvas's pixels and may be fractional; a line of odd width
// at whole coordinates covers whole pixels (pixel x spans x to x + 1). Rectangles and
// ellipses take two corners; the far corner is exclusive, as on TCanvas.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/canvas.h"

struct TQVPen {
  TColor Color = clBlack;
  uint8_t Opacity = 255;  // 0 transparent .. 255 opaque
  double Width = 1.0;
  TPenStyle Style = psSolid;  // psClear draws no outline
};

struct TQVBrush {
  TColor Color = clWhite;
  uint8_t Opacity = 255;
  TBrushStyle Style = bsSolid;  // bsClear fills nothing
};

class TQVCanvas {
 public:
  // Draws on `target`, which must outlive this object.
  explicit TQVCanvas(TCanvas* target);
  ~TQVCanvas();
  TQVCanvas(const TQVCanvas&) = delete;
  TQVCanvas& operator=(const TQVCanvas&) = delete;

  TQVPen Pen;
  TQVBrush Brush;
  TFont Font;
  uint8_t FontOpacity = 255;
  bool Antialias = true;

  // Brush only.
  void FillRect(double x1, double y1, double x2, double y2);
  // Filled with the brush, outlined with the pen.
  void Rectangle(double x1, double y1, double x2, double y2);
  void Ellipse(double x1, double y1, double x2, double y2);
  void Polygon(const std::vector<TDPoint>& points);
  // Pen only.
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void Line(double x1, double y1, double x2, double y2);
  void Polyline(const std::vector<TDPoint>& points);
  // Text without background, (x, y) its top-left corner.
  void TextOut(double x, double y, const std::string& text);
  TSize TextExtent(const std::string& text);
  int32_t TextWidth(const std::string& text) { return TextExtent(text).cx; }
  int32_t TextHeight(const std::string& text) { return TextExtent(text).cy; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
