// Baking a layer's display size and angle into its bitmap, and cropping the transparent
// margins off layer bitmaps.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/crop_border.h"
#include "geometry/quorvex_proc.h"
#include "view/quorvex_view.h"

namespace {

// Within 32 bits; a result that is not a number (a centre stored absurdly far away) is 0.
int32_t ToInt32(double v) {
  return std::isfinite(v) ? static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0)) : 0;
}

// The four corners of a w x h layer turned by `angle` degrees about (cx, cy), as integer
// offsets. 64-bit arithmetic: these are the positions the stored layers were computed with
// (a quarter turn of a 200 x 100 layer about its centre gives x 50, 51, 150, 149).
void RotatedCornerMinimum(int32_t w, int32_t h, double centerX, double centerY, double angle,
                          int32_t& minX, int32_t& minY) {
  const double cx = std::trunc(w * centerX), cy = std::trunc(h * centerY);
  const double d = -angle * M_PI / 180;
  const double c = std::cos(d), s = std::sin(d);
  const double px[4] = {0, static_cast<double>(w), static_cast<double>(w), 0};
  const double py[4] = {0, 0, static_cast<double>(h), static_cast<double>(h)};
  minX = minY = 0;
  for (int i = 0; i < 4; ++i) {
    const double dx = px[i] - cx, dy = py[i] - cy;
    const double cdx = c * dx, sdy = s * dy, sdx = s * dx, cdy = c * dy;
    const double x = cx + std::trunc(cdx - sdy);
    const double y = cy + std::trunc(sdx + cdy);
    const int32_t ix = ToInt32(x), iy = ToInt32(y);
    if (i == 0 || ix < minX) minX = ix;
    if (i == 0 || iy < minY) minY = iy;
  }
}

// a + b kept within 32 bits (positions of layers whose stored centre lies far away).
int32_t SaturatedSum(int32_t a, int32_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
}

}  // namespace

std::vector<int32_t> TQuorvexView::ChosenLayers(int32_t layer) {
  std::vector<int32_t> chosen;
  if (layer == kAllLayers || layer == kSelectedLayers) {
    // Decided once, before any layer is made current (which selects it).
    for (int32_t i = 0; i < LayersCount(); ++i)
      if (layer == kAllLayers || fLayers[i]->Selected()) chosen.push_back(i);
  } else if (layer >= 0 && layer < LayersCount()) {
    chosen.push_back(layer);
  }
  return chosen;
}

// While layers are baked one by one: every layer can be made current as it is (unselectable
// ones too, so the working bitmap is always the layer's own), and the layer that was current
// is current again at the end, also when an operation fails half way.
class TQuorvexView::TLayerWorkScope {
 public:
  explicit TLayerWorkScope(TQuorvexView& view)
      : view_(view), current_(view.fLayersCurrent), constrains_(view.LayersSelectConstrains) {
    view_.LayersSelectConstrains = false;
  }
  ~TLayerWorkScope() {
    if (current_ >= 0 && current_ < view_.LayersCount()) view_.SetLayersCurrent(current_);
    view_.LayersSelectConstrains = constrains_;
  }
  TLayerWorkScope(const TLayerWorkScope&) = delete;
  TLayerWorkScope& operator=(const TLayerWorkScope&) = delete;

 private:
  TQuorvexView& view_;
  int32_t current_;
  bool constrains_;
};

void TQuorvexView::LayersFixSizes(int32_t layer) {
  const std::vector<int32_t> chosen = ChosenLayers(layer);
  if (chosen.empty()) return;
  TLayerWorkScope scope(*this);
  TQuorvexProc proc(nullptr);
  proc.AutoUndo = false;
  for (int32_t i : chosen) {
    TQVLayer* item = fLayers[i].get();
    if (item->ResizedWidth() == 0 && item->ResizedHeight() == 0) continue;
    SetLayersCurrent(i);
    const TResampleFilter filter = item->UseResampleFilter ? item->ResampleFilter : ZoomFilter;
    proc.SetAttachedBitmap(fQVBitmap);
    proc.Resample(item->Width(), item->Height(), false, filter);
    item->SetResizedWidth(0);
    item->SetResizedHeight(0);
    LayersChanged();
  }
}

void TQuorvexView::LayersFixRotations(int32_t layer) {
  const std::vector<int32_t> chosen = ChosenLayers(layer);
  if (chosen.empty()) return;
  TLayerWorkScope scope(*this);
  for (int32_t i : chosen) {
    TQVLayer* item = fLayers[i].get();
    if (item->Rotate() == 0) continue;
    LayersFixSizes(i);
    SetLayersCurrent(i);
    TQVBitmap* bitmap = fQVBitmap;
    if (bitmap == nullptr || bitmap->IsEmpty()) {
      // Nothing to turn: the angle is all there is to bake.
      item->SetRotate(0);
      LayersChanged();
      continue;
    }
    const int32_t w = item->Width(), h = item->Height();
    const int32_t x0 = item->PosX(), y0 = item->PosY();
    // The corners the rotation uncovers must come out transparent.
    bitmap->AlphaChannel();
    const TQVAntialiasMode quality = LayersRotationAntialias ? LayersRotationFilter : qvrNone;
    if (!bitmap->RotateEx(item->Rotate(), quality, Background()))
      throw EQVException("Not enough memory to rotate layer " + std::to_string(i));
    LayersChanged();
    int32_t minX = 0, minY = 0;
    RotatedCornerMinimum(w, h, item->RotateCenterX, item->RotateCenterY, item->Rotate(), minX, minY);
    // The enlarged bitmap starts where the rotated layer's bounding box starts, so the
    // rotation centre stays where it was on screen.
    item->SetPosX(SaturatedSum(x0, minX));
    item->SetPosY(SaturatedSum(y0, minY));
    item->SetResizedWidth(0);
    item->SetResizedHeight(0);
    item->SetRotate(0);
    if (i == 0) {
      // The background keeps its top-left corner and is not cropped.
      item->SetPosX(x0);
      item->SetPosY(y0);
      continue;
    }
    // Remove the margins the rotation added without moving the content. A layer with no
    // visible pixel at all has nothing to keep in place and stays where it is.
    const TRect area = QVGetVisibleArea(bitmap);
    if (area.Right < area.Left || area.Bottom < area.Top) continue;
    TQuorvexProc proc(nullptr);
    proc.AutoUndo = false;
    proc.SetAttachedBitmap(bitmap);
    proc.Crop(area);
    item->SetPosX(SaturatedSum(item->PosX(), area.Left));
    item->SetPosY(SaturatedSum(item->PosY(), area.Top));
  }
}

void TQuorvexView::LayersFixBorders(int32_t layer) {
  const std::vector<int32_t> chosen = ChosenLayers(layer);
  if (chosen.empty()) return;
  StoreWorkingBitmap();
  TQuorvexProc proc(nullptr);
  proc.AutoUndo = false;
  for (int32_t i : chosen) {
    TQVBitmap* bitmap = fLayers[i]->Bitmap;
    const int32_t width = bitmap ? bitmap->Width() : 0, height = bitmap ? bitmap->Height() : 0;
    proc.SetAttachedBitmap(bitmap);
    proc.CropTransparentBorder();
    if (bitmap && (bitmap->Width() != width || bitmap->Height() != height)) LayersChanged();
  }
}
