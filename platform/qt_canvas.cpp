/*
 * Implements the canvas drawing calls on a QPainter, and every call follows the same path.
 * BeginPaint gets the painter, sets the clip in device pixels and then the world transform, and
 * resets pen, brush and modes; with no painter the drawing is skipped. The shape is drawn, then
 * EndPaint reports the touched device rectangle, clamped to the device. Clip region, world
 * transform and pen position are the state kept between calls. One-pixel lines are stepped pixel
 * by pixel so end points and dash phase follow the platform's rules, wider ones go through a QPen,
 * and every bitmap call ends in DrawImage.
 */
#include "platform/qt_canvas.h"

#include <QFontMetrics>
#include <QPolygon>
#include <algorithm>
#include <cmath>

#include "platform/core/colors.h"
#include "platform/core/platform_bitmap.h"
#include "platform/qt_convert.h"

namespace {

// Cosmetic dash patterns in pixels (on, off, ...).
QVector<qreal> DashPattern(TPenStyle style) {
  // Only pen styles with gaps get a pattern; solid and any other style return an empty list, which
  // DashOn reads as always on.
  switch (style) {
    case psDash: return {18, 6};
    case psDot: return {1, 1};
    case psDashDot: return {9, 6, 3, 6};
    case psDashDotDot: return {9, 3, 3, 3, 3, 3};
    default: return {};
  }
}

Qt::BrushStyle QtBrushStyle(TBrushStyle style) {
  switch (style) {
    case bsSolid: return Qt::SolidPattern;
    case bsClear: return Qt::NoBrush;
    case bsHorizontal: return Qt::HorPattern;
    case bsVertical: return Qt::VerPattern;
    case bsFDiagonal: return Qt::FDiagPattern;
    case bsBDiagonal: return Qt::BDiagPattern;
    case bsCross: return Qt::CrossPattern;
    case bsDiagCross: return Qt::DiagCrossPattern;
  }
  return Qt::SolidPattern;
}

// Colour a pen or brush of the given mode really draws with (modes that ignore the
// destination become plain colours).
QColor ModeColor(TPenMode mode, TColor color) {
  switch (mode) {
    case pmBlack: return QColor(0, 0, 0);
    case pmWhite: return QColor(255, 255, 255);
    // XOR with that mask inverts red, green and blue and keeps alpha.
    case pmNotCopy: return QColor(QtColor(color).rgb() ^ 0x00FFFFFFu);
    default: return QtColor(color);
  }
}

// Visits the pixels of a one-pixel line from `a` to `b`, the end point excluded.
template <class Visit>
void StepLine(TPoint a, TPoint b, Visit&& visit) {
  // Bresenham's line algorithm, with one error term for both axes. From (0,0) to (3,1): dx is 3,
  // dy is -1 and err starts at 2. It visits (0,0), (1,0) and (2,1), then stops on reaching (3,1)
  // without visiting it. A zero-length line visits nothing.
  const int dx = std::abs(b.X - a.X), dy = -std::abs(b.Y - a.Y);
  const int sx = a.X < b.X ? 1 : -1, sy = a.Y < b.Y ? 1 : -1;
  int err = dx + dy;
  int x = a.X, y = a.Y;
  while (x != b.X || y != b.Y) {
    visit(x, y);
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x += sx;
    if (e2 <= dx) err += dx, y += sy;
  }
}

// Walks the pattern to find whether pixel `index` falls in an on stretch (even entries) or an off
// one. With {18, 6}, index 20 is 2 pixels into the gap, so it is off; index 24 starts the next
// period and is on.
bool DashOn(const QVector<qreal>& dashes, int index) {
  if (dashes.isEmpty()) return true;
  int period = 0;
  for (qreal d : dashes) period += static_cast<int>(d);
  int at = index % period;
  for (int i = 0; i < dashes.size(); ++i) {
    at -= static_cast<int>(dashes[i]);
    if (at < 0) return i % 2 == 0;
  }
  return true;
}

// The rectangle of a 24-bit image as 32-bit pixels, in a buffer kept between calls.
const QImage& WidenToRGB32(const QImage& src, const QRect& rect) {
  // The buffer grows and never shrinks, one per thread. The returned reference holds until the
  // next call on that thread, and only its top-left part, the size of rect, holds the copied
  // pixels.
  static thread_local QImage wide;
  if (wide.width() < rect.width() || wide.height() < rect.height()) {
    wide = QImage(std::max(wide.width(), rect.width()), std::max(wide.height(), rect.height()),
                  QImage::Format_RGB32);
  }
  for (int y = 0; y < rect.height(); ++y) {
    const uint8_t* s = src.constScanLine(rect.top() + y) + 3 * rect.left();
    auto* d = reinterpret_cast<uint32_t*>(wide.scanLine(y));
    for (int x = 0; x < rect.width(); ++x, s += 3) {
      // The first byte of each three becomes the lowest byte of the 32-bit pixel, and alpha is set
      // opaque.
      d[x] = 0xFF000000u | s[0] | (uint32_t{s[1]} << 8) | (uint32_t{s[2]} << 16);
    }
  }
  return wide;
}

}  // namespace

