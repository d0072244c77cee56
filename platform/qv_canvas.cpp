/*
 * Draws antialiased shapes, lines and text on a TQtCanvas. Each drawing method converts the pen,
 * brush and font into toolkit objects, then opens an Operation. The Operation takes the target's
 * prepared painter and, when destroyed, hands EndPaint the union of the rectangles passed to
 * Touch, mapped through the target's world transform. Touch runs before the painter is checked, so
 * a target with no surface still has its area reported. MoveTo and LineTo share the pen position
 * kept in Impl; Line leaves it alone.
 */
#include "platform/qv_canvas.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <cmath>

#include "platform/qt_canvas.h"
#include "platform/qt_convert.h"

namespace {

QColor WithOpacity(TColor color, uint8_t opacity) {
  QColor c = QtColor(color);
  c.setAlpha(opacity);
  return c;
}

Qt::PenStyle QtPenStyle(TPenStyle style) {
  switch (style) {
    case psDash: return Qt::DashLine;
    case psDot: return Qt::DotLine;
    case psDashDot: return Qt::DashDotLine;
    case psDashDotDot: return Qt::DashDotDotLine;
    case psClear: return Qt::NoPen;
    default: return Qt::SolidLine;
  }
}

Qt::BrushStyle QtBrushPattern(TBrushStyle style) {
  switch (style) {
    case bsClear: return Qt::NoBrush;
    case bsHorizontal: return Qt::HorPattern;
    case bsVertical: return Qt::VerPattern;
    case bsFDiagonal: return Qt::FDiagPattern;
    case bsBDiagonal: return Qt::BDiagPattern;
    case bsCross: return Qt::CrossPattern;
    case bsDiagCross: return Qt::DiagCrossPattern;
    default: return Qt::SolidPattern;
  }
}

}  // namespace

struct TQVCanvas::Impl {
  TQtCanvas* target;
  QPointF penPos;
};

TQVCanvas::TQVCanvas(TCanvas* target) : impl_(std::make_unique<Impl>()) {
  // Only a TQtCanvas can be drawn on; for any other canvas the cast leaves target null.
  impl_->target = dynamic_cast<TQtCanvas*>(target);
}

TQVCanvas::~TQVCanvas() = default;

namespace {

// One drawing operation on the target: painter set up for smooth drawing, and the touched
// area reported afterwards.
class Operation {
 public:
  Operation(TQtCanvas* target, bool antialias) : target_(target) {
    painter_ = target_ ? target_->BeginPaint() : nullptr;
    if (painter_) {
      // Shape antialiasing follows the caller's flag, while text is always antialiased.
      painter_->setRenderHint(QPainter::Antialiasing, antialias);
      painter_->setRenderHint(QPainter::TextAntialiasing, true);
    }
  }
  ~Operation() {
    // The accumulated bounds are reported even when no painter was obtained; they stay empty if
    // Touch was never called.
    if (target_) target_->EndPaint(bounds_);
  }
  QPainter* operator->() { return painter_; }
  explicit operator bool() const { return painter_ != nullptr; }
  void Touch(const QRectF& logical, double margin) {
    const QTransform t = target_->WorldTransform();
    // The area grows by margin on every side in logical units, is mapped through the world
    // transform and is rounded outward to whole pixels. For example, (10,10,5,5) with margin 1
    // under the identity becomes (9,9,7,7).
    bounds_ |= t.mapRect(logical.adjusted(-margin, -margin, margin, margin)).toAlignedRect();
  }

 private:
  TQtCanvas* target_;
  QPainter* painter_ = nullptr;
  QRect bounds_;
};

}  // namespace

namespace {
QPen PenOf(const TQVPen& pen) {
  // A clear or fully transparent pen becomes NoPen, so nothing is stroked.
  if (pen.Style == psClear || pen.Opacity == 0) return QPen(Qt::NoPen);
  QPen p(WithOpacity(pen.Color, pen.Opacity), pen.Width, QtPenStyle(pen.Style), Qt::FlatCap,
         Qt::MiterJoin);
  return p;
}

QBrush BrushOf(const TQVBrush& brush) {
  if (brush.Style == bsClear || brush.Opacity == 0) return QBrush(Qt::NoBrush);
  return QBrush(WithOpacity(brush.Color, brush.Opacity), QtBrushPattern(brush.Style));
}

// Odd-width strokes at whole coordinates sit on pixel centres, so they cover whole pixels.
double StrokeOffset(const TQVPen& pen) {
  const long w = std::lround(pen.Width);
  // Width 1 gives 0.5, so a line from (2,0) to (2,5) runs along x = 2.5 and covers pixel column 2.
  // Widths 2 or 1.5 give 0.
  return (pen.Style != psClear && std::fabs(pen.Width - w) < 1e-9 && (w % 2) == 1) ? 0.5 : 0.0;
}

// Where the centre of a rectangle's or an ellipse's outline runs: half the pen inside the
// shape's rectangle, so that an outline of any width stays inside it, a one-pixel pen on the
// edge pixels. Without an outline, the fill ends one pixel short on the right and bottom.
QRectF OutlineRect(const QRectF& r, const TQVPen& pen) {
  // For example, (0,0)-(10,10) gives (0,0,9,9) with a clear pen, and (1,1,8,8) with a 2-pixel pen,
  // whose outer edge then lands on 0 and 10.
  if (pen.Style == psClear) return QRectF(r.left(), r.top(), r.width() - 1, r.height() - 1);
  const double half = pen.Width / 2;
  return QRectF(r.left() + half, r.top() + half, r.width() - pen.Width, r.height() - pen.Width);
}
}  // namespace

