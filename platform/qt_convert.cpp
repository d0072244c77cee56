/*
 * Builds a QFont from a TFont, using the sign of Height to tell character height from cell height.
 */
#include "platform/qt_convert.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>

QFont QtFontOf(const TFont& font) {
  QFont f(QString::fromStdString(font.Name));
  int pixels = font.Height < 0 ? -font.Height : font.Height;
  if (pixels == 0) pixels = 11;
  f.setPixelSize(pixels);
  if (font.Height > 0) {
    // Scale so that the line height, not the em, matches the cell height.
    const int cell = QFontMetrics(f).height();
    // For example, Height 20 whose first metrics report a 23-pixel line becomes round(20*20/23) =
    // 17 pixels.
    if (cell > 0) f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels * double(pixels) / cell))));
  }
  f.setBold(font.Style.Contains(fsBold));
  f.setItalic(font.Style.Contains(fsItalic));
  f.setUnderline(font.Style.Contains(fsUnderline));
  f.setStrikeOut(font.Style.Contains(fsStrikeOut));
  return f;
}