QFont TQtCanvas::QtFont() const { return QtFontOf(Font); }

QPen TQtCanvas::QtPen() const {
  if (!PenVisible()) return QPen(Qt::NoPen);
  QPen pen(ModeColor(Pen.Mode, Pen.Color));
  // Width 0 and 1 draw one-pixel lines whatever the transform.
  pen.setWidth(Pen.Width <= 1 ? 0 : Pen.Width);
  pen.setCosmetic(Pen.Width <= 1);
  const QVector<qreal> dashes = DashPattern(Pen.Style);
  // Dashes are kept only on thin pens; a wide pen always draws solid.
  if (!dashes.isEmpty() && Pen.Width <= 1) pen.setDashPattern(dashes);
  // The end point of a line is not drawn; joins are shared by neighbouring segments.
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

QBrush TQtCanvas::QtBrush() const {
  if (Brush.Style == bsClear) return QBrush(Qt::NoBrush);
  // The brush colour goes through the pen's mode too, so pmBlack or pmWhite also recolours fills.
  return QBrush(ModeColor(Pen.Mode, Brush.Color), QtBrushStyle(Brush.Style));
}

void TQtCanvas::ApplyRasterOp(QPainter& p) const {
  // Modes that draw a plain colour (copy, black, white, not-copy) keep the ordinary composition;
  // their colour comes from ModeColor.
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  switch (Pen.Mode) {
    case pmNot: mode = QPainter::RasterOp_NotDestination; break;
    case pmXor: mode = QPainter::RasterOp_SourceXorDestination; break;
    case pmNotXor: mode = QPainter::RasterOp_NotSourceXorDestination; break;
    case pmMerge: mode = QPainter::RasterOp_SourceOrDestination; break;
    case pmNotMerge: mode = QPainter::RasterOp_NotSourceAndNotDestination; break;
    case pmMask: mode = QPainter::RasterOp_SourceAndDestination; break;
    case pmNotMask: mode = QPainter::RasterOp_NotSourceOrNotDestination; break;
    case pmMergePenNot: mode = QPainter::RasterOp_SourceOrNotDestination; break;
    case pmMaskPenNot: mode = QPainter::RasterOp_SourceAndNotDestination; break;
    case pmMergeNotPen: mode = QPainter::RasterOp_NotSourceOrDestination; break;
    case pmMaskNotPen: mode = QPainter::RasterOp_NotSourceAndDestination; break;
    default: break;
  }
  p.setCompositionMode(mode);
}

// Thin lines are stepped here: from the first point, without the last, the dash pattern
// running on across the segments, so a closed ring touches each pixel once.
void TQtCanvas::StrokeThin(QPainter& p, const std::vector<TPoint>& points) const {
  // Each pixel is drawn as a point of a zero-width cosmetic pen, so a transform never thickens it.
  QPen dot(ModeColor(Pen.Mode, Pen.Color));
  dot.setWidth(0);
  dot.setCosmetic(true);
  p.setPen(dot);
  const QVector<qreal> dashes = DashPattern(Pen.Style);
  QPolygon pixels;
  // The phase counts every visited pixel across all segments, so a dash cut by a corner continues
  // on the next segment.
  int phase = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    StepLine(points[i - 1], points[i], [&](int px, int py) {
      if (DashOn(dashes, phase++)) pixels << QPoint(px, py);
    });
  }
  // All pixels are drawn in one call, after the whole path has been stepped.
  p.drawPoints(pixels);
}