void TQVCanvas::FillRect(double x1, double y1, double x2, double y2) {
  const QRectF r = QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized();
  Operation op(impl_->target, Antialias);
  // No outline is drawn here, so a one-pixel margin is enough to cover antialiased edges.
  op.Touch(r, 1);
  if (!op) return;
  op->fillRect(r, BrushOf(Brush));
}

void TQVCanvas::Rectangle(double x1, double y1, double x2, double y2) {
  const QRectF r = QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized();
  Operation op(impl_->target, Antialias);
  // The margin covers the pen's width plus one pixel of antialiasing.
  op.Touch(r, Pen.Width + 1);
  if (!op) return;
  // The fill covers the whole rectangle, and the outline is then drawn over its edge pixels.
  op->fillRect(r, BrushOf(Brush));
  if (Pen.Style != psClear) {
    // The outline runs inside the rectangle, as on TCanvas.
    op->setPen(PenOf(Pen));
    // With no brush, drawRect only strokes and does not repaint the fill.
    op->setBrush(Qt::NoBrush);
    op->drawRect(OutlineRect(r, Pen));
  }
}

void TQVCanvas::Ellipse(double x1, double y1, double x2, double y2) {
  const QRectF r = QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized();
  Operation op(impl_->target, Antialias);
  op.Touch(r, Pen.Width + 1);
  if (!op) return;
  op->setPen(PenOf(Pen));
  op->setBrush(BrushOf(Brush));
  // The fill and the stroke are drawn in one call, so the fill also stays within OutlineRect.
  op->drawEllipse(OutlineRect(r, Pen));
}

void TQVCanvas::Polygon(const std::vector<TDPoint>& points) {
  if (points.size() < 2) return;
  QPolygonF poly;
  const double o = StrokeOffset(Pen);
  for (const TDPoint& p : points) poly << QPointF(p.X + o, p.Y + o);
  Operation op(impl_->target, Antialias);
  op.Touch(poly.boundingRect(), Pen.Width + 1);
  if (!op) return;
  op->setPen(PenOf(Pen));
  op->setBrush(BrushOf(Brush));
  // Odd-even filling leaves areas enclosed an even number of times empty, such as the centre of a
  // self-crossing star.
  op->drawPolygon(poly, Qt::OddEvenFill);
}

void TQVCanvas::MoveTo(double x, double y) { impl_->penPos = QPointF(x, y); }

void TQVCanvas::LineTo(double x, double y) {
  const QPointF from = impl_->penPos;
  // The position moves to the end point before drawing, so consecutive LineTo calls chain.
  impl_->penPos = QPointF(x, y);
  Line(from.x(), from.y(), x, y);
}

void TQVCanvas::Line(double x1, double y1, double x2, double y2) {
  const double o = StrokeOffset(Pen);
  const QLineF line(x1 + o, y1 + o, x2 + o, y2 + o);
  Operation op(impl_->target, Antialias);
  op.Touch(QRectF(line.p1(), line.p2()).normalized(), Pen.Width + 1);
  if (!op) return;
  op->setPen(PenOf(Pen));
  op->drawLine(line);
}

void TQVCanvas::Polyline(const std::vector<TDPoint>& points) {
  if (points.size() < 2) return;
  QPolygonF poly;
  const double o = StrokeOffset(Pen);
  for (const TDPoint& p : points) poly << QPointF(p.X + o, p.Y + o);
  Operation op(impl_->target, Antialias);
  op.Touch(poly.boundingRect(), Pen.Width + 1);
  if (!op) return;
  op->setPen(PenOf(Pen));
  op->drawPolyline(poly);
}

void TQVCanvas::TextOut(double x, double y, const std::string& text) {
  if (text.empty()) return;
  const QFont font = QtFontOf(Font);
  const QFontMetricsF fm(font);
  const QString s = QString::fromStdString(text);
  Operation op(impl_->target, Antialias);
  // The reported box is the text's advance by its line height from (x, y), plus two pixels for
  // glyphs that overhang it.
  op.Touch(QRectF(x, y, fm.horizontalAdvance(s), fm.height()), 2);
  if (!op) return;
  op->setFont(font);
  // Text is drawn with the pen, in the font colour at FontOpacity.
  op->setPen(WithOpacity(Font.Color, FontOpacity));
  // drawText takes the baseline, so adding the ascent makes (x, y) the top-left corner.
  op->drawText(QPointF(x, y + fm.ascent()), s);
}

TSize TQVCanvas::TextExtent(const std::string& text) {
  const QFontMetrics fm(QtFontOf(Font));
  // This measures with integer metrics, while TextOut places text with fractional ones.
  return TSize{fm.horizontalAdvance(QString::fromStdString(text)), fm.height()};
}
