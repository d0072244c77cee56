// Conversions between our value types and the toolkit's. Private to platform/.
#pragma once

#include <QColor>
#include <QFont>
#include <QPolygon>
#include <QRect>
#include <vector>

#include "platform/core/canvas.h"
#include "platform/core/colors.h"

inline QColor QtColor(TColor color) {
  const TColor c = ColorToRGB(color);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

inline TColor TColorOf(const QColor& color) {
  return RGBColor(static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
                  static_cast<uint8_t>(color.blue()));
}

// Our rectangles exclude Right and Bottom.
inline QRect QtRect(const TRect& r) { return QRect(QPoint(r.Left, r.Top), QSize(r.Width(), r.Height())); }
inline TRect TRectOf(const QRect& r) { return Rect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()); }

inline QPolygon QtPolygon(const std::vector<TPoint>& points) {
  QPolygon poly;
  poly.reserve(static_cast<int>(points.size()));
  for (const TPoint& p : points) poly << QPoint(p.X, p.Y);
  return poly;
}

// A negative height is the character height in pixels; a positive one the cell height,
// which holds the internal leading too.
QFont QtFontOf(const TFont& font);