QRegion TQtCanvas::CurrentClip() const {
  // Without a clip of its own the canvas starts from the whole device; an empty system clip counts
  // as none and is not applied.
  QRegion region = hasClip_ ? clip_ : QRegion(QRect(QPoint(0, 0), DeviceSize()));
  const QRegion system = SystemClip();
  if (!system.isEmpty()) region &= system;
  return region;
}

QPainter* TQtCanvas::BeginPaint() {
  QPainter* p = Painter();
  // With no painter nothing is set up; callers then skip drawing but still call EndPaint.
  if (!p) return nullptr;
  // The clip is kept in device pixels, the drawing goes through the world transform.
  const QTransform base = BaseTransform();
  p->setTransform(base);
  if (hasClip_) {
    p->setClipRegion(clip_);
  } else {
    p->setClipping(false);
  }
  // world_ is applied before base, so logical coordinates pass through the world transform first.
  p->setTransform(world_ * base);
  // Every call starts from the same painter state, so a raster op, pen or brush from the previous
  // call does not carry over. Antialiasing is off so edges stay on whole pixels; text keeps it.
  p->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform, false);
  p->setRenderHint(QPainter::TextAntialiasing, true);
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  p->setOpacity(1.0);
  p->setPen(Qt::NoPen);
  p->setBrush(Qt::NoBrush);
  p->setBackgroundMode(Qt::TransparentMode);
  p->setBrushOrigin(0, 0);
  return p;
}

void TQtCanvas::EndPaint(const QRect& deviceRect) {
  // Parts outside the device are dropped, and nothing is reported when nothing is left.
  const QRect bounded = deviceRect & QRect(QPoint(0, 0), DeviceSize());
  if (!bounded.isEmpty()) Touched(bounded);
}

QRect TQtCanvas::DeviceBounds(const QRectF& logical, int margin) const {
  // Maps through world_ only, rounds outward to whole pixels, and widens by margin on each side to
  // cover pen width and rounding.
  return world_.mapRect(logical).toAlignedRect().adjusted(-margin, -margin, margin, margin);
}

void TQtCanvas::FillRect(const TRect& rect) {
  if (rect.IsEmpty() || Brush.Style == bsClear) return;
  const QRect r = QtRect(rect);
  if (QPainter* p = BeginPaint()) {
    // Draws with the brush colour and style as they are, without the pen mode or a raster op.
    p->fillRect(r, QBrush(QtColor(Brush.Color), QtBrushStyle(Brush.Style)));
  }
  EndPaint(DeviceBounds(r, 1));
}

void TQtCanvas::FrameRect(const TRect& rect) {
  if (rect.IsEmpty()) return;
  const QRect r = QtRect(rect);
  if (QPainter* p = BeginPaint()) {
    const QColor c = QtColor(Brush.Color);
    // Four one-pixel strips in the brush colour. QRect's right() and bottom() are the last pixels
    // inside, so the frame lies within r.
    p->fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
    p->fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
    p->fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
  }
  EndPaint(DeviceBounds(r, 1));
}

void TQtCanvas::MoveTo(int32_t x, int32_t y) { penPos_ = QPoint(x, y); }

void TQtCanvas::LineTo(int32_t x, int32_t y) {
  const TPoint from{penPos_.x(), penPos_.y()};
  // The pen moves to the new point before drawing; the end point itself is left for the next
  // segment.
  penPos_ = QPoint(x, y);
  Polyline({from, TPoint{x, y}});
}

void TQtCanvas::Polyline(const std::vector<TPoint>& points) {
  if (points.size() < 2 || !PenVisible()) return;
  const QPolygon poly = QtPolygon(points);
  if (QPainter* p = BeginPaint()) {
    ApplyRasterOp(*p);
    UseStrokeTransform(*p);
    // Wide pens are stroked by the painter; thin ones are stepped by StrokeThin so the last point
    // is left out.
    if (Pen.Width > 1) {
      p->setPen(QtPen());
      p->drawPolyline(poly);
    } else {
      StrokeThin(*p, points);
    }
  }
  EndPaint(DeviceBounds(poly.boundingRect(), Pen.Width + 1));
}

