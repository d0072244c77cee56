// The canvas of a platform bitmap: a QPainter straight on the bitmap's rows. 1- and 8-bit
// bitmaps cannot be painted on directly, so they are drawn through a 32-bit shadow whose
// changed pixels go back as the nearest colour of the bitmap's table.
#include <QPainter>
#include <memory>
#include <unordered_map>

#include "platform/core/platform_bitmap.h"
#include "platform/qt_canvas.h"

// Builds a QImage over the bitmap's own rows at its row length, so painting on the image changes
// the bitmap. An empty bitmap gives a null image. 32 bits map to RGB32, 8 to Indexed8 and 1 to
// Mono; any other depth is read as 24-bit BGR.
QImage WrapPlatformBitmap(TPlatformBitmap& bitmap) {
  if (bitmap.Empty()) return QImage();
  const int bits = bitmap.BitsPerPixel();
  QImage::Format format = QImage::Format_BGR888;
  if (bits == 32) format = QImage::Format_RGB32;
  if (bits == 8) format = QImage::Format_Indexed8;
  if (bits == 1) format = QImage::Format_Mono;
  QImage image(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.RowLen(), format);
  // Indexed formats need the bitmap's colour table; each entry is copied as an opaque RGB value.
  if (bits <= 8) {
    QVector<QRgb> table;
    table.reserve(bitmap.ColorTableSize());
    for (int i = 0; i < bitmap.ColorTableSize(); ++i) {
      const TRGBQuad q = bitmap.ColorTable()[i];
      table.push_back(qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue));
    }
    image.setColorTable(table);
  }
  return image;
}

namespace {

class TBitmapCanvas final : public TQtCanvas {
 public:
  explicit TBitmapCanvas(TPlatformBitmap& bitmap)
      : image_(WrapPlatformBitmap(bitmap)), indexed_(bitmap.BitsPerPixel() <= 8) {}
  // Ends painting explicitly so the painter finishes while its target image still exists.
  ~TBitmapCanvas() override {
    if (painter_) painter_->end();
  }

  const QImage* SourceImage() override { return &image_; }
  QSize DeviceSize() const override { return image_.size(); }

 protected:
  QPainter* Painter() override {
    if (image_.isNull()) return nullptr;
    // The painter is made on first use. Indexed bitmaps get their 32-bit shadow copy at that
    // moment, so later drawing goes to the shadow and never to the indexed rows.
    if (!painter_) {
      if (indexed_) shadow_ = image_.convertToFormat(QImage::Format_RGB32);
      painter_ = std::make_unique<QPainter>(indexed_ ? &shadow_ : &image_);
    }
    return painter_.get();
  }

  // Writes a painted rectangle back into an indexed bitmap, one pixel at a time, as the nearest
  // table entry. A pixel is set only when its index changes. Does nothing for 24- and 32-bit
  // bitmaps, or before the first Painter call.
  void Touched(const QRect& rect) override {
    if (!indexed_ || shadow_.isNull()) return;
    const QVector<QRgb> table = image_.colorTable();
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      const QRgb* src = reinterpret_cast<const QRgb*>(shadow_.constScanLine(y));
      for (int x = rect.left(); x <= rect.right(); ++x) {
        // Alpha is forced opaque so that colours differing only in alpha share one cache entry.
        const int index = NearestIndex(table, src[x] | 0xFF000000u);
        if (image_.pixelIndex(x, y) != index) image_.setPixel(x, y, static_cast<uint>(index));
      }
    }
  }

 private:
  // Finds the table entry with the least squared RGB distance; the first entry wins ties, and an
  // empty table gives 0. Example: with a table of black and white, (200,200,200) is 120000 from
  // black and 9075 from white, so index 1. Results are cached per colour.
  int NearestIndex(const QVector<QRgb>& table, QRgb rgb) {
    const auto cached = nearest_.find(rgb);
    if (cached != nearest_.end()) return cached->second;
    int best = 0;
    int bestDistance = INT32_MAX;
    for (int i = 0; i < table.size(); ++i) {
      const int dr = qRed(table[i]) - qRed(rgb), dg = qGreen(table[i]) - qGreen(rgb),
                db = qBlue(table[i]) - qBlue(rgb);
      const int d = dr * dr + dg * dg + db * db;
      if (d < bestDistance) bestDistance = d, best = i;
    }
    nearest_.emplace(rgb, best);
    return best;
  }

  QImage image_;
  QImage shadow_;
  bool indexed_;
  std::unique_ptr<QPainter> painter_;
  std::unordered_map<QRgb, int> nearest_;
};

std::unique_ptr<TCanvas> MakeBitmapCanvas(TPlatformBitmap& bitmap) {
  return std::make_unique<TBitmapCanvas>(bitmap);
}

}  // namespace

void InstallBitmapCanvasFactory() { TPlatformBitmap::SetCanvasFactory(&MakeBitmapCanvas); }
