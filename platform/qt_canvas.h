// The canvas on a QPainter: pen, brush, font, clipping and transform kept as the platform
// keeps them and applied to the painter before each operation. Private to platform/.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include "platform/core/canvas.h"

class TQtCanvas : public TCanvas {
 public:
  ~TQtCanvas() override = default;

  void FillRect(const TRect& rect) override;
  void FrameRect(const TRect& rect) override;
  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;
  void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  void Polygon(const std::vector<TPoint>& points) override;
  void Polyline(const std::vector<TPoint>& points) override;
  void TextOut(int32_t x, int32_t y, const std::string& text) override;
  TSize TextExtent(const std::string& text) override;
  void SetTextBackgroundOpaque(bool opaque) override { opaqueText_ = opaque; }

  void Draw(int32_t x, int32_t y, TPlatformBitmap* bitmap) override;
  void StretchDraw(const TRect& dest, TPlatformBitmap* bitmap) override;
  void BitBlt(int32_t dstX, int32_t dstY, int32_t width, int32_t height, TPlatformBitmap* source,
              int32_t srcX, int32_t srcY) override;
  void StretchBlt(const TRect& dest, TPlatformBitmap* source, const TRect& sourceRect,
                  bool halftone) override;
  void StretchDIBits(const TRect& dest, const TRect& sourceRect, const uint8_t* firstRow,
                     int64_t stride, int32_t width, int32_t height, int32_t bitsPerPixel,
                     bool halftone) override;
  void CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect) override;
  void DrawEdge(const TRect& rect, uint32_t edge, uint32_t flags) override;

  TColor Pixel(int32_t x, int32_t y) override;
  void SetPixel(int32_t x, int32_t y, TColor color) override;

  void IntersectClipRect(const TRect& rect) override;
  void ExcludeClipRect(const TRect& rect) override;
  void ClearClipRegion() override;
  TRect ClipRect() override;

  void SetWorldTransform(double m11, double m12, double m21, double m22, double dx,
                         double dy) override;
  void ResetWorldTransform() override;

  // The painter with this canvas's clip and transform applied and no pen or brush set;
  // nullptr when the canvas has no surface to draw on (drawing then only invalidates).
  // Every Begin is matched by End with the device rectangle that may have changed.
  QPainter* BeginPaint();
  void EndPaint(const QRect& deviceRect);
  // Readable pixels behind the canvas (a bitmap's), or nullptr (a window's).
  virtual const QImage* SourceImage() { return nullptr; }
  // The device's size in pixels.
  virtual QSize DeviceSize() const = 0;
  // Device clip that the platform imposes (the area being painted), or an empty region.
  virtual QRegion SystemClip() const { return {}; }
  // Maps the canvas's device pixels onto the painter's coordinates: the identity, except on
  // a window measured in device pixels whose painter works in logical ones.
  virtual QTransform BaseTransform() const { return QTransform(); }

  QFont QtFont() const;
  QTransform WorldTransform() const { return world_; }

 protected:
  // A fresh device (a new paint event): no clip, identity transform, pen at 0,0.
  void ResetDeviceState();
  virtual QPainter* Painter() = 0;
  // Called after drawing on the device rectangle (bitmaps write back, windows invalidate).
  virtual void Touched(const QRect& deviceRect) { (void)deviceRect; }

 private:
  QPen QtPen() const;
  QBrush QtBrush() const;
  void ApplyRasterOp(QPainter& p) const;
  void StrokeThin(QPainter& p, const std::vector<TPoint>& points) const;
  // The transform for thin outlines sampled at whole coordinates.
  void UseStrokeTransform(QPainter& p) const { p.setTransform(strokeWorld_ * BaseTransform()); }
  bool PenVisible() const { return Pen.Style != psClear && Pen.Mode != pmNop; }
  QRect DeviceBounds(const QRectF& logical, int margin) const;
  QRegion CurrentClip() const;
  void DrawImage(const QRect& dest, const QImage& image, const QRect& source, bool smooth);

  QRegion clip_;
  bool hasClip_ = false;
  QTransform world_;        // for areas: fills, images, text
  QTransform strokeWorld_;  // for thin outlines drawn at whole coordinates
  QPoint penPos_;
  bool opaqueText_ = true;
};

// The QImage over a platform bitmap's own rows (no copy) in the matching format.
QImage WrapPlatformBitmap(TPlatformBitmap& bitmap);
// Installs the factory that gives platform bitmaps their canvas.
void InstallBitmapCanvasFactory();