void TQtCanvas::Polygon(const std::vector<TPoint>& points) {
  if (points.size() < 2) return;
  const QPolygon poly = QtPolygon(points);
  if (QPainter* p = BeginPaint()) {
    ApplyRasterOp(*p);
    if (Brush.Style != bsClear) {
      p->setBrush(QtBrush());
      // With the odd-even rule, the areas of a self-crossing outline alternate between filled and
      // empty.
      p->drawPolygon(poly, Qt::OddEvenFill);
    }
    if (PenVisible()) {
      UseStrokeTransform(*p);
      p->setBrush(Qt::NoBrush);
      if (Pen.Width <= 1) {
        // The first point is appended so the closing edge is stepped too; as each segment omits
        // its end, every corner is drawn once.
        std::vector<TPoint> ring = points;
        ring.push_back(points.front());
        StrokeThin(*p, ring);
      } else {
        p->setPen(QtPen());
        p->drawPolygon(poly);
      }
    }
  }
  EndPaint(DeviceBounds(poly.boundingRect(), Pen.Width + 1));
}

void TQtCanvas::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // The corners are put in order first, so swapped coordinates draw the same rectangle.
  const QRect r = QtRect(Rect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)));
  if (r.width() < 1 || r.height() < 1) return;
  if (QPainter* p = BeginPaint()) {
    ApplyRasterOp(*p);
    const bool outline = PenVisible();
    // The interior excludes the outline, so raster modes touch every pixel once; without
    // an outline the filled area ends one pixel short on the right and bottom.
    const int inset = outline ? std::max<int32_t>(Pen.Width, 1) : 0;
    if (Brush.Style != bsClear) {
      // With a one-pixel pen on a rectangle 10 pixels wide, the outline takes the outer two
      // columns and the fill the 8 between them.
      const QRect inner = outline ? r.adjusted(inset, inset, -inset, -inset) : r.adjusted(0, 0, -1, -1);
      if (!inner.isEmpty()) p->fillRect(inner, QtBrush());
    }
    if (outline) {
      UseStrokeTransform(*p);
      p->setPen(QtPen());
      if (Pen.Width <= 1) {
        // The corners are r's last inside pixels, so the thin outline lies inside r.
        StrokeThin(*p, {Point(r.left(), r.top()), Point(r.right(), r.top()),
                        Point(r.right(), r.bottom()), Point(r.left(), r.bottom()),
                        Point(r.left(), r.top())});
      } else {
        // Wide pens stay inside the rectangle.
        const qreal half = Pen.Width / 2.0;
        // A stroke is centred on its path, so insetting by half the width puts its outer edge on
        // r's border. A 4-pixel pen is drawn on a path 2 pixels in.
        p->drawRect(QRectF(r).adjusted(half, half, -half, -half));
      }
    }
  }
  EndPaint(DeviceBounds(r, 1));
}

void TQtCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const QRect r = QtRect(Rect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)));
  if (r.width() < 1 || r.height() < 1) return;
  if (QPainter* p = BeginPaint()) {
    ApplyRasterOp(*p);
    p->setPen(QtPen());
    p->setBrush(QtBrush());
    UseStrokeTransform(*p);
    // One pixel less in each direction, so the curve's outer edge ends inside r as the rectangle's
    // does.
    p->drawEllipse(QRect(r.left(), r.top(), r.width() - 1, r.height() - 1));
  }
  EndPaint(DeviceBounds(r, Pen.Width + 1));
}

TSize TQtCanvas::TextExtent(const std::string& text) {
  const QFontMetrics fm(QtFont());
  // Width is the text's advance and height the font's full line height, the same box TextOut
  // fills.
  return TSize{fm.horizontalAdvance(QString::fromStdString(text)), fm.height()};
}

void TQtCanvas::TextOut(int32_t x, int32_t y, const std::string& text) {
  if (text.empty()) return;
  const QFont font = QtFont();
  const QFontMetrics fm(font);
  const QString s = QString::fromStdString(text);
  const QRect box(x, y, fm.horizontalAdvance(s), fm.height());
  if (QPainter* p = BeginPaint()) {
    // The background box is filled only when opaque text is on and the brush is not clear, in the
    // plain brush colour.
    if (opaqueText_ && Brush.Style != bsClear) p->fillRect(box, QtColor(Brush.Color));
    p->setFont(font);
    p->setPen(QtColor(Font.Color));
    // The platform places text by its top-left corner.
    p->drawText(QPoint(x, y + fm.ascent()), s);
  }
  // Two extra pixels on each side cover glyphs that stick out past their advance.
  EndPaint(DeviceBounds(box.adjusted(-2, 0, 2, 0), 1));
}

void TQtCanvas::DrawImage(const QRect& dest, const QImage& image, const QRect& source, bool smooth) {
  if (dest.isEmpty() || source.isEmpty() || image.isNull()) return;
  if (QPainter* p = BeginPaint()) {
    // A copy onto itself reads from a snapshot of the source.
    const QImage* own = SourceImage();
    // Sharing the pixel buffer means the drawing is onto the image being read. The snapshot copies
    // just the source rectangle, so srcRect moves to its origin.
    const bool overlaps = own && own->constBits() == image.constBits();
    const QImage snapshot = overlaps ? image.copy(source) : QImage();
    const QImage& src = overlaps ? snapshot : image;
    const QRect srcRect = overlaps ? QRect(QPoint(0, 0), source.size()) : source;
    // Source composition replaces destination pixels, alpha included, instead of blending them.
    p->setCompositionMode(QPainter::CompositionMode_Source);
    // Unscaled copies with no world transform take a straight pixel copy. Everything else is
    // scaled through the painter, and smoothed only when asked.
    if (dest.size() == srcRect.size() && world_.isIdentity()) {
      const QPaintDevice* device = p->device();
      // A target image of the source's own depth takes the 24-bit image directly.
      const bool sameDepth = device->devType() == QInternal::Image &&
                             static_cast<const QImage*>(device)->depth() == src.depth();
      if (src.format() == QImage::Format_BGR888 && !sameDepth) {
        // 32-bit surfaces (the window's among them): widening the rows in a plain loop
        // beats the painter's pixel-by-pixel conversion.
        p->drawImage(dest.topLeft(), WidenToRGB32(src, srcRect), QRect(QPoint(0, 0), srcRect.size()));
      } else {
        p->drawImage(dest.topLeft(), src, srcRect);
      }
    } else {
      p->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
      p->drawImage(QRectF(dest), src, QRectF(srcRect));
    }
  }
  EndPaint(DeviceBounds(dest, 1));
}

void TQtCanvas::Draw(int32_t x, int32_t y, TPlatformBitmap* bitmap) {
  if (!bitmap || bitmap->Empty()) return;
  const QImage image = WrapPlatformBitmap(*bitmap);
  // At the bitmap's own size, with its top-left at (x, y).
  DrawImage(QRect(x, y, image.width(), image.height()), image, image.rect(), false);
}

void TQtCanvas::StretchDraw(const TRect& dest, TPlatformBitmap* bitmap) {
  if (!bitmap || bitmap->Empty()) return;
  const QImage image = WrapPlatformBitmap(*bitmap);
  DrawImage(QtRect(dest), image, image.rect(), false);
}

void TQtCanvas::BitBlt(int32_t dstX, int32_t dstY, int32_t width, int32_t height,
                       TPlatformBitmap* source, int32_t srcX, int32_t srcY) {
  if (!source || source->Empty() || width <= 0 || height <= 0) return;
  const QImage image = WrapPlatformBitmap(*source);
  // Only the part of the source that exists is copied.
  const QRect src = QRect(srcX, srcY, width, height) & image.rect();
  if (src.isEmpty()) return;
  DrawImage(QRect(dstX + src.left() - srcX, dstY + src.top() - srcY, src.width(), src.height()),
            image, src, false);
}

void TQtCanvas::StretchBlt(const TRect& dest, TPlatformBitmap* source, const TRect& sourceRect,
                           bool halftone) {
  if (!source || source->Empty()) return;
  const QImage image = WrapPlatformBitmap(*source);
  DrawImage(QtRect(dest), image, QtRect(sourceRect), halftone);
}

void TQtCanvas::StretchDIBits(const TRect& dest, const TRect& sourceRect, const uint8_t* firstRow,
                              int64_t stride, int32_t width, int32_t height,
                              int32_t bitsPerPixel, bool halftone) {
  // Only 24- and 32-bit rows are handled; other depths, an empty size or no data draw nothing.
  if (!firstRow || width <= 0 || height <= 0 || (bitsPerPixel != 24 && bitsPerPixel != 32)) return;
  const QImage::Format format = bitsPerPixel == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32;
  if (stride >= 0) {
    const QImage image(firstRow, width, height, stride, format);
    DrawImage(QtRect(dest), image, QtRect(sourceRect), halftone);
    return;
  }
  // Rows kept bottom-up: wrap them from the lowest address, which holds the bottom row, and
  // draw that upside-down image mirrored.
  const uint8_t* lowest = firstRow + stride * (height - 1);
  const QImage flipped(lowest, width, height, -stride, format);
  const QRect src = QtRect(sourceRect);
  // Row y of the original is row height - 1 - y of the flipped image. With height 100, source rows
  // 10 to 29 become rows 70 to 89.
  const QRect flippedSrc(src.left(), height - src.top() - src.height(), src.width(), src.height());
  const QRect d = QtRect(dest);
  const QTransform saved = world_;
  // y' = 2*top + height - y maps d's top edge onto its bottom and back, mirroring within d before
  // the saved world transform applies. world_ is restored afterwards.
  world_ = QTransform(1, 0, 0, -1, 0, d.top() + d.top() + d.height()) * saved;
  DrawImage(d, flipped, flippedSrc, halftone);
  world_ = saved;
}

void TQtCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect) {
  // Only another Qt canvas with an image behind it can be read; otherwise nothing is copied.
  auto* qtSource = dynamic_cast<TQtCanvas*>(source);
  const QImage* image = qtSource ? qtSource->SourceImage() : nullptr;
  if (!image) return;
  DrawImage(QtRect(dest), *image, QtRect(sourceRect), false);
}

void TQtCanvas::DrawEdge(const TRect& rect, uint32_t edge, uint32_t flags) {
  if (rect.IsEmpty()) return;
  struct Ring {
    TColor topLeft, bottomRight;
    bool present;
  };
  // The outer and inner rings are drawn one inside the other. When both the raised and sunken bits
  // of a ring are set, sunken wins because it is assigned last.
  Ring outer{clNone, clNone, false}, inner{clNone, clNone, false};
  if (edge & BDR_RAISEDOUTER) outer = {cl3DLight, cl3DDkShadow, true};
  if (edge & BDR_SUNKENOUTER) outer = {clBtnShadow, clBtnHighlight, true};
  if (edge & BDR_RAISEDINNER) inner = {clBtnHighlight, clBtnShadow, true};
  if (edge & BDR_SUNKENINNER) inner = {cl3DDkShadow, cl3DLight, true};
  // Mono and flat keep which rings exist but replace their colours; mono is checked first.
  if (flags & BF_MONO) {
    if (outer.present) outer = {clWindowFrame, clWindowFrame, true};
    if (inner.present) inner = {clWindow, clWindow, true};
  } else if (flags & BF_FLAT) {
    if (outer.present) outer = {clBtnShadow, clBtnShadow, true};
    if (inner.present) inner = {clBtnFace, clBtnFace, true};
  }
  const QRect r = QtRect(rect);
  if (QPainter* p = BeginPaint()) {
    auto ring = [&](const QRect& q, const Ring& c) {
      if (!c.present || q.width() < 1 || q.height() < 1) return;
      const QColor tl = QtColor(c.topLeft), br = QtColor(c.bottomRight);
      if (flags & BF_LEFT) p->fillRect(QRect(q.left(), q.top(), 1, q.height()), tl);
      if (flags & BF_TOP) p->fillRect(QRect(q.left(), q.top(), q.width(), 1), tl);
      if (flags & BF_RIGHT) p->fillRect(QRect(q.right(), q.top(), 1, q.height()), br);
      if (flags & BF_BOTTOM) p->fillRect(QRect(q.left(), q.bottom(), q.width(), 1), br);
    };
    ring(r, outer);
    // The inner ring steps in only on the sides being drawn.
    ring(r.adjusted(flags & BF_LEFT ? 1 : 0, flags & BF_TOP ? 1 : 0, flags & BF_RIGHT ? -1 : 0,
                    flags & BF_BOTTOM ? -1 : 0),
         inner);
  }
  EndPaint(DeviceBounds(r, 1));
}

TColor TQtCanvas::Pixel(int32_t x, int32_t y) {
  const QImage* image = SourceImage();
  if (!image) return -1;
  // Samples the device pixel under the centre of the logical pixel; a point outside the image or
  // the clip returns -1.
  const QPointF centre = world_.map(QPointF(x + 0.5, y + 0.5));
  const QPoint d(static_cast<int>(std::floor(centre.x())), static_cast<int>(std::floor(centre.y())));
  if (!image->valid(d) || !CurrentClip().contains(d)) return -1;
  const QRgb rgb = image->pixel(d);
  return RGBColor(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

void TQtCanvas::SetPixel(int32_t x, int32_t y, TColor color) {
  const QRect r(x, y, 1, 1);
  if (QPainter* p = BeginPaint()) {
    // Source composition replaces the pixel whatever the pen mode; the world transform still
    // applies.
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->fillRect(r, QtColor(color));
  }
  EndPaint(DeviceBounds(r, 1));
}

void TQtCanvas::IntersectClipRect(const TRect& rect) {
  // The rectangle is taken through the world transform into device pixels, where clip_ is kept; a
  // rotated rectangle gives a non-rectangular region.
  const QRegion r(world_.map(QPolygon(QtRect(rect), false)));
  // Without a previous clip it starts from the whole device, so the new clip never reaches outside
  // it.
  clip_ = hasClip_ ? (clip_ & r) : (QRegion(QRect(QPoint(0, 0), DeviceSize())) & r);
  hasClip_ = true;
}

void TQtCanvas::ExcludeClipRect(const TRect& rect) {
  const QRegion r(world_.map(QPolygon(QtRect(rect), false)));
  clip_ = (hasClip_ ? clip_ : QRegion(QRect(QPoint(0, 0), DeviceSize()))) - r;
  hasClip_ = true;
}

void TQtCanvas::ClearClipRegion() {
  clip_ = QRegion();
  hasClip_ = false;
}

TRect TQtCanvas::ClipRect() {
  const QRect device = CurrentClip().boundingRect();
  if (device.isEmpty()) return TRect{};
  // The device bounds are mapped back through the inverse world transform and rounded outward; an
  // empty clip gives an empty rectangle.
  const QRect logical = world_.inverted().mapRect(QRectF(device)).toAlignedRect();
  return TRectOf(logical);
}

void TQtCanvas::SetWorldTransform(double m11, double m12, double m21, double m22, double dx,
                                  double dy) {
  // The platform maps a pixel by its corner point, the painter maps areas: shifting by half
  // a pixel on both sides turns the one into the other (a flip with dy = height - 1 keeps
  // every row inside the bitmap).
  const double cx = 0.5 - (m11 * 0.5 + m21 * 0.5), cy = 0.5 - (m12 * 0.5 + m22 * 0.5);
  // With the identity there is no shift. A vertical flip (m22 -1, dy = h - 1) gives cy = 1, so the
  // painter maps pixel row 0 to row h - 1.
  world_ = QTransform(m11, m12, m21, m22, dx + cx, dy + cy);
  // Thin outlines are sampled at whole coordinates, which the platform's mapping suits.
  strokeWorld_ = QTransform(m11, m12, m21, m22, dx, dy);
}

void TQtCanvas::ResetWorldTransform() {
  world_.reset();
  strokeWorld_.reset();
}

void TQtCanvas::ResetDeviceState() {
  ClearClipRegion();
  ResetWorldTransform();
  // The pen goes back to the origin along with the clip and transform.
  penPos_ = QPoint(0, 0);
}
